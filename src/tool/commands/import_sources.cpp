/*
 * Works out which files an import should read, then reads them. Finder walks the named paths and
 * directories, using file identities to take each file once, and sorts what it meets into files,
 * skipped notes and problems. gather_from_sources then reads the head of each file to tell text
 * from other content, and passes text on through a reader that gives the head again before the
 * rest. Whether a path was named or found in a directory decides if unusable content is a problem
 * or just a skipped note.
 */
#include "import_sources.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "failure.h"

namespace bbsquote::tool {
namespace {

using Kind = FileStatus::Kind;

std::string joined(const std::string& directory, const std::string& name) {
  // Avoids a doubled slash: both "a" and "a/" with "b" give "a/b".
  return directory.ends_with('/') ? directory + name : directory + "/" + name;
}

// The caller must make sure that four bytes follow `at`. The cast stops a byte above 0x7F from
// being sign-extended over the higher bits; bytes 00 00 01 02 give 258.
std::uint32_t big_endian_at(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// strfile's header: version, count, longest, shortest and flags as 32-bit big-endian numbers,
// then the delimiter and three bytes of padding.
bool is_fortune_index(std::string_view head) {
  // Five 4-byte numbers, the delimiter and three bytes of padding make 24.
  constexpr std::size_t kHeader = 24;
  if (head.size() < kHeader) return false;
  const std::uint32_t version = big_endian_at(head, 0);
  const std::uint32_t count = big_endian_at(head, 4);
  const std::uint32_t longest = big_endian_at(head, 8);
  const std::uint32_t shortest = big_endian_at(head, 12);
  const std::uint32_t flags = big_endian_at(head, 16);
  const auto delimiter = static_cast<unsigned char>(head[20]);
  // The lengths are compared only when there are entries to have lengths. The string_view needs
  // its explicit 3, since a literal of NUL bytes would otherwise count as empty.
  return (version == 1 || version == 2) && (count == 0 || shortest <= longest) && flags < 0x100 &&
         delimiter > ' ' && delimiter < 0x7F && head.substr(21, 3) == std::string_view("\0\0\0", 3);
}

bool is_wide(const std::string& encoding) {
  std::string upper;
  // Only ASCII letters are raised, so the result does not depend on the locale; matching by prefix
  // below lets "utf-16le" count as UTF-16.
  for (const char c : encoding) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  for (const char* wide :
       {"UTF-16", "UTF16", "UTF-32", "UTF32", "UCS-2", "UCS2", "UCS-4", "UCS4"}) {
    if (upper.starts_with(wide)) return true;
  }
  return false;
}

class Finder {
 public:
  Finder(FileSystem& files, FileProbe& probe, bool recursive)
      : files_(files), probe_(probe), recursive_(recursive) {}

  void add_named(const std::string& name) {
    if (name == "-") {
      sources_.files.push_back({name, true});
      return;
    }
    Kind kind = Kind::missing;
    try {
      kind = probe_.status(name).kind;
    } catch (const Failure&) {
      // The reading says what is wrong.
    }
    if (kind == Kind::directory) {
      // Reset for each named directory and set from any depth of the walk below it. A directory
      // seen before makes add_directory return false, so it gets its skipped note and not this
      // problem as well.
      found_file_ = false;
      if (add_directory(name) && !found_file_) {
        sources_.problems.push_back(name + ": holds no file to import");
      }
    } else if (first_time(name, "file")) {
      sources_.files.push_back({name, true});
    }
  }

  Sources take() { return std::move(sources_); }

 private:
  // False, with a note, when `path` reaches a file already seen.
  bool first_time(const std::string& path, const char* what) {
    const auto identity = probe_.identity(path);
    // Without an identity there is nothing to compare, so the path is kept, even at the risk of
    // reading a file twice.
    if (!identity) return true;
    // emplace() leaves an existing entry alone, so the note names the path by which the file was
    // first reached.
    const auto [at, added] = seen_.emplace(*identity, path);
    if (!added) sources_.skipped.push_back(path + ": the same " + what + " as " + at->second);
    return added;
  }

  // False when `directory` was seen already.
  bool add_directory(const std::string& directory) {
    // The directory is recorded before its entries are walked, so a recursive walk that meets a
    // link back to a parent stops there instead of going round, as long as the identity can be
    // told.
    if (!first_time(directory, "directory")) return false;
    std::vector<std::string> names =
        files_.list_directory(directory, [](std::string_view) { return true; });
    // Sorted here so that the order of import does not depend on the order of the listing.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      const std::string path = joined(directory, name);
      if (name.starts_with('.')) {
        sources_.skipped.push_back(path + ": hidden");
        continue;
      }
      Kind kind = Kind::other;
      try {
        kind = probe_.status(path).kind;
      } catch (const Failure& failure) {
        // Not to be looked at (a path longer than the system takes, a directory that may not
        // be searched): said as the system says it.
        sources_.skipped.push_back(failure.what());
        continue;
      }
      if (kind == Kind::directory) {
        if (recursive_) {
          add_directory(path);
        } else {
          sources_.skipped.push_back(path + ": a directory (--recursive reads it)");
        }
      } else if (kind == Kind::regular) {
        // Set before the duplicate test: a directory whose files were all reached earlier does
        // hold files, and must not be reported as empty.
        found_file_ = true;
        if (first_time(path, "file")) sources_.files.push_back({path, false});
      } else if (kind == Kind::missing) {
        sources_.skipped.push_back(path + ": a link to nothing");
      } else {
        sources_.skipped.push_back(path + ": not a regular file");
      }
    }
    return true;
  }

  FileSystem& files_;
  FileProbe& probe_;
  bool recursive_;
  bool found_file_ = false;                   // in the named directory being walked
  std::map<FileIdentity, std::string> seen_;  // each file and directory, by the path first seen
  Sources sources_;
};

}  // namespace

Sources find_sources(FileSystem& files, FileProbe& probe, const std::vector<std::string>& names,
                     bool recursive) {
  Finder finder(files, probe, recursive);
  for (const auto& name : names) finder.add_named(name);
  return finder.take();
}

Content content_of(std::string_view head, const std::string& encoding) {
  // Tested first because the index header holds NUL bytes itself and would otherwise be taken for
  // plain binary, or for text in a wide encoding.
  if (is_fortune_index(head)) return Content::fortune_index;
  if (!is_wide(encoding) && head.find('\0') != std::string_view::npos) return Content::binary;
  return Content::text;
}

void gather_from_sources(Context& context, Sources& sources, const std::string& encoding,
                         Gathered& into, const ImportOptions& options) {
  into.problems.insert(into.problems.end(), sources.problems.begin(), sources.problems.end());
  std::vector<std::string>& skipped = sources.skipped;
  for (const auto& source : sources.files) {
    const std::string name = source_name(source.path);
    const ReadChunk read = context.open_text(source.path);
    // The head is read first, as a pipe gives it, and handed on with the rest.
    auto head = std::make_shared<std::string>();
    std::string buffer(kContentHead, '\0');
    // One read may give fewer bytes than asked for, so this goes on until the head is full or a
    // read returns 0, the end. Asking only for what is still lacking keeps the head from passing
    // kContentHead.
    while (head->size() < kContentHead) {
      const std::size_t n = read(std::span<char>(buffer.data(), kContentHead - head->size()));
      if (n == 0) break;
      head->append(buffer.data(), n);
    }
    const Content content = content_of(*head, encoding);
    if (content != Content::text) {
      const std::string why =
          content == Content::fortune_index ? "a fortune index" : "not a text file";
      if (!source.named) {
        skipped.push_back(name + ": " + why);
      } else if (content == Content::fortune_index) {
        into.problems.push_back(name + ": " + why + "; import the text file beside it");
      } else {
        into.problems.push_back(name + ": " + why);
      }
      continue;
    }
    // Held by pointer because the lambda cannot change a plain captured copy, and so that copies
    // of the reader share one position.
    auto offset = std::make_shared<std::size_t>(0);
    const ReadChunk replay = [head, offset, read](std::span<char> out) {
      // With a full head of 4096 bytes and room for 1000, four calls give 1000 bytes, the fifth
      // gives 96, and the next goes on to the file. The short fifth count is not an end; only 0
      // is.
      if (*offset < head->size()) {
        const std::size_t n = std::min(out.size(), head->size() - *offset);
        std::memcpy(out.data(), head->data() + *offset, n);
        *offset += n;
        return n;
      }
      return read(out);
    };
    gather_from_text(replay, name, context.codec, encoding, into, options);
  }
}

}  // namespace bbsquote::tool
