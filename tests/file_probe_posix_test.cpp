/*
 * Checks the system's file probe against real files, directories and links planted in a temporary
 * directory. One test compares identities, which must be equal for paths that reach one file and
 * differ for separate files with equal bytes. The other compares resolved paths with those
 * std::filesystem gives.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "file_probe.h"
#include "testing/temp_dir.h"
#include "testing/test_support.h"

namespace bbsquote::tool {
namespace {

namespace fs = std::filesystem;

TEST(SystemFileProbe, IdentityIsTheFileWhicheverPathReachesIt) {
  testing::TempDir dir;
  testing::write_file(dir / "a", "x");
  testing::write_file(dir / "b", "x");
  fs::create_hard_link(dir / "a", dir / "second-name");
  fs::create_symlink(dir / "a", dir / "link");
  fs::create_directory(dir / "sub");
  fs::create_directory_symlink(dir / "sub", dir / "sub-link");
  const auto probe = make_system_file_probe();
  const auto a = probe->identity((dir / "a").string());
  ASSERT_TRUE(a);
  for (const char* same : {"second-name", "link", "./a"}) {
    EXPECT_EQ(probe->identity((dir / same).string()), a) << same;
  }
  EXPECT_NE(probe->identity((dir / "b").string()), a);  // the same bytes, another file
  EXPECT_EQ(probe->identity((dir / "sub-link").string()), probe->identity((dir / "sub").string()));
  EXPECT_NE(probe->identity((dir / "sub").string()), a);
  EXPECT_EQ(probe->identity((dir / "nothing").string()), std::nullopt);
}

TEST(SystemFileProbe, CanonicalPathResolvesTheLinksOfWhatExists) {
  testing::TempDir dir;
  // The temporary directory may itself lie behind a link, so the expected paths start from its
  // canonical form.
  const std::string real = fs::canonical(dir.path()).generic_string();
  fs::create_directory(dir / "sub");
  fs::create_directory_symlink(dir / "sub", dir / "sub-link");
  const auto probe = make_system_file_probe();
  // In the second case only sub-link exists on disk: it resolves to sub, and the missing
  // not-yet/W.ANS is kept after it as given. The third goes up through .. and back down the link.
  const std::pair<std::string, std::string> cases[] = {
      {(dir / "sub-link").string(), real + "/sub"},
      {(dir / "sub-link" / "not-yet" / "W.ANS").string(), real + "/sub/not-yet/W.ANS"},
      {(dir / "sub" / ".." / "sub-link" / ".").string(), real + "/sub"},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(probe->canonical_path(given), expected) << given;
  }
  // A relative path is taken from the current directory.
  EXPECT_EQ(probe->canonical_path("."), fs::current_path().generic_string());
}

}  // namespace
}  // namespace bbsquote::tool
