#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "file_system.h"
#include "test_support.h"

namespace bbsquote {
namespace {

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
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
    try {
      body();
    } catch (const Failure&) {
      ::_exit(0);
    }
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    for (const auto mode :
         {OpenMode::read, OpenMode::append_create, OpenMode::update_create_locked}) {
      EXPECT_THROW(fs->open(at(name), mode), Failure);
    }
  }
  EXPECT_THROW(fs->open(std::string("a\0b", 3), OpenMode::append_create), Failure);
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));  // the NUL did not cut the name short
}

TEST_F(SystemFileSystem, SizesReadsAndWrites) {
  EXPECT_EQ(fs->regular_file_size(at("missing")), std::nullopt);
  write_file(dir / "f", "abcdef");
  EXPECT_EQ(fs->regular_file_size(at("f")), 6u);
  {
    auto f = fs->open(at("f"), OpenMode::update_create_locked);
    char buffer[4];
    EXPECT_EQ(f->read_at(4, buffer), 2u);
    EXPECT_EQ(f->read_at(6, buffer), 0u);
    f->write_at(2, "XY");
    f->truncate(5);
    f->close();
  }
  EXPECT_EQ(read_file(dir / "f"), "abXYe");
  fs->open(at("g"), OpenMode::append_create)->close();
  EXPECT_EQ(fs->regular_file_size(at("g")), 0u);
  fs->remove(at("g"));
  EXPECT_THROW(fs->remove(at("g")), Failure);
  auto names = fs->list_directory(dir.path().string());
  EXPECT_EQ(names, std::vector<std::string>{"f"});
}

TEST_F(SystemFileSystem, UpdateHoldsAnExclusiveLock) {
  auto f = fs->open(at("error.dat"), OpenMode::update_create_locked);
  const int other = ::open(at("error.dat").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  f->close();
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
}

}  // namespace
}  // namespace bbsquote
