// For the Windows tests: holds a file open as another program on the board would (a BBS's
// display routine, a backup, a scanner) until told to let go.
//
//   file-holder HOW FILE RELEASE
//
// HOW is fopen (the C library's "rb", which shares reading and writing), read, read-write,
// read-write-delete or nothing: what the open shares with others. Once FILE is held, FILE.held
// is made; the holder lets go once RELEASE exists, or after a minute.
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: file-holder fopen|read|read-write|read-write-delete|nothing FILE RELEASE\n",
               stderr);
    return 2;
  }
  const std::string_view how = argv[1];
  const std::string file = argv[2], release = argv[3];
  std::FILE* stream = nullptr;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (how == "fopen") {
    stream = std::fopen(file.c_str(), "rb");
  } else {
    const DWORD share = how == "read"         ? FILE_SHARE_READ
                        : how == "read-write" ? FILE_SHARE_READ | FILE_SHARE_WRITE
                        : how == "read-write-delete"
                            ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                            : 0;
    handle = CreateFileA(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (stream == nullptr && handle == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "file-holder: cannot open %s\n", file.c_str());
    return 1;
  }
  std::FILE* held = std::fopen((file + ".held").c_str(), "wb");
  if (held != nullptr) std::fclose(held);
  for (int waited = 0; !exists(release) && waited < 60'000; waited += 10) Sleep(10);
  if (stream != nullptr) std::fclose(stream);
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return 0;
}
