#include "required_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "testing/test_support.h"

namespace bbsquote {
namespace {

using testing::MemoryFileSystem;

TEST(RequiredFiles, PresenceTest) {
  MemoryFileSystem fs;
  fs.files["Quote.ctl"] = "x";
  EXPECT_TRUE(present_removing_empty(fs, "Quote.ctl"));
  EXPECT_TRUE(fs.files.contains("Quote.ctl"));

  EXPECT_FALSE(present_removing_empty(fs, "Quote.dat"));  // missing: nothing is left behind
  EXPECT_FALSE(fs.files.contains("Quote.dat"));

  fs.files["Quote.dat"] = "";
  EXPECT_FALSE(present_removing_empty(fs, "Quote.dat"));  // empty: removed
  EXPECT_FALSE(fs.files.contains("Quote.dat"));

  fs.refuse_open["Quote.ctl"] = "Is a directory";
  EXPECT_THROW(present_removing_empty(fs, "Quote.ctl"), Failure);
}

// Only the tool puts a pool in place, by rename under the board's lock: an empty file goes only
// when the lock is free and the name still leads to the very file seen empty.
TEST(RequiredFiles, AnEmptyFileGoesOnlyWhileTheLockShowsItUnchanged) {
  struct Case {
    const char* what;
    std::function<void(MemoryFileSystem&)> meanwhile;  // done as the lock is taken
    bool lock_busy;
    bool removed;
    std::string left;  // what Quote.dat holds after, when it is not removed
  };
  const Case cases[] = {
      {"nothing changed", nullptr, false, true, ""},
      {"a tool holds the lock", nullptr, true, false, ""},
      {"a new pool renamed in before the lock",
       [](MemoryFileSystem& fs) { fs.replace("Quote.dat", "a new pool", {}); }, false, false,
       "a new pool"},
      {"another empty file renamed in",
       [](MemoryFileSystem& fs) { fs.replace("Quote.dat", "", {}); }, false, false, ""},
      {"the same file filled in place", [](MemoryFileSystem& fs) { fs.files["Quote.dat"] = "q"; },
       false, false, "q"},
      {"removed by another run", [](MemoryFileSystem& fs) { fs.files.erase("Quote.dat"); }, false,
       true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    fs.files["Quote.dat"] = "";
    if (c.meanwhile) fs.on_board_lock = [&](const std::string&) { c.meanwhile(fs); };
    if (c.lock_busy) fs.locked_elsewhere.insert("bbsquote-tool.lock");
    EXPECT_FALSE(present_removing_empty(fs, "Quote.dat"));  // the run fails as missing all the same
    EXPECT_EQ(!fs.files.contains("Quote.dat"), c.removed);
    if (!c.removed) {
      EXPECT_EQ(fs.files.at("Quote.dat"), c.left);
    }
    EXPECT_EQ(std::count(fs.events.begin(), fs.events.end(), "lock ."), 1);
  }
}

// As with a lock that is held: the run fails on the file as missing, and leaves it.
TEST(RequiredFiles, ALockThatCannotBeHadLeavesTheEmptyFileAsMissing) {
  MemoryFileSystem fs;
  fs.files["Quote.dat"] = "";
  fs.refuse_lock["."] = "Is a directory";
  EXPECT_FALSE(present_removing_empty(fs, "Quote.dat"));
  EXPECT_TRUE(fs.files.contains("Quote.dat"));
  fs.files["Quote.dat"] = "q";  // a file with quotes needs no lock
  EXPECT_TRUE(present_removing_empty(fs, "Quote.dat"));
}

}  // namespace
}  // namespace bbsquote
