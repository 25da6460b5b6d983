/*
 * Checks which symbolic links a write may pass through, using real directories, modes and owners.
 * open_write_target() walks a path and yields the directory, the last name and the directories
 * others can change, or throws a Failure that names the refused link. own_link_to_file() takes a
 * target whose last link was kept and decides whether the write goes to the file behind it. Most
 * cases run through walked_in(), which makes the scratch directory current so that paths and
 * messages can be compared as short relative texts.
 */
#include "link_rule_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "failure.h"
#include "testing/process.h"
#include "testing/test_support.h"

namespace bbsquote {
namespace {

using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// What `walk` finds, run from `dir`: a target, or the Failure's words.
template <typename Walk>
std::pair<std::optional<WriteTarget>, std::string> walked_in(const fs::path& dir, Walk walk) {
  // The current directory belongs to the whole process, so it is put back after a result and after
  // a Failure alike; the next case's temporary directory would otherwise be entered from a stale
  // place.
  const fs::path was = fs::current_path();
  fs::current_path(dir);
  std::pair<std::optional<WriteTarget>, std::string> found;
  try {
    found.first = walk();
  } catch (const Failure& failure) {
    found.second = failure.what();
  }
  fs::current_path(was);
  return found;
}

// Each case walks `path`, in a scratch directory made by `make`, from that directory.
TEST(LinkRule, FollowsOnlyLinksNoOneElseCouldHavePlaced) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table can capture nothing and get the
    // scratch directory as their argument.
    void (*make)(const fs::path& d);
    std::string path;
    LastLink last;
    std::string walked;                                 // where the write goes, or
    std::optional<std::string> refusal = std::nullopt;  // the Failure's message
    // Directories on the walked path that other users can change, outermost first. They are
    // reported even when the walk succeeds.
    std::vector<std::string> shared = {};
  };
  const Case cases[] = {
      {"a plain path", [](const fs::path& d) { fs::create_directories(d / "a/b"); }, "a/b/f",
       LastLink::follow, "a/b/f"},
      {"a missing last part is a new name", [](const fs::path&) {}, "new", LastLink::follow, "new"},
      {"a directory link of the user's own",
       [](const fs::path& d) {
         fs::create_directories(d / "real");
         fs::create_directory_symlink("real", d / "mine");
       },
       "mine/f", LastLink::follow, "real/f"},
      {"a last link followed, relative to its own directory",
       [](const fs::path& d) {
         // The link's text is joined to the directory that holds it and not tidied: a/b plus
         // ../b/target gives a/b/../b/target. The target need not exist, as its last part may be a
         // new name.
         fs::create_directories(d / "a/b");
         fs::create_symlink("../b/target", d / "a/b/link");
       },
       "a/b/link", LastLink::follow, "a/b/../b/target"},
      {"a last link kept", [](const fs::path& d) { fs::create_symlink("nowhere", d / "link"); },
       "link", LastLink::keep, "link"},
      {"a link in a directory anyone may change",
       [](const fs::path& d) {
         // The mode is set by chmod because the umask would trim one given at creation. Without
         // the sticky bit, anyone could swap the link, so even the user's own is refused.
         fs::create_directories(d / "pub/real");
         fs::create_directory_symlink("real", d / "pub/bbs");
         ::chmod((d / "pub").c_str(), 0777);
       },
       "pub/bbs/f", LastLink::follow, "",
       "pub/bbs is a symbolic link in a directory other users can change (pub): it could point "
       "anywhere, so it is not written through"},
      {"a last link in a group-writable directory",
       [](const fs::path& d) {
         // Write permission for the group alone is enough to refuse the link.
         fs::create_directories(d / "team");
         fs::create_symlink("../f", d / "team/log");
         ::chmod((d / "team").c_str(), 0770);
       },
       "team/log", LastLink::follow, "",
       "team/log is a symbolic link in a directory other users can change (team): it could "
       "point anywhere, so it is not written through"},
      {"the user's own link in a sticky directory",
       [](const fs::path& d) {
         // With the sticky bit, other ordinary users cannot rename or remove the user's link, so
         // it is followed; tmp is still listed as shared.
         fs::create_directories(d / "tmp/real");
         fs::create_directory_symlink("real", d / "tmp/mine");
         ::chmod((d / "tmp").c_str(), 01777);
       },
       "tmp/mine/f",
       LastLink::follow,
       "tmp/real/f",
       std::nullopt,
       {"tmp"}},
      {"directories others can change are named",
       [](const fs::path& d) {
         fs::create_directories(d / "pub/bbs");
         ::chmod((d / "pub").c_str(), 0777);
         ::chmod((d / "pub/bbs").c_str(), 0777);
       },
       "pub/bbs/f",
       LastLink::keep,
       "pub/bbs/f",
       std::nullopt,
       {"pub", "pub/bbs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make(dir.path());
    auto [target, failed] =
        walked_in(dir.path(), [&] { return open_write_target(c.path, c.last); });
    // A refused walk leaves no target, so the message is all there is to compare.
    if (c.refusal) {
      EXPECT_EQ(failed, *c.refusal);
      continue;
    }
    ASSERT_TRUE(target) << failed;
    EXPECT_EQ(target->path, c.walked);
    EXPECT_EQ(target->shared, c.shared);
    // The descriptor is the directory the walk found, whatever the path says now; the current
    // directory is the process's own (AT_FDCWD), the one the walk ran in.
    struct stat by_descriptor {
    }, by_name{};
    // AT_FDCWD is a marker and not an open descriptor, so fstat() would fail on it.
    if (target->directory.get() == AT_FDCWD) {
      EXPECT_EQ(target->directory_path, ".");
      continue;
    }
    ASSERT_EQ(::fstat(target->directory.get(), &by_descriptor), 0);
    ASSERT_EQ(::stat((dir / target->directory_path).c_str(), &by_name), 0);
    EXPECT_EQ(by_descriptor.st_ino, by_name.st_ino);
  }
}

TEST(LinkRule, AnotherUsersLinkIsRefusedEvenInTheUsersOwnDirectory) {
  // The pair holds the user id and then the group id, in the order lchown() takes them.
  const auto nobody = testing::nobody_user();
  if (::geteuid() != 0 || !nobody) GTEST_SKIP() << "giving a link to another user needs root";
  TempDir dir;
  fs::create_symlink(dir / "target", dir / "link");
  // lchown() changes the link itself; chown() would follow it to a target that does not exist.
  ASSERT_EQ(::lchown((dir / "link").c_str(), nobody->first, nobody->second), 0);
  try {
    open_write_target((dir / "link").string(), LastLink::follow);
    // Reached only when the walk did not throw, which is the failure this test looks for.
    ADD_FAILURE() << "followed";
  } catch (const Failure& failure) {
    EXPECT_EQ(std::string(failure.what()),
              (dir / "link").string() + " is a symbolic link owned by another user (uid " +
                  std::to_string(nobody->first) +
                  "): it could point anywhere, so it is not written through");
  }
}

TEST(LinkRule, AKernelLinkThatNamesNoPathIsKeptForTheKernel) {
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // Reading this link gives a text such as pipe:[123], which is no path to walk on to. The target
  // must therefore keep the descriptor's number as its name.
  const std::string path = "/proc/self/fd/" + std::to_string(pipe_ends[1]);
  const WriteTarget target = open_write_target(path, LastLink::follow);
  EXPECT_EQ(target.name, std::to_string(pipe_ends[1]));
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

// A write that follows the user's own link at its path: to a regular file only.
TEST(LinkRule, OnlyTheUsersOwnLinkToARegularFileNamesTheFileToReplace) {
  // Both ends stay open until the last case has run, since kernel_link leads to a pipe only while
  // the descriptor exists.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  const std::string kernel_link = "/proc/self/fd/" + std::to_string(pipe_ends[1]);
  struct Case {
    const char* what;
    // A std::function here, unlike the table above, because the pipe case captures kernel_link.
    std::function<void(const fs::path& d)> make;  // makes "out" in d
    // Empty without fails means that own_link_to_file() returned nothing: there is no link, or it
    // is one not to be followed.
    std::optional<std::string> followed;          // where the write goes, if it follows
    bool fails = false;
  };
  const Case cases[] = {
      {"no link", [](const fs::path& d) { write_file(d / "out", ""); }, std::nullopt},
      {"the user's own link to a file",
       [](const fs::path& d) {
         fs::create_directory(d / "text");
         write_file(d / "text/w.ans", "");
         fs::create_symlink("text/w.ans", d / "out");
       },
       "text/w.ans"},
      {"a link in a directory others may change",
       [](const fs::path& d) {
         // The last link is kept by the walk, so this directory's mode causes no refusal here; the
         // link is just not followed.
         write_file(d / "w.ans", "");
         fs::create_symlink("w.ans", d / "out");
         ::chmod(d.c_str(), 0777);
       },
       std::nullopt},
      {"the user's own link to nothing",
       [](const fs::path& d) { fs::create_symlink("nowhere", d / "out"); }, std::nullopt, true},
      {"the user's own link to a directory",
       [](const fs::path& d) { fs::create_directory_symlink(d, d / "out"); }, std::nullopt, true},
      {"the user's own link to a pipe the kernel holds",
       [&](const fs::path& d) { fs::create_symlink(kernel_link, d / "out"); }, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make(dir.path());
    // Two steps: LastLink::keep stops the walk at the entry "out" itself, and own_link_to_file()
    // then looks at what that entry leads to.
    auto [target, failed] = walked_in(dir.path(), [] {
      return own_link_to_file("out", open_write_target("out", LastLink::keep));
    });
    ::chmod(dir.path().c_str(), 0700);
    // A missing target, a directory and a pipe all give the same message, since none is a regular
    // file.
    if (c.fails) {
      EXPECT_EQ(failed,
                "out is a symbolic link to no regular file: it is left as it is, and nothing was "
                "written");
      continue;
    }
    EXPECT_EQ(failed, "");
    EXPECT_EQ(target ? std::optional(target->path) : std::nullopt, c.followed);
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

}  // namespace
}  // namespace bbsquote
