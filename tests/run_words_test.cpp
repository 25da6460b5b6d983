// The FAIL line of a failed run: what failed, and what to do about it.
#include "run_words.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "failure.h"

namespace bbsquote::tool {
namespace {

// Compares the whole text from failure_words, so the advice and the separator before it are fixed
// to the letter. In most rows the expected text is the cause with advice added after it. The quota
// row differs: the cause is replaced by a sentence that names the directory, TEXT, rather than the
// path TEXT/W.ANS.
TEST(RunWords, EachRefusalEndsWithWhatToDo) {
  struct Case {
    const char* what;
    std::string cause;
    std::string words;
  };
  // Takes the cause from system_failure itself, so that the system's wording of an error, which
  // differs between C libraries, stands on both sides of the comparison and is not spelled out
  // here.
  const auto system = [](const std::string& path, int errnum) {
    return std::string(system_failure(path, errnum).what());
  };
  const std::string not_read = ": it could point anywhere, so it is not read through";
  // The advice has to pick its names out of the cause: "pub/bbs ... (pub)" gives both "rm pub/bbs"
  // and "keep the path out of pub". The array has no fixed size because the EDQUOT row drops out
  // where the platform lacks that error number.
  const Case cases[] = {
      {"a neighbour's link as the pool",
       "Quote.dat is a symbolic link owned by another user (uid 4321)" + not_read,
       "Quote.dat is a symbolic link owned by another user (uid 4321)" + not_read +
           ": rm Quote.dat, and put the file itself there, or a link of your own"},
      {"a link in a directory others can change",
       "pub/bbs is a symbolic link in a directory other users can change (pub): it could point "
       "anywhere, so it is not written through",
       "pub/bbs is a symbolic link in a directory other users can change (pub): it could point "
       "anywhere, so it is not written through: rm pub/bbs, and put the file itself there, or "
       "keep the path out of pub"},
      {"an own link to nothing as the bulletin",
       "TEXT/W.ANS is a symbolic link to no regular file: it is left as it is, and nothing was "
       "written",
       "TEXT/W.ANS is a symbolic link to no regular file: it is left as it is, and nothing was "
       "written: make the file it leads to, or name the file itself in the output path"},
      {"a link where a write takes no link", "Quote.dat: Is a symbolic link",
       "Quote.dat: Is a symbolic link: put the file itself in the link's place"},
      {"a loop of links on the way", system("TEXT/W.ANS", ELOOP),
       system("TEXT/W.ANS", ELOOP) + ": mend the links on its way (ls -l shows where each leads)"},
      {"a file where a directory should be", system("TEXT/W.ANS", ENOTDIR),
       system("TEXT/W.ANS", ENOTDIR) +
           ": a part of the path is a file: make it a directory, or name another path"},
      {"a name too long for the system", system("TEXT/W.ANS", ENAMETOOLONG),
       system("TEXT/W.ANS", ENAMETOOLONG) +
           ": name a shorter path, or a link of your own to its directory"},
#ifdef EDQUOT
      {"a quota used up", system("TEXT/W.ANS", EDQUOT),
       "the user's quota on the file system of TEXT is used up: remove files there or have it "
       "raised; quota shows it"},
#endif
      {"a directory as the pool", "Quote.dat: Is a directory",
       "Quote.dat: Is a directory: put the file itself there (bbsquote-tool add makes it)"},
      {"a FIFO as the settings", "Quote.ctl: Not a regular file",
       "Quote.ctl: Not a regular file: put the file itself there (bbsquote-tool init makes it)"},
  };
  const Cp437Codec codec(false);
  // The last two causes start with these names, and each gets its own command: add for the pool,
  // init for the settings.
  const BoardPaths board{"Quote.ctl", "Quote.dat"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunOutcome outcome;
    // Stays the same even for rows about TEXT/W.ANS or pub/bbs, so the expected paths can come
    // only from the cause.
    outcome.screen = "Quote.dat";
    outcome.cause = c.cause;
    EXPECT_EQ(failure_words({outcome, board}, codec), c.words);
  }
}

}  // namespace
}  // namespace bbsquote::tool
