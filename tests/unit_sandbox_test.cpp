/*
 * Checks the path from a systemd unit's properties to a verdict on whether a file may be written.
 * The tests follow the data: text of name=value lines becomes a map, the map becomes a Sandbox,
 * and the Sandbox is asked about single paths. Escaped paths name the unit that the advice and
 * warnings tell the user to edit. The last tests put the same rules in front of another file
 * probe, once over files in memory and, except on Windows, once over the real file system.
 */
#include "unit_sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "failure.h"
#include "testing/memory_file_probe.h"
#include "testing/test_support.h"

namespace bbsquote::tool {
namespace {

using Properties = std::map<std::string, std::string>;

// A line is split at its first '=' only, so "ExecStart={ a=b }" keeps "a=b" in its value. Lines
// without '=' or without a name are dropped, while "Empty=" stays as an entry with an empty value.
// The carriage return before a newline is no part of the value, and the last line counts without a
// newline.
TEST(UnitSandbox, ParsesShowOutput) {
  EXPECT_EQ(parse_unit_properties("LoadState=loaded\nProtectSystem=strict\n"
                                  "ReadWritePaths=/srv/bbs -/var/x\r\n"
                                  "no equals sign\n=value\nEmpty=\nExecStart={ a=b }"),
            (Properties{{"LoadState", "loaded"},
                        {"ProtectSystem", "strict"},
                        {"ReadWritePaths", "/srv/bbs -/var/x"},
                        {"Empty", ""},
                        {"ExecStart", "{ a=b }"}}));
  EXPECT_TRUE(parse_unit_properties("").empty());
}

// A property that is absent reads like "no", or like an empty list for the paths, so an empty map
// gives a sandbox that restricts nothing.
TEST(UnitSandbox, ReadsTheSandboxFromProperties) {
  struct Case {
    Properties properties;
    ProtectSystem system;
    ProtectHome home;
    // In the order of the property, without prefixes or a closing slash. In "/srv/my bbs/board
    // -/srv/text" the piece "bbs/board" starts with neither '/' nor a prefix, so it continues the
    // path before it.
    std::vector<std::string> read_write;
  };
  const Case cases[] = {
      {{}, ProtectSystem::no, ProtectHome::no, {}},
      {{{"ProtectSystem", "strict"}, {"ProtectHome", "read-only"}, {"ReadWritePaths", "/srv/bbs"}},
       ProtectSystem::strict,
       ProtectHome::read_only,
       {"/srv/bbs"}},
      {{{"ProtectSystem", "yes"}, {"ProtectHome", "yes"}},
       ProtectSystem::yes,
       ProtectHome::yes,
       {}},
      {{{"ProtectSystem", "full"}, {"ProtectHome", "tmpfs"}},
       ProtectSystem::full,
       ProtectHome::tmpfs,
       {}},
      {{{"ProtectSystem", "no"}, {"ProtectHome", "no"}, {"ReadWritePaths", ""}},
       ProtectSystem::no,
       ProtectHome::no,
       {}},
      // '-' (ignored when missing) and '+' (below RootDirectory=) are no part of the path.
      {{{"ReadWritePaths", "-/srv/text /srv/bbs/ +/var/lib/x"}},
       ProtectSystem::no,
       ProtectHome::no,
       {"/srv/text", "/srv/bbs", "/var/lib/x"}},
      // A path with a space in it, shown joined by spaces like two paths.
      {{{"ReadWritePaths", "/srv/my bbs/board -/srv/text"}},
       ProtectSystem::no,
       ProtectHome::no,
       {"/srv/my bbs/board", "/srv/text"}},
  };
  for (const auto& c : cases) {
    const Sandbox s = sandbox_from_properties("u.service", c.properties);
    // The check with contains() comes first because at() throws on a missing key, as the empty map
    // of the first case would show.
    SCOPED_TRACE(c.properties.contains("ReadWritePaths") ? c.properties.at("ReadWritePaths") : "");
    EXPECT_EQ(s.unit, "u.service");
    EXPECT_EQ(s.system, c.system);
    EXPECT_EQ(s.home, c.home);
    EXPECT_EQ(s.read_write, c.read_write);
  }
  // A word that is not known must throw instead of passing for "no", which would report a
  // restricted unit as open. Each round passes a single property, so the throw can come only from
  // that one.
  for (const auto& [name, value] : Properties{{"ProtectSystem", "most"}, {"ProtectHome", "ro"}}) {
    EXPECT_THROW(sandbox_from_properties("u", {{name, value}}), Failure) << name;
  }
}

// The deepest rule that covers a path decides. Under `strict`, "/home/sysop" falls to
// ProtectHome=, which is deeper than the whole-tree rule of ProtectSystem=strict, and
// "/home/sysop/board/W.ANS" falls to the still deeper ReadWritePaths= entry and is writable.
TEST(UnitSandbox, RefusesWhatTheSandboxMakesReadOnly) {
  const Sandbox strict{
      "u", ProtectSystem::strict, ProtectHome::read_only, {"/srv/bbs", "/home/sysop/board"}};
  // "yes" covers /usr and /boot but leaves /etc writable; `full` below differs in covering /etc as
  // well.
  const Sandbox vendor{"u", ProtectSystem::yes, ProtectHome::no, {"/usr/local/bbs"}};
  const Sandbox full{"u", ProtectSystem::full, ProtectHome::yes, {"/home/sysop/board"}};
  const Sandbox hidden{"u", ProtectSystem::no, ProtectHome::tmpfs, {"/root/board"}};
  const Sandbox none{"u", ProtectSystem::no, ProtectHome::no, {}};
  struct Case {
    const Sandbox* sandbox;
    const char* path;
    const char* refused_by;  // nullptr: writable
    // Whether adding the path to ReadWritePaths= would help. It is false for homes that are hidden
    // and not merely read-only.
    bool read_write_opens = true;
  };
  const Case cases[] = {
      {&strict, "/srv/bbs", nullptr},
      {&strict, "/srv/bbs/W.ANS", nullptr},
      {&strict, "/srv/bbs/text/deep/W.ANS", nullptr},
      {&strict, "/srv/bbsx", "ProtectSystem=strict"},  // a prefix, not a directory above
      {&strict, "/srv", "ProtectSystem=strict"},
      {&strict, "/srv/text", "ProtectSystem=strict"},
      {&strict, "/tmp/x", "ProtectSystem=strict"},
      {&strict, "/", "ProtectSystem=strict"},
      {&strict, "/dev/null", nullptr},
      {&strict, "/home/sysop", "ProtectHome=read-only"},
      {&strict, "/home/sysop/board/W.ANS", nullptr},  // ReadWritePaths= is deeper
      {&strict, "/run/user/1000", "ProtectHome=read-only"},
      {&vendor, "/usr/bin", "ProtectSystem=yes"},
      {&vendor, "/boot/x", "ProtectSystem=yes"},
      {&vendor, "/usr/local/bbs/W.ANS", nullptr},
      {&vendor, "/etc/motd", nullptr},
      {&vendor, "/srv/anything", nullptr},
      {&full, "/etc/motd", "ProtectSystem=full"},
      {&full, "/usr/share/x", "ProtectSystem=full"},
      {&full, "/srv/anything", nullptr},
      // Hidden directories stay hidden below, whatever ReadWritePaths= says.
      {&full, "/home/sysop/board", "ProtectHome=yes", false},
      {&full, "/root", "ProtectHome=yes", false},
      {&hidden, "/root/board/W.ANS", "ProtectHome=tmpfs", false},
      {&hidden, "/homely", nullptr},
      {&none, "/usr/bin", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto refusal = sandbox_refusal(*c.sandbox, c.path);
    if (!c.refused_by) {
      // The streamed text is evaluated only when the expectation fails, which is when `refusal`
      // holds a value to read.
      EXPECT_FALSE(refusal) << refusal->setting;
      continue;
    }
    // An ASSERT, since the lines after it dereference `refusal`; an empty one ends the test here.
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->setting, c.refused_by);
    EXPECT_EQ(refusal->read_write_opens, c.read_write_opens);
  }
  // An entry of "/" is no deeper than the root that strict protects, and the tie goes to writable.
  EXPECT_FALSE(sandbox_refusal({"u", ProtectSystem::strict, ProtectHome::no, {"/"}}, "/etc"));
}

// Outer slashes go, repeated ones count as one, and those left become '-'. A '-' in a name
// therefore has to become \x2d to stay distinct. A '.' is escaped only as the very first
// character: "/.hidden/x" gives "\x2ehidden-x", but the ".x" inside "/a b/.x" stays.
TEST(UnitSandbox, EscapesPathsAsSystemdEscapeDoes) {
  // Each as `systemd-escape --path` prints it.
  const std::pair<const char*, const char*> cases[] = {
      {"/srv/bbs", "srv-bbs"},
      {"/srv/bbs/", "srv-bbs"},
      {"/", "-"},
      {"/srv//bbs", "srv-bbs"},
      {"/a b/.x/-y/z/\xC3\xA9", "a\\x20b-.x-\\x2dy-z-\\xc3\\xa9"},
      {"/.hidden/x", "\\x2ehidden-x"},
      {"/srv/my_bbs:2/A.B", "srv-my_bbs:2-A.B"},
      {"/back\\slash", "back\\x5cslash"},
  };
  for (const auto& [path, escaped] : cases) EXPECT_EQ(escape_unit_path(path), escaped) << path;
  // Only a template with nothing between '@' and the suffix takes the board's path. A name that
  // already has an instance, or has no '@', is kept even when the board is elsewhere.
  EXPECT_EQ(board_unit("bbsquote@.service", "/srv/bbs"), "bbsquote@srv-bbs.service");
  EXPECT_EQ(board_unit("bbsquote@srv-bbs.service", "/elsewhere"), "bbsquote@srv-bbs.service");
  EXPECT_EQ(board_unit("other.service", "/srv/bbs"), "other.service");
}

TEST(UnitSandbox, WarnsOfABulletinOutsideTheBoardOnly) {
  // The unit to edit is named after the board, /srv/bbs, and not after the bulletin's directory,
  // which appears only as the path to add.
  const std::string warning =
      "warning: the bulletin's directory /srv/bbs2 is outside the board: the package's service "
      "may write only inside the board unless ReadWritePaths= is extended (add "
      "ReadWritePaths=/srv/bbs2 with `systemctl edit bbsquote@srv-bbs.service`)";
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/srv/bbs", std::nullopt},
      {"/srv/bbs/text", std::nullopt},
      {"/srv/bbs2", warning},  // a name that starts as the board's is not inside it
  };
  for (const auto& [where, expected] : cases) {
    EXPECT_EQ(outside_board_warning("/srv/bbs", where), expected) << where;
  }
}

TEST(UnitSandbox, ProbeRefusesOnlyWhatTheSandboxRefuses) {
  testing::MemoryFileSystem files;
  testing::MemoryFileProbe inner(files);
  const std::string here = inner.current_directory;
  inner.read_only = {"ro.txt"};
  files.directories = {"/nonexistent-bbsquote/text"};
  // The one writable path is the inner probe's current directory, so the relative names "." and
  // "W.ANS" below pass only if they are resolved against it.
  SandboxedFileProbe probe(inner,
                           {"bbsquote@x.service", ProtectSystem::strict, ProtectHome::no, {here}});
  EXPECT_TRUE(probe.may_write("."));
  EXPECT_TRUE(probe.may_write("W.ANS"));
  EXPECT_FALSE(probe.may_write("ro.txt"));  // the inner probe's no
  // Must be asked before the sandbox refuses anything: a no from the inner probe leaves no advice,
  // because changing the unit would not cure it.
  EXPECT_FALSE(probe.write_advice());
  EXPECT_FALSE(probe.may_write("/nonexistent-bbsquote/text"));
  // A second refusal, elsewhere, which must not replace the first in the advice.
  EXPECT_FALSE(probe.may_write("/nonexistent-bbsquote/other/W.ANS"));
  ASSERT_TRUE(probe.write_advice());
  // The first refusal's directory, the setting and what to add where.
  EXPECT_EQ(*probe.write_advice(),
            "the sandbox of bbsquote@x.service keeps /nonexistent-bbsquote/text read-only "
            "(ProtectSystem=strict): add ReadWritePaths=/nonexistent-bbsquote/text under "
            "[Service] with `systemctl edit bbsquote@x.service`");
}

#ifndef _WIN32
// check in a unit's sandbox predicts the run: the user's own link at the output path is followed.
TEST(UnitSandbox, ProbeFollowsTheUsersOwnLinkAsTheRunDoes) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  testing::write_file(dir / "w.ans", "");
  fs::create_symlink(dir / "w.ans", dir / "out");
  const auto inner = make_system_file_probe();
  // Link and target both lie in the one directory the sandbox leaves writable, so the wrapper has
  // no ground to refuse either.
  SandboxedFileProbe probe(*inner, {"bbsquote@x.service", ProtectSystem::strict, ProtectHome::no,
                                    {dir.path().generic_string()}});
  EXPECT_EQ(probe.own_link_target((dir / "out").string()), (dir / "w.ans").string());
}
#endif

}  // namespace
}  // namespace bbsquote::tool
