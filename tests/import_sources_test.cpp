#include "import_sources.h"

#include <gtest/gtest.h>

#include <map>

#include "testing/tool_fakes.h"

namespace bbsquote::tool {
namespace {

using testing::MemoryBoard;

// A strfile header: version, count, longest, shortest, flags, then the delimiter and padding.
std::string index_header(std::uint32_t version, std::uint32_t count, std::uint32_t longest,
                         std::uint32_t shortest, std::uint32_t flags, char delimiter) {
  std::string bytes;
  for (const std::uint32_t n : {version, count, longest, shortest, flags}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((n >> shift) & 0xFF);
  }
  bytes += delimiter;
  bytes += std::string(3, '\0');
  return bytes + std::string(4 * (count + 1), '\0');
}

TEST(ImportSources, ContentTellsAFortuneIndexFromTextAndOtherBinaries) {
  struct Case {
    std::string head;
    std::string encoding;
    Content content;
  };
  const Case cases[] = {
      {index_header(2, 431, 3120, 7, 0, '%'), "", Content::fortune_index},
      {index_header(1, 3, 70, 10, 4, '%'), "", Content::fortune_index},  // rotated, version 1
      {index_header(2, 0, 0, 0, 0, '%'), "", Content::fortune_index},
      {index_header(3, 3, 70, 10, 0, '%'), "", Content::binary},   // no such version
      {index_header(2, 3, 10, 70, 0, '%'), "", Content::binary},   // shortest over longest
      {index_header(2, 3, 70, 10, 0, '\n'), "", Content::binary},  // no delimiter a file has
      {index_header(2, 3, 70, 10, 0x1000, '%'), "", Content::binary},
      {"plain text\n%\nmore\n", "", Content::text},
      {"", "", Content::text},
      {std::string("\x7F"
                   "ELF\x02\x01\x01\0\0",
                   9),
       "", Content::binary},
      {std::string("a\0b\0\n\0", 6), "", Content::binary},
      {std::string("a\0b\0\n\0", 6), "UTF-16LE", Content::text},
      {std::string("\0\0\0a", 4), "utf32", Content::text},
      // Named fortunes.dat but text: the header decides, not the name.
      {"fortunes.dat is only a name\n", "", Content::text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::escaped(c.head.substr(0, 24)) + " " + c.encoding);
    EXPECT_EQ(content_of(c.head, c.encoding), c.content);
  }
}

TEST(ImportSources, ADirectoryGivesItsFilesInOrderEachFileOnce) {
  MemoryBoard board;
  auto& files = board.files;
  files.list_in_reverse = true;
  files.directories = {"coll", "coll/off", "coll/off/deeper", "coll/.git", "bare", "bare/sub"};
  files.files["bare/.hidden"] = "text\n";
  files.files["bare/sub/deep"] = "text\n";
  for (const char* path : {"coll/art", "coll/art.dat", "coll/zippy", "coll/.notes", "coll/off/rude",
                           "coll/off/deeper/ruder", "coll/.git/HEAD", "single"}) {
    files.files[path] = "text\n";
  }
  files.files["coll/art.u8"] = "text\n";
  board.probe.other_kinds.insert("coll/fifo");
  files.files["coll/fifo"] = "";
  // Paths that reach the same file: a link beside a collection, a named file twice, a link
  // back up the tree.
  board.probe.same_as = {
      {"coll/art.u8", "coll/art"}, {"./single", "single"}, {"coll/off/deeper", "coll"}};
  struct Case {
    std::vector<std::string> names;
    bool recursive;
    std::vector<std::string> read;  ///< " (found)" when a directory held it
    std::vector<std::string> skipped;
    std::vector<std::string> problems = {};
  };
  const Case cases[] = {
      {{"coll", "single", "-", "./single"},
       false,
       {"coll/art (found)", "coll/art.dat (found)", "coll/zippy (found)", "single", "-"},
       {"coll/.git: hidden", "coll/.notes: hidden", "coll/art.u8: the same file as coll/art",
        "coll/fifo: not a regular file", "coll/off: a directory (--recursive reads it)",
        "./single: the same file as single"}},
      {{"coll"},
       true,
       {"coll/art (found)", "coll/art.dat (found)", "coll/off/rude (found)", "coll/zippy (found)"},
       {"coll/.git: hidden", "coll/.notes: hidden", "coll/art.u8: the same file as coll/art",
        "coll/fifo: not a regular file", "coll/off/deeper: the same directory as coll"}},
      // A directory with nothing to read is a problem; one with its files read already is not.
      {{"bare"},
       false,
       {},
       {"bare/.hidden: hidden", "bare/sub: a directory (--recursive reads it)"},
       {"bare: holds no file to import"}},
      {{"bare", "bare/sub/deep"},
       true,
       {"bare/sub/deep (found)"},
       {"bare/.hidden: hidden", "bare/sub/deep: the same file as bare/sub/deep"}},
      // A named file not there is for the reading to report.
      {{"missing.txt"}, false, {"missing.txt"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.front());
    const Sources sources = find_sources(files, board.probe, c.names, c.recursive);
    std::vector<std::string> read;
    for (const auto& source : sources.files) {
      read.push_back(source.path + (source.named ? "" : " (found)"));
    }
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(sources.skipped, c.skipped);
    EXPECT_EQ(sources.problems, c.problems);
  }
}

}  // namespace
}  // namespace bbsquote::tool
