/*
 * Checks how a systemd sandbox changes the verdict on whether a bulletin could be written. Each
 * case builds a board in memory and checks it twice, first with no sandbox and then with the
 * case's own, so that a difference can come only from the sandbox. A refused bulletin directory
 * must fail the check with advice on the unit's settings, while a refused log only warns.
 */
#include "service_check.h"

#include <gtest/gtest.h>

#include "check.h"
#include "testing/board.h"
#include "testing/tool_fakes.h"

namespace bbsquote::tool {
namespace {

using testing::MemoryBoard;

// Directories that are nowhere on the host, so that their absolute paths are what they say.
constexpr const char* kOutside = "/nonexistent-bbsquote/text";
// Lies under /home, where ProtectHome= applies; kOutside does not, so there ProtectSystem=
// decides.
constexpr const char* kHome = "/home/nonexistent-bbsquote";

TEST(ServiceCheck, WritesTheSandboxRefusesFailTheCheck) {
  // The fake probe's current directory, which the board's relative paths start from. The cases
  // list it in ReadWritePaths= to open the board, or leave it out to close it, and the expected
  // advice spells it out in place of ".".
  const std::string here = MemoryBoard().probe.current_directory;
  struct Case {
    const char* what;
    const char* output;  // the output path
    Sandbox sandbox;
    bool log = false;  // the board has an error.dat
    std::string line;  // a line of the report, or what it starts with
    bool fails;
  };
  const std::string edit = " under [Service] with `systemctl edit bbsquote@b.service`";
  // Two rows are less obvious. The log row opens the bulletin's directory but not the board's,
  // where error.dat lies, so the bulletin can still be written and the result is a warning. The
  // hidden home row lists kHome in ReadWritePaths= and must fail all the same, because that
  // setting cannot open what ProtectHome=yes hides.
  const Case cases[] = {
      {"a bulletin in the board",
       "W.ANS",
       {"bbsquote@b.service", ProtectSystem::strict, ProtectHome::read_only, {here}},
       false,
       "ok    bulletin W.ANS -> W.ANS\n",
       false},
      {"a bulletin outside ReadWritePaths=",
       "/nonexistent-bbsquote/text/W.ANS",
       {"bbsquote@b.service", ProtectSystem::strict, ProtectHome::read_only, {here}},
       false,
       "FAIL  directory /nonexistent-bbsquote/text does not let a new file in: the sandbox of "
       "bbsquote@b.service keeps /nonexistent-bbsquote/text read-only (ProtectSystem=strict): "
       "add ReadWritePaths=/nonexistent-bbsquote/text" +
           edit + "\n",
       true},
      {"a bulletin in ReadWritePaths=",
       "/nonexistent-bbsquote/text/W.ANS",
       {"bbsquote@b.service", ProtectSystem::strict, ProtectHome::read_only, {here, kOutside}},
       false,
       "ok    bulletin /nonexistent-bbsquote/text/W.ANS -> ",
       false},
      {"a board outside ReadWritePaths=",
       "W.ANS",
       {"bbsquote@b.service", ProtectSystem::strict, ProtectHome::no, {kOutside}},
       false,
       "FAIL  directory . does not let a new file in: the sandbox of bbsquote@b.service keeps " +
           here + " read-only (ProtectSystem=strict): add ReadWritePaths=" + here + edit + "\n",
       true},
      {"a log outside ReadWritePaths=",
       "/nonexistent-bbsquote/text/W.ANS",
       {"bbsquote@b.service", ProtectSystem::strict, ProtectHome::no, {kOutside}},
       true,
       "warn  the sandbox of bbsquote@b.service keeps " + here,
       false},
      {"a bulletin in a hidden home",
       "/home/nonexistent-bbsquote/W.ANS",
       {"bbsquote@b.service", ProtectSystem::strict, ProtectHome::yes, {here, kHome}},
       false,
       "FAIL  directory /home/nonexistent-bbsquote does not let a new file in: the sandbox of "
       "bbsquote@b.service hides /home/nonexistent-bbsquote (ProtectHome=yes), and "
       "ReadWritePaths= cannot open it",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryBoard board;
    board.files.files = {{"Quote.ctl", testing::control_record("a", "", "", 'A', c.output)},
                         {"Quote.dat", testing::quote_records({"q"})}};
    if (c.log) board.files.files["error.dat"] = "x\n";
    // Both directories exist in every case, so a missing directory cannot be the reason for a
    // refusal.
    board.files.directories = {kOutside, kHome};
    const CheckResult unboxed = check_in_sandbox(board.context, std::nullopt);
    // Without a sandbox the board must pass, or a failure below would prove nothing about the
    // sandbox. ASSERT leaves the whole test, so later cases do not run after it.
    ASSERT_TRUE(unboxed.would_write) << unboxed.report;
    const CheckResult boxed = check_in_sandbox(board.context, c.sandbox);
    EXPECT_EQ(boxed.would_write, !c.fails);
    EXPECT_NE(boxed.report.find(c.line), std::string::npos) << boxed.report;
    // A sandbox that stands in the way of nothing must leave the report exactly as it was, with no
    // added line.
    if (!c.fails && !c.log) {
      EXPECT_EQ(boxed.report, unboxed.report);
    }
  }
}

}  // namespace
}  // namespace bbsquote::tool
