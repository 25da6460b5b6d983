// check's dry run against the generator itself: on each board, check must fail exactly when a run
// writes no bulletin, name the file the run's error.dat line names, say when the run ends in a
// diagnostic, and leave the board as it found it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "testing/board.h"
#include "testing/process.h"
#include "testing/test_support.h"

namespace bbsquote {
namespace {

using testing::Launch;
using testing::Outcome;
using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

// Every file of a directory tree and its bytes (a directory or link as its kind alone).
std::map<std::string, std::string> snapshot(const fs::path& root) {
  // The iterator does not descend into linked directories, so a link cannot bring files from
  // outside into the map. Names are relative to the root, and comparing two maps therefore shows
  // added, removed and changed files. Modes and times are not recorded.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    // Links are tested first because is_regular_file follows them: a link to a file would
    // otherwise be recorded with its target's bytes, and replacing the link by such a file would
    // go unseen.
    if (entry.is_symlink()) {
      files[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[name] = testing::read_file(entry.path());
    } else {
      files[name] = entry.is_directory() ? "directory" : "other";
    }
  }
  return files;
}

// The 'B' matters: bulletins made from this record begin with "@CLS@", which OnTheBoard uses to
// tell a bulletin from whatever else may be at that path.
std::string control(std::string_view output) {
  return testing::control_record("a", "b", "c", 'B', output);
}

void board(const TempDir& d, std::string_view output = "W.ANS") {
  testing::write_board(d.path(), control(output), testing::quote_records({"q"}));
}

// A board whose output path is a link to real.ans beside it.
void board_with_a_linked_bulletin(const TempDir& d) {
  // The link holds the scratch directory's full path. OnTheBoard makes it again after the copy, so
  // that it ends at the copied real.ans.
  board(d);
  write_file(d / "real.ans", "old");
  fs::create_symlink(d / "real.ans", d / "W.ANS");
}

// A board to build and what to expect of it. The maker works on an empty scratch directory, and
// the bulletin is named as snapshot names files, relative to the board with forward slashes.
// Whether a bulletin gets written is not stated here: the test takes that from the run and demands
// that check said the same.
struct Case {
  std::string what;
  std::function<void(const TempDir&)> make;
  bool as_nobody = false;          // permissions count only for another user than root
  std::string bulletin = "W.ANS";  // where a bulletin would land
};

// GoogleTest finds this overload by argument lookup and prints the case's name in failures, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.what;
}

std::vector<Case> boards() {
  const Case cases[] = {
      {"a working board", [](const TempDir& d) { board(d); }},
      {"no control file", [](const TempDir&) {}},
      {"no quote file", [](const TempDir& d) { write_file(d / "Quote.ctl", control("W.ANS")); }},
      {"an empty control file",
       [](const TempDir& d) {
         board(d);
         write_file(d / "Quote.ctl", "");
       }},
      {"an empty quote file",
       [](const TempDir& d) {
         board(d);
         write_file(d / "Quote.dat", "");
       }},
      {"an oversized quote file",
       [](const TempDir& d) {
         // One byte above the limit. 32767 records of 64 bytes are 2097088 bytes; up to 31 more
         // are let pass, and the 32nd, at 2097120, makes the file too large.
         board(d);
         write_file(d / "Quote.dat", std::string(2'097'120, 'q'));
       }},
      {"the largest quote file",
       [](const TempDir& d) {
         board(d);
         write_file(d / "Quote.dat", std::string(2'097'119, 'q'));
       }},
      {"a directory as the control file",
       [](const TempDir& d) { fs::create_directory(d / "Quote.ctl"); }},
      {"a directory as the quote file",
       [](const TempDir& d) {
         write_file(d / "Quote.ctl", control("W.ANS"));
         fs::create_directory(d / "Quote.dat");
       }},
      {"a directory as error.dat on a failing board",
       [](const TempDir& d) {
         // NOPE does not exist, so the run fails and has a line to log. That is what brings
         // error.dat into play; on a working board the run would have no failure to log there.
         board(d, "C:\\NOPE\\W.ANS");
         fs::create_directory(d / "error.dat");
       }},
      {"a link as error.dat on a failing board",
       [](const TempDir& d) {
         board(d, "C:\\NOPE\\W.ANS");
         write_file(d / "elsewhere", "");
         fs::create_symlink(d / "elsewhere", d / "error.dat");
       }},
      {"a link to nothing as error.dat on a failing board",
       [](const TempDir& d) {
         board(d, "C:\\NOPE\\W.ANS");
         fs::create_symlink(d / "nowhere", d / "error.dat");
       }},
      {"an output path naming the quote file", [](const TempDir& d) { board(d, "C:\\QUOTE.DAT"); },
       false, "Quote.dat"},
      {"a link in a directory others can change, above the bulletin",
       [](const TempDir& d) {
         board(d, "C:\\PUB\\BBS\\W.ANS");
         fs::create_directories(d / "pub");
         fs::create_directories(d / "secret");
         // The relative target keeps this link inside whichever board it is copied to. OnTheBoard
         // makes anew just the links at the top of the board, so a link further down has to hold
         // without that step.
         fs::create_directory_symlink("../secret", d / "pub" / "bbs");
         ::chmod((d / "pub").c_str(), 0777);
       },
       false, "secret/W.ANS"},
      {"the user's own link above the bulletin",
       [](const TempDir& d) {
         board(d, "C:\\PUB\\BBS\\W.ANS");
         fs::create_directories(d / "pub");
         fs::create_directories(d / "secret");
         fs::create_directory_symlink("../secret", d / "pub" / "bbs");
       },
       false, "secret/W.ANS"},
      {"a directory as the bulletin",
       [](const TempDir& d) {
         board(d, "OUT");
         fs::create_directory(d / "OUT");
       }},
      {"a missing output directory", [](const TempDir& d) { board(d, "C:\\NOPE\\W.ANS"); }},
      {"an output directory in another spelling",
       [](const TempDir& d) {
         // The path says text and the directory is TEXT: names are matched without regard to case,
         // and the bulletin is expected under the name as it is on disk.
         board(d, "C:\\text\\W.ANS");
         fs::create_directory(d / "TEXT");
       },
       false, "TEXT/W.ANS"},
      {"a control byte in the output path", [](const TempDir& d) { board(d, "W\x07.ANS"); }},
      {"a link as the bulletin",
       [](const TempDir& d) {
         board(d);
         fs::create_symlink(d / "nowhere", d / "W.ANS");
       }},
      {"the user's own link as the bulletin, to a file", board_with_a_linked_bulletin, false,
       "real.ans"},
      {"the user's own links as the bulletin and the control file, to one file",
       [](const TempDir& d) {
         // Both names lead to one file, so a bulletin written through W.ANS would destroy the
         // control file. The control file is first renamed to make room for its link.
         board(d);
         fs::rename(d / "Quote.ctl", d / "kept");
         fs::create_symlink("kept", d / "Quote.ctl");
         fs::create_symlink("kept", d / "W.ANS");
       }},
      {"a link as the bulletin in a board its group may change",
       [](const TempDir& d) {
         board_with_a_linked_bulletin(d);
         ::chmod(d.path().c_str(), 02775);
       }},
      {"a link at the quote file in a board its group may change",
       [](const TempDir& d) {
         board(d);
         fs::rename(d / "Quote.dat", d / "pool");
         fs::create_symlink(d / "pool", d / "Quote.dat");
         ::chmod(d.path().c_str(), 02775);
       }},
      {"two spellings of the quote file, none exact",
       [](const TempDir& d) {
         // Needs a file system that tells case apart. The two candidates differ in content, one
         // with a quote and one empty, so a check and a run that chose differently would come to
         // different results.
         board(d);
         fs::rename(d / "Quote.dat", d / "quote.dat");
         write_file(d / "QUOTE.DAT", "");
       }},
      {"a read-only output directory, as another user",
       [](const TempDir& d) {
         board(d, "RO\\W.ANS");
         fs::create_directory(d / "RO");
         ::chmod((d / "RO").c_str(), 0555);
       },
       true, "RO/W.ANS"},
      {"a read-only bulletin, as another user",
       [](const TempDir& d) {
         board(d);
         write_file(d / "W.ANS", "old");
         ::chmod((d / "W.ANS").c_str(), 0444);
       },
       true},
      {"an empty quote file and a directory as the lock file",
       [](const TempDir& d) {
         // The generator deletes an empty Quote.dat, and the board's lock comes into that. The
         // cases from here on pair the empty file with a lock file or a directory that gets in the
         // way, to see that check foresees the same ending as the run.
         board(d);
         write_file(d / "Quote.dat", "");
         fs::create_directory(d / "bbsquote-tool.lock");
       }},
      {"an empty quote file and a link as the lock file",
       [](const TempDir& d) {
         board(d);
         write_file(d / "Quote.dat", "");
         write_file(d / "elsewhere", "");
         fs::create_symlink(d / "elsewhere", d / "bbsquote-tool.lock");
       }},
      {"an empty quote file and a read-only lock file, as another user",
       [](const TempDir& d) {
         board(d);
         write_file(d / "Quote.dat", "");
         write_file(d / "bbsquote-tool.lock", "");
         ::chmod((d / "bbsquote-tool.lock").c_str(), 0440);
       },
       true},
      {"an empty quote file and a lock file, in a read-only board directory, as another user",
       [](const TempDir& d) {
         board(d);
         write_file(d / "Quote.dat", "");
         write_file(d / "bbsquote-tool.lock", "");
         ::chmod(d.path().c_str(), 0555);
       },
       true},
      {"a read-only board directory with an empty quote file, as another user",
       [](const TempDir& d) {
         board(d);
         write_file(d / "Quote.dat", "");
         ::chmod(d.path().c_str(), 0555);
       },
       true},
  };
  // Each spelling of an output path, on a board that has every file a bulletin could land on.
  const std::pair<std::string, std::string> spellings[] = {
      {"C:\\QUOTE.DAT\\.", ""},
      {"C:\\QUOTE.CTL\\.", ""},
      {"Quote.dat/.", ""},
      {"error.dat/", ""},
      {"Quote.ctl//", ""},
      {"C:\\TEXT\\", ""},
      {".\\", ""},
      {"TEXT\\..", ""},
      {"C:", ""},
      {"QUOTE.DAT ", ""},
      {"c:quote.dat", ""},
      {"D:\\Text\\..\\Quote.Dat", ""},
      {"bbsquote-tool.lock", ""},
      {"BBSQUOTE-TOOL.LOCK", ""},
      {".bbsquote-Ab12Cd", ""},
      {"C:\\TEXT\\..\\.bbsquote-tool-x1y2z3", ""},
      {"C:W.ANS", "W.ANS"},
      {"d:\\text\\W.ANS", "TEXT/W.ANS"},
      {"WELCOME4.", "WELCOME4."},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  // Turns each spelling into a case on one common board. An empty second value means that the path
  // must not yield a bulletin; it becomes "no bulletin", a name no board holds, so the run counts
  // as having written nothing and check has to fail. "d:\\text\\W.ANS" is expected to land at
  // TEXT/W.ANS.
  for (const auto& spelling : spellings) {
    // The closure takes its own copy of the path, because the cases are run long after this
    // function and its table are gone.
    const std::string output = spelling.first;
    const std::string bulletin = spelling.second;
    all.push_back({"the output path " + output,
                   [output](const TempDir& d) {
                     board(d, output);
                     // These are the files a bad spelling could hit. They must exist beforehand,
                     // since the test compares a file's bytes before and after just where both
                     // snapshots hold it.
                     write_file(d / "error.dat", "");
                     write_file(d / "bbsquote-tool.lock", "");
                     write_file(d / ".bbsquote-Ab12Cd", "left");
                     write_file(d / ".bbsquote-tool-x1y2z3", "left");
                     fs::create_directory(d / "TEXT");
                   },
                   false, bulletin.empty() ? "no bulletin" : bulletin});
  }
  return all;
}

class CheckAgreesWithRun : public ::testing::TestWithParam<Case> {};

TEST_P(CheckAgreesWithRun, OnTheBoard) {
  const Case& c = GetParam();
  const auto nobody = testing::nobody_user();
  // Without root the case runs as the current user, for whom permissions count anyway. As root it
  // needs another user to switch to, and is skipped when the system has none.
  if (c.as_nobody && ::geteuid() == 0 && !nobody) {
    GTEST_SKIP() << "running as root with no user \"nobody\"";
  }
  TempDir parent;  // the programs are copied here, where another user can run them
  // The board is a directory of its own below parent, so the program copies beside it stay out of
  // the snapshots.
  const fs::path dir = parent / "board";
  fs::create_directory(dir);
  TempDir scratch;
  std::vector<std::string> generator = {BBSQUOTE_BINARY}, tool = {BBSQUOTE_TOOL, "check"};
  std::optional<std::pair<uid_t, gid_t>> user;
  if (c.as_nobody && ::geteuid() == 0) {
    user = nobody;
    // The copies keep their file names, so the two paths set below are right as long as the
    // programs are called bbsquote and bbsquote-tool. The directory's mode is then opened to let
    // the other user reach them.
    for (const char* program : {BBSQUOTE_BINARY, BBSQUOTE_TOOL}) {
      fs::copy_file(program, parent.path() / fs::path(program).filename());
    }
    ::chmod(parent.path().c_str(), 0755);
    generator = {(parent / "bbsquote").string()};
    tool = {(parent / "bbsquote-tool").string(), "check"};
  }
  c.make(scratch);
  // copy_symlinks copies a link as a link. Without it the copy would follow links, turning them
  // into plain files and failing on those that lead nowhere.
  fs::copy(scratch.path(), dir, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // The board directory already exists when the copy starts, so its mode is carried over by hand.
  // The cases that set 02775 or 0555 on the board itself depend on this.
  fs::permissions(dir, fs::status(scratch.path()).permissions());
  // Links were made to the scratch board's files; the copy's must point into its own.
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_symlink()) continue;
    // Just the last part of the target is kept, so a link to real.ans in the scratch directory
    // becomes one to real.ans in the board. A target must therefore lie directly in the board
    // directory.
    const fs::path to = dir / fs::read_symlink(entry.path()).filename();
    fs::remove(entry.path());
    fs::create_symlink(to, entry.path());
  }
  if (user) {  // the board is the other user's, read-only parts and all
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      // lchown changes the link itself; chown would follow it and fail on a link to nothing.
      ASSERT_EQ(::lchown(entry.path().c_str(), user->first, user->second), 0);
    }
    ASSERT_EQ(::chown(dir.c_str(), user->first, user->second), 0);
  }
  const auto before = snapshot(dir);
  // Check goes first, on the untouched board, because the run that follows may change it. Both
  // snapshots of this part must equal the first one.
  Launch check = testing::launch_in(dir, tool);
  check.user = user;
  const Outcome checked = testing::run_process(check);
  // 0 and 1 are check's two answers. Any other status means that it gave none, and the comparisons
  // below would then be meaningless.
  ASSERT_TRUE(checked.exit_status == 0 || checked.exit_status == 1) << checked.err;
  EXPECT_EQ(snapshot(dir), before) << "check changed the board";

  if (user) {  // root's check for that user says what that user's own check says
    // Root starts this one itself, so the program is used where it was built. Its report must be
    // the other user's report with one note in front.
    const Outcome for_user =
        testing::run_process(testing::launch_in(dir, {BBSQUOTE_TOOL, "check", "--user", "nobody"}));
    EXPECT_EQ(for_user.exit_status, checked.exit_status) << for_user.err;
    EXPECT_EQ(for_user.out, "note  checked as the user nobody\n" + checked.out);
    EXPECT_EQ(snapshot(dir), before) << "check --user changed the board";
  }

  Launch run = testing::launch_in(dir, generator);
  run.user = user;
  // The run gets a terminal for its keyboard while its standard output stays off it, so that the
  // screen text can be read from the outcome.
  run.terminal = true;
  run.stdout_to_terminal = false;
  run.keyboard = testing::key_when_logged(dir / "error.dat");
  const Outcome ran = testing::run_process(run);
  // A run that writes no bulletin also exits with 0, so the status cannot tell success from
  // failure. The files it left have to.
  ASSERT_EQ(ran.exit_status, 0);
  const auto after = snapshot(dir);
  // Existence is not enough, as some boards start with a file or a link at that name. The opening
  // clear code shows that the run wrote it.
  const bool wrote = after.contains(c.bulletin) && after.at(c.bulletin).starts_with("@CLS@");
  // For a link the snapshot holds "link to" and the target, which is no log text, so a linked
  // error.dat counts as an empty log.
  const std::string log = after.contains("error.dat") && !fs::is_symlink(dir / "error.dat")
                              ? after.at("error.dat")
                              : "";
  EXPECT_EQ(checked.exit_status == 0, wrote) << checked.out;
  // Only the bulletin and the log's new line change; no board file ever holds a bulletin.
  for (const char* name : {"Quote.ctl", "Quote.dat", "error.dat", "bbsquote-tool.lock",
                           ".bbsquote-Ab12Cd", ".bbsquote-tool-x1y2z3"}) {
    SCOPED_TRACE(name);
    // A name may be missing from the start or gone after the run, as an empty Quote.dat is; there
    // is nothing to compare then.
    if (!before.contains(name) || !after.contains(name)) continue;
    EXPECT_FALSE(after.at(name).starts_with("@CLS@"));
    if (std::string_view(name) != "error.dat") {
      EXPECT_EQ(after.at(name), before.at(name));
    }
  }
  for (const char* name : {"Quote.ctl", "Quote.dat"}) {
    const std::string line = std::string("ERROR Can Not Find ") + name;
    // The comparison goes both ways: check must quote the line when the run shows it and must not
    // when the run doesn't.
    EXPECT_EQ(checked.out.find(line) != std::string::npos,
              ran.out.find(line + "\r\n") != std::string::npos)
        << checked.out << ran.out;
  }
  EXPECT_EQ(checked.out.find("one-line diagnostic") != std::string::npos, !ran.err.empty())
      << checked.out << ran.err;
  if (!log.empty()) {
    // Where error.dat is a regular file it starts out missing or empty on these boards, so the
    // text up to the first CR is the line this run added. Check must have quoted it in full.
    EXPECT_NE(checked.out.find(log.substr(0, log.find('\r'))), std::string::npos) << checked.out;
  }
  ::chmod(dir.c_str(), 0755);
}

// Each case a test of its own, so that a run says which it skipped.
INSTANTIATE_TEST_SUITE_P(Boards, CheckAgreesWithRun, ::testing::ValuesIn(boards()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return testing::case_name(param.index, param.param.what);
                         });

// On a working board, check's warning about error.dat names the diagnostic a run that fails on
// that board ends in.
TEST(CheckAgreesWithTheFailurePath, NamesTheDiagnosticAFailedRunEndsIn) {
  struct LogCase {
    const char* what;
    std::function<void(const TempDir&)> make;
  };
  // None of these can take a log line as a plain file would: opening a FIFO to write can block
  // until somebody reads, a second name means that other is changed as well, and a link may lead
  // anywhere. The board itself works, so check still exits with 0 and merely warns.
  const LogCase cases[] = {
      {"a directory as error.dat", [](const TempDir& d) { fs::create_directory(d / "error.dat"); }},
      {"a FIFO as error.dat",
       [](const TempDir& d) { ASSERT_EQ(::mkfifo((d / "error.dat").c_str(), 0644), 0); }},
      {"error.dat with a second name",
       [](const TempDir& d) {
         write_file(d / "other", "");
         fs::create_hard_link(d / "other", d / "error.dat");
       }},
      {"error.dat a link to nothing",
       [](const TempDir& d) { fs::create_symlink(d / "nowhere", d / "error.dat"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    board(dir);
    c.make(dir);
    const Outcome checked =
        testing::run_process(testing::launch_in(dir.path(), {BBSQUOTE_TOOL, "check"}));
    ASSERT_EQ(checked.exit_status, 0) << checked.out;
    const std::string ending = ": a failed run would not write it and end in a diagnostic\n";
    const std::size_t end = checked.out.find(ending);
    ASSERT_NE(end, std::string::npos) << checked.out;
    // Cuts the diagnostic out of the report. The search runs backwards from the fixed ending to
    // the nearest "warn  ", whose 6 characters are skipped: "warn  X: a failed run would ..."
    // gives "X", and the run must then end with "bbsquote: X".
    const std::size_t start = checked.out.rfind("warn  ", end) + 6;
    const std::string said = checked.out.substr(start, end - start);

    // Removed after check has run, so the warning was given for a working board and the run now
    // has a failure to log.
    fs::remove(dir / "Quote.dat");  // every run fails now
    Launch run = testing::launch_in(dir.path(), {BBSQUOTE_BINARY});
    run.terminal = true;
    run.stdout_to_terminal = false;
    const Outcome ran = testing::run_process(run);
    EXPECT_EQ(ran.err, "bbsquote: " + said + "\n") << checked.out;
  }
}

}  // namespace
}  // namespace bbsquote
