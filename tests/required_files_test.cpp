#include "required_files.h"

#include <gtest/gtest.h>

#include "testing/test_support.h"

namespace bbsquote {
namespace {

using testing::MemoryFileSystem;

TEST(RequiredFiles, PresenceTest) {
  MemoryFileSystem fs;
  fs.files["Quote.ctl"] = "x";
  EXPECT_TRUE(require_file(fs, "Quote.ctl"));
  EXPECT_TRUE(fs.files.contains("Quote.ctl"));

  EXPECT_FALSE(require_file(fs, "Quote.dat"));  // missing: nothing is left behind
  EXPECT_FALSE(fs.files.contains("Quote.dat"));

  fs.files["Quote.dat"] = "";
  EXPECT_FALSE(require_file(fs, "Quote.dat"));  // empty: removed
  EXPECT_FALSE(fs.files.contains("Quote.dat"));

  fs.refuse_open["Quote.ctl"] = "Is a directory";
  EXPECT_THROW(require_file(fs, "Quote.ctl"), Failure);
}

}  // namespace
}  // namespace bbsquote
