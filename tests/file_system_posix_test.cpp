#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include "file_system.h"
#include "testing/process.h"
#include "testing/test_support.h"

namespace bbsquote {
namespace {

using testing::age;
using testing::names_in;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

class SystemFileSystem : public ::testing::Test {
 protected:
  std::unique_ptr<FileSystem> fs = make_system_file_system();
  TempDir dir;
  std::string at(std::string_view name) const { return (dir / name).string(); }
};

TEST_F(SystemFileSystem, ReplaceSwapsInTheNewContentWithTheUsualMode) {
  write_file(dir / "w.ans", std::string(9000, 'o'));
  for (const mode_t mask : {mode_t{022}, mode_t{002}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const mode_t old_mask = ::umask(mask);
    fs->replace(at("w.ans"), "new\r\n");
    ::umask(old_mask);
    EXPECT_EQ(read_file(dir / "w.ans"), "new\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(at("w.ans").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"w.ans"});  // no temporary left
  }
}

// Runs `body` in a child process limited to files of `limit` bytes; true when it threw Failure.
bool fails_with_file_size_limit(rlim_t limit, const std::function<void()>& body) {
  return testing::exit_status_in_child([&] {
           ::signal(SIGXFSZ, SIG_IGN);  // as the programs set it up
           const rlimit r{limit, limit};
           ::setrlimit(RLIMIT_FSIZE, &r);
           try {
             body();
           } catch (const Failure&) {
             return 0;
           }
           return 1;
         }) == 0;
}

TEST_F(SystemFileSystem, ReplaceThatFailsPartWayLeavesTheOldFileWhole) {
  const std::string old_content = "old bulletin\r\n";
  write_file(dir / "w.ans", old_content);
  const std::string path = at("w.ans");
  EXPECT_TRUE(fails_with_file_size_limit(
      512, [&] { make_system_file_system()->replace(path, std::string(4096, 'n')); }));
  EXPECT_EQ(read_file(dir / "w.ans"), old_content);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"w.ans"});
}

TEST_F(SystemFileSystem, ReplaceInAMissingDirectoryFails) {
  EXPECT_THROW(fs->replace(at("nope/w.ans"), "x"), Failure);
}

TEST_F(SystemFileSystem, OnlyRegularFilesOpen) {
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "sub");
  for (const char* name : {"fifo", "sub"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(fs->regular_file_size(at(name)), Failure);  // a FIFO must not hang here
    for (const auto mode : {OpenMode::read, OpenMode::update_create}) {
      EXPECT_THROW(fs->open(at(name), mode), Failure);
    }
    // Nor does a replace that takes only a file the process may write put anything in its place.
    EXPECT_THROW(fs->replace(at(name), "x", {.only_writable_file = true}), Failure);
  }
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "sub"));
  EXPECT_THROW(fs->open(std::string("a\0b", 3), OpenMode::update_create), Failure);
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));  // the NUL did not cut the name short
}

TEST_F(SystemFileSystem, SizesReadsAndWrites) {
  EXPECT_EQ(fs->regular_file_size(at("missing")), std::nullopt);
  write_file(dir / "f", "abcdef");
  EXPECT_EQ(fs->regular_file_size(at("f")), 6u);
  {
    auto f = fs->open(at("f"), OpenMode::update_create);
    char buffer[4];
    EXPECT_EQ(f->read_at(4, buffer), 2u);
    EXPECT_EQ(f->read_at(6, buffer), 0u);
    f->write_at(2, "XY");
    f->truncate(5);
    f->close();
  }
  EXPECT_EQ(read_file(dir / "f"), "abXYe");
  fs->open(at("g"), OpenMode::update_create)->close();
  EXPECT_EQ(fs->regular_file_size(at("g")), 0u);
  fs->remove(at("g"));
  EXPECT_THROW(fs->remove(at("g")), Failure);
  const auto all = [](std::string_view) { return true; };
  EXPECT_EQ(fs->list_directory(dir.path().string(), all), std::vector<std::string>{"f"});
  const auto others = [](std::string_view name) { return name != "f"; };
  EXPECT_TRUE(fs->list_directory(dir.path().string(), others).empty());
}

// A listing longer than one block of names from the kernel: every name once, none cut.
TEST_F(SystemFileSystem, ListsADirectoryOfManyLongNamesWhole) {
  std::set<std::string> made;
  for (int i = 0; i < 2000; ++i) {
    std::string name = std::to_string(i) + "-" + std::string(200, 'n');
    write_file(dir / name, "");
    made.insert(std::move(name));
  }
  const auto listed =
      fs->list_directory(dir.path().string(), [](std::string_view) { return true; });
  EXPECT_EQ(listed.size(), made.size());
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), made);
}

TEST_F(SystemFileSystem, LockIsExclusiveAndWaitsOnlyAsLongAsAsked) {
  auto f = fs->open(at("error.dat"), OpenMode::update_create);
  ASSERT_TRUE(f->lock(std::chrono::milliseconds(0)));
  EXPECT_FALSE(testing::RangeLock(at("error.dat")).held());
  f->close();
  testing::RangeLock other(at("error.dat"), true);  // reading is enough to lock
  ASSERT_TRUE(other.held());
  auto g = fs->open(at("error.dat"), OpenMode::update_create);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(g->lock(std::chrono::milliseconds(300)));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  EXPECT_LT(waited, std::chrono::milliseconds(1500));
  g->append("one\r\n");
  g->append("two\r\n");
  g->close();
  other.release();
  EXPECT_EQ(read_file(dir / "error.dat"), "one\r\ntwo\r\n");
}

TEST_F(SystemFileSystem, WritesNeverGoThroughALinkOrToAFileWithOtherNames) {
  write_file(dir / "target", "untouched");
  std::filesystem::create_symlink(dir / "target", dir / "link");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  std::filesystem::create_hard_link(dir / "target", dir / "second-name");
  EXPECT_TRUE(fs->is_link(at("link")));
  EXPECT_TRUE(fs->is_link(at("dangling")));
  EXPECT_FALSE(fs->is_link(at("target")));
  // A log's link of the user's own is followed, but only to a file that is there.
  EXPECT_THROW(fs->open(at("dangling"), OpenMode::update_create), Failure);
  EXPECT_THROW(fs->open(at("second-name"), OpenMode::update_create), Failure);
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
  fs->replace(at("link"), "new");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "link"));
  EXPECT_EQ(read_file(dir / "link"), "new");
  EXPECT_EQ(read_file(dir / "target"), "untouched");
}

TEST_F(SystemFileSystem, ReadsFollowOnlyLinksNoOneElseCouldHavePlacedAndRemoveTakesNoLink) {
  write_file(dir / "private", "secret");
  std::filesystem::create_directory(dir / "mine");
  std::filesystem::create_directory(dir / "team");
  ::chmod((dir / "team").c_str(), 0770);
  std::filesystem::create_symlink(dir / "private", dir / "mine" / "link");
  std::filesystem::create_symlink(dir / "private", dir / "team" / "link");
  EXPECT_EQ(fs->regular_file_size(at("mine/link")), 6u);
  EXPECT_EQ(fs->refused_link(at("mine/link")), std::nullopt);
  EXPECT_THROW(fs->regular_file(at("team/link")), Failure);
  EXPECT_THROW(fs->open(at("team/link"), OpenMode::read), Failure);
  EXPECT_EQ(fs->refused_link(at("team/link")),
            at("team/link") + " is a symbolic link in a directory other users can change (" +
                at("team") + "): it could point anywhere, so it is not read through");
  // A path that ends as a directory's does names no file, as for the kernel.
  for (const char* spelling : {"private/", "private/.", "mine/link/"}) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(testing::failure_of([&] { fs->regular_file(at(spelling)); }),
              at(spelling) + ": Not a directory");
    EXPECT_THROW(fs->open(at(spelling), OpenMode::read), Failure);
  }
  // A directory missing on the way is a missing file, as a missing last part is.
  EXPECT_EQ(fs->regular_file(at("nowhere/f")), std::nullopt);
  EXPECT_EQ(fs->refused_link(at("nowhere/f")), std::nullopt);
  EXPECT_THROW(fs->remove(at("mine/link")), Failure);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "mine" / "link"));
  EXPECT_EQ(read_file(dir / "private"), "secret");
}

TEST_F(SystemFileSystem, ARewriteReplacesOnlyTheFileItRead) {
  const auto appended = [](File* old) {
    std::string bytes(old ? old->size() : 0, '\0');
    if (old) old->read_at(0, bytes);
    return std::optional<std::string>(bytes + "+");
  };
  fs->rewrite(at("pool"), appended, {});
  fs->rewrite(at("pool"), appended, {.keep_mode_and_owner = true});
  EXPECT_EQ(read_file(dir / "pool"), "++");

  // Another file put in its place while the new bytes were made is not replaced.
  EXPECT_EQ(testing::failure_of([&] {
              fs->rewrite(
                  at("pool"),
                  [&](File* old) {
                    write_file(dir / "other", "theirs");
                    std::filesystem::rename(dir / "other", dir / "pool");
                    return appended(old);
                  },
                  {});
            }),
            at("pool") + " was changed by another process while it was rewritten; nothing was "
                         "written");
  EXPECT_EQ(read_file(dir / "pool"), "theirs");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"pool"});

  // A link in its place is not read through, even the user's own: the rewrite's caller has
  // followed the links it may follow already.
  write_file(dir / "private", "secret");
  std::filesystem::remove(dir / "pool");
  std::filesystem::create_symlink(dir / "private", dir / "pool");
  bool read = false;
  EXPECT_THROW(fs->rewrite(
                   at("pool"),
                   [&](File* old) {
                     read = true;
                     return appended(old);
                   },
                   {}),
               Failure);
  EXPECT_FALSE(read);
  EXPECT_EQ(read_file(dir / "private"), "secret");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "pool"));
}

TEST_F(SystemFileSystem, ReplaceRemovesStaleTemporariesOfItsOwnNaming) {
  using std::chrono::seconds;
  const std::vector<std::pair<std::string, seconds>> planted = {
      {".bbsquote-Ab3dE9", seconds(3600)},  // left by a killed run: removed
      {".bbsquote-zz0000", seconds(90)},    // likewise
      {".bbsquote-fresh1", seconds(0)},     // another run's, being written now: kept
      {".bbsquote-Ab3dE9.tmp", seconds(3600)}, {".bbsquote-short", seconds(3600)},
      {"bbsquote-Ab3dE9", seconds(3600)},
  };
  for (const auto& [name, old] : planted) {
    write_file(dir / name, "x");
    age(dir / name, old);
  }
  std::filesystem::create_directory(dir / ".bbsquote-dir000");
  age(dir / ".bbsquote-dir000", seconds(3600));
  write_file(dir / "w.ans", "old");
  fs->replace(at("w.ans"), "new", {.sweep_always = true});
  EXPECT_EQ(
      names_in(dir.path()),
      (std::vector<std::string>{".bbsquote-Ab3dE9.tmp", ".bbsquote-dir000", ".bbsquote-fresh1",
                                ".bbsquote-short", "bbsquote-Ab3dE9", "w.ans"}));
}

// The guard against a bulletin over a board file asks what is at the output and at each board
// file once, and whether the two share an entry or a file; same_file() is the narrower question
// of whether replacing the one entry changes the other's file.
TEST_F(SystemFileSystem, LooksTellEntriesAndTheFilesTheyLeadTo) {
  write_file(dir / "pool", "q");
  write_file(dir / "other", "o");
  std::filesystem::create_hard_link(dir / "pool", dir / "second name");
  std::filesystem::create_symlink(dir / "pool", dir / "link");
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling");
  struct Case {
    const char* entry;
    FileSystem::Entry kind;
    std::vector<bool> shares;  // with each of pool, other, link, missing
    std::vector<bool> same;    // same_file(entry, each)
  };
  const Case cases[] = {
      {"pool", FileSystem::Entry::other, {true, false, true, false}, {true, false, true, false}},
      {"second name",
       FileSystem::Entry::other,
       {true, false, true, false},
       {true, false, true, false}},
      {"other", FileSystem::Entry::other, {false, true, false, false}, {false, true, false, false}},
      {"link", FileSystem::Entry::link, {true, false, true, false}, {false, false, true, false}},
      {"dangling",
       FileSystem::Entry::link,
       {false, false, false, false},
       {false, false, false, false}},
      {"missing",
       FileSystem::Entry::none,
       {false, false, false, false},
       {false, false, false, false}},
  };
  const std::vector<std::string> paths = {at("pool"), at("other"), at("link"), at("missing")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const FileSystem::Look look = fs->look(at(c.entry));
    EXPECT_EQ(look.kind, c.kind);
    EXPECT_EQ(look.file.has_value(),
              c.kind == FileSystem::Entry::other || std::string_view(c.entry) == "link");
    for (std::size_t i = 0; i < paths.size(); ++i) {
      EXPECT_EQ(look.shares_with(fs->look(paths[i])), c.shares[i]) << paths[i];
      EXPECT_EQ(fs->same_file(at(c.entry), paths[i]), c.same[i]) << paths[i];
    }
  }
}

}  // namespace
}  // namespace bbsquote
