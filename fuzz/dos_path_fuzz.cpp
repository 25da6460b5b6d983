// Any small tree of files and directories on disk, and a DOS path to one of them in any letter
// case, perhaps with one letter changed: each component is the exact spelling when that exists,
// else a name that differs from it in case alone, else kept as given from there on.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "byte_strings.h"
#include "dos_path.h"
#include "failure.h"
#include "testing/temp_dir.h"

namespace {

using namespace bbsquote;
namespace fs = std::filesystem;

// Letters, the bytes beside 'A'-'Z' and 'a'-'z', and two that only code page 437 folds.
constexpr std::string_view kAlphabet = "aAbBzZ@[`{.~ \x82\x90";

const testing::TempDir scratch;
const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

void require(bool holds) {
  if (holds) return;
  // Back where libFuzzer writes the crashing input.
  if (::fchdir(home) != 0) std::_Exit(1);
  std::abort();
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string component(FuzzedDataProvider& in) {
  std::string name(in.ConsumeIntegralInRange<std::size_t>(1, 4), ' ');
  for (auto& c : name) c = kAlphabet[in.ConsumeIntegral<std::uint8_t>() % kAlphabet.size()];
  return name;
}

// The entries of `directory` that equal `name` ignoring ASCII case; none when it is no directory.
std::vector<std::string> case_matches(const std::string& directory, std::string_view name) {
  std::vector<std::string> found;
  std::error_code error;
  for (fs::directory_iterator it(directory.empty() ? "." : directory, error), end;
       !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (equal_ignoring_ascii_case(entry, name)) found.push_back(entry);
  }
  return found;
}

bool present(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// `got` holds the host names that `wanted` (DOS components) were mapped to; checks each against
// what is on disk.
void check_mapping(const std::vector<std::string>& wanted, const std::vector<std::string>& got) {
  require(got.size() == wanted.size());
  std::string directory;
  bool matching = true;
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    const std::string& name = wanted[k];
    if (matching && name != "." && name != "..") {
      const auto candidates = case_matches(directory, name);
      if (present(directory.empty() ? name : directory + "/" + name)) {
        require(got[k] == name);  // the exact spelling first
      } else if (!candidates.empty()) {
        require(std::find(candidates.begin(), candidates.end(), got[k]) != candidates.end());
      } else {
        require(got[k] == name);  // not there: created as written, and so is all below it
        matching = false;
      }
    } else {
      require(got[k] == name);
    }
    directory += (directory.empty() ? "" : "/") + got[k];
  }
}

std::vector<std::string> split_host_path(const std::string& path) {
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const auto slash = path.find('/', from);
    parts.push_back(path.substr(from, slash - from));
    if (slash == std::string::npos) return parts;
    from = slash + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto files = make_system_file_system();
  FuzzedDataProvider in(data, size);
  const fs::path board = scratch / "board";
  fs::remove_all(board);
  fs::create_directory(board);
  require(::chdir(board.c_str()) == 0);

  std::vector<std::vector<std::string>> made;
  for (int n = in.ConsumeIntegralInRange(1, 6); n > 0; --n) {
    std::vector<std::string> path;
    for (int depth = in.ConsumeIntegralInRange(1, 3); depth > 0; --depth) {
      path.push_back(component(in));
      if (path.back() == "." || path.back() == "..") path.back() += "x";
    }
    fs::path host;
    for (const auto& part : path) host /= part;
    std::error_code error;
    fs::create_directories(host.parent_path(), error);
    if (in.ConsumeBool()) {
      fs::create_directory(host, error);
    } else {
      std::ofstream(host).put('x');
    }
    if (present(host.string())) made.push_back(path);
  }
  if (made.empty()) {
    require(::fchdir(home) == 0);
    return 0;
  }

  // A path to one of them: any letter case, maybe one letter more than case apart, either slash,
  // with or without a drive, maybe with a control byte that makes it no DOS path at all.
  std::vector<std::string> wanted =
      made[in.ConsumeIntegralInRange<std::size_t>(0, made.size() - 1)];
  for (auto& part : wanted) {
    for (auto& c : part) {
      if (in.ConsumeBool()) c = ascii_upper(c) != c ? ascii_upper(c) : ascii_lower(c);
    }
  }
  if (in.ConsumeIntegralInRange(0, 3) == 0) {
    auto& part = wanted[in.ConsumeIntegralInRange<std::size_t>(0, wanted.size() - 1)];
    part[in.ConsumeIntegralInRange<std::size_t>(0, part.size() - 1)] =
        kAlphabet[in.ConsumeIntegral<std::uint8_t>() % kAlphabet.size()];
  }
  const std::string_view drives[] = {"", "C:", "c:\\", "\\", "Z:/"};
  std::string dos(drives[in.ConsumeIntegralInRange<std::size_t>(0, std::size(drives) - 1)]);
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    if (k > 0) dos += in.ConsumeBool() ? '\\' : '/';
    dos += wanted[k];
  }
  // A changed letter can make the last component "." or "..": a directory, never a file to write.
  const bool names_a_directory = wanted.back() == "." || wanted.back() == "..";
  const bool control = in.ConsumeIntegralInRange(0, 7) == 0;
  const bool refused = control || names_a_directory;
  if (control) {
    dos.insert(in.ConsumeIntegralInRange<std::size_t>(0, dos.size()), 1,
               static_cast<char>(in.ConsumeIntegralInRange(0, 0x1F)));
  }

  try {
    const std::string host = host_path(*files, dos);
    require(!refused);
    check_mapping(wanted, split_host_path(host));
    check_mapping({wanted[0]}, {find_dos_name(*files, wanted[0])});
  } catch (const Failure&) {
    require(refused);
  }
  require(::fchdir(home) == 0);
  return 0;
}
