/*
 * Runs run_edit against a pool held in memory and a scripted editor. The pool is written out as
 * text to a private file, the editor changes it, and the result is read back and checked before it
 * replaces the pool. A problem in the text leads to a question, and the pool stays as it was
 * unless the edited text is accepted. The private file is gone afterwards, except when writing the
 * pool fails: then it is kept so that the edits survive.
 */
#include "edit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>

#include "failure.h"
#include "quote_pool.h"
#include "testing/board.h"
#include "testing/tool_fakes.h"

namespace bbsquote::tool {
namespace {

using testing::failure_of;

using testing::MemoryBoard;
using testing::quote_records;

// An editor over files in memory: each edit applies the next of `edits` to the text.
class FakeEditor final : public Editor {
 public:
  std::map<std::string, std::string> files;
  std::deque<std::function<void(std::string&)>> edits;
  // Replies for ask, taken in order; an empty queue gives nullopt, which stands for the end of the
  // input.
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> asked;

  std::string make_private_file(std::string_view text) override {
    files[kPath] = std::string(text);
    return kPath;
  }
  std::optional<std::string> edit(const std::string& path) override {
    // With no edit queued the editor reports failure. An edit that throws stays in the queue,
    // because pop_front comes after the call.
    if (edits.empty()) return "status 1";
    edits.front()(files.at(path));
    edits.pop_front();
    return std::nullopt;
  }
  std::string command() const override { return "fake"; }
  std::optional<std::string> ask(const std::string& message, const std::string&) override {
    asked.push_back(message);
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void remove(const std::string& path) override { files.erase(path); }

  std::optional<ReadChunk> open_edited(const std::string& path) override {
    if (!files.contains(path)) return std::nullopt;
    // The offset is shared, so copies of the returned function go on from the same place. A
    // 10-byte text read through a 4-byte span gives 4, 4, 2 and then 0 at the end. The function
    // captures this object, which must outlive it.
    auto at = std::make_shared<std::size_t>(0);
    return [this, path, at](std::span<char> out) {
      const std::string& text = files.at(path);
      const std::size_t n = std::min(out.size(), text.size() - *at);
      std::memcpy(out.data(), text.data() + *at, n);
      *at += n;
      return n;
    };
  }

  static constexpr const char* kPath = "tmp/edit.txt";
};

class RunEdit : public ::testing::Test {
 protected:
  MemoryBoard board;
  FakeEditor editor;
};

TEST_F(RunEdit, NoPoolYetStartsFromNothing) {
  editor.edits.push_back([](std::string& text) {
    EXPECT_EQ(text, "");
    text = "the first\n";
  });
  const EditResult result = run_edit(board.context, editor, TextFormat::lines);
  EXPECT_EQ(result.end, EditResult::End::replaced);
  EXPECT_EQ(result.replaced.replaced, 0u);
  EXPECT_EQ(board.files.files["Quote.dat"], quote_records({"the first"}));
  EXPECT_TRUE(editor.files.empty());
}

TEST_F(RunEdit, AnEditorThatFailsOrCannotStartLeavesNoFileBehind) {
  board.files.files["Quote.dat"] = quote_records({"old"});
  EXPECT_EQ(failure_of([&] { run_edit(board.context, editor, TextFormat::lines); }),
            "the editor (fake) ended with status 1; nothing was changed");
  EXPECT_TRUE(editor.files.empty());
  editor.edits.push_back([](std::string&) { throw Failure("fake: No such file or directory"); });
  EXPECT_EQ(failure_of([&] { run_edit(board.context, editor, TextFormat::lines); }),
            "fake: No such file or directory");
  EXPECT_TRUE(editor.files.empty());
  EXPECT_EQ(board.files.files["Quote.dat"], quote_records({"old"}));
}

TEST_F(RunEdit, AWriteThatFailsKeepsTheEditedText) {
  board.files.files["Quote.dat"] = quote_records({"old"});
  board.files.refuse_write.insert("Quote.dat");
  // The added line is valid, so the failure comes from the refused write alone.
  editor.edits.push_back([](std::string& text) { text += "new\n"; });
  EXPECT_EQ(failure_of([&] { run_edit(board.context, editor, TextFormat::lines); }),
            "Quote.dat: No space left on device; the edited text is kept in tmp/edit.txt");
  EXPECT_EQ(editor.files.at(FakeEditor::kPath), "old\nnew\n");
  EXPECT_EQ(board.files.files["Quote.dat"], quote_records({"old"}));
}

TEST_F(RunEdit, APoolThatIsNotWholeRecordsIsRefusedBeforeTheEditorRuns) {
  // One full record of 64 bytes and 36 bytes left over.
  board.files.files["Quote.dat"] = std::string(100, 'x');
  EXPECT_EQ(failure_of([&] { run_edit(board.context, editor, TextFormat::lines); }),
            "Quote.dat: 100 bytes is not a whole number of 64-byte records (see bbsquote-tool "
            "check)");
  EXPECT_TRUE(editor.files.empty());
}

TEST_F(RunEdit, EachAnswerButEditAgainAsksAgainUntilTheInputEnds) {
  board.files.files["Quote.dat"] = quote_records({"old"});
  editor.edits.push_back([](std::string& text) { text += std::string(65, 'x') + "\n"; });
  // Three answers that do not ask for another edit, then an empty queue: four questions in all,
  // and the missing fourth answer discards the text.
  editor.answers = {"", "yes", "x"};
  EXPECT_EQ(run_edit(board.context, editor, TextFormat::lines).end, EditResult::End::discarded);
  ASSERT_EQ(editor.asked.size(), 4u);
  EXPECT_EQ(editor.asked[0],
            "tmp/edit.txt:2: quote is 65 bytes long; the limit is 64\n"
            "1 problem in the edited text; the pool is as it was");
  EXPECT_EQ(board.files.files["Quote.dat"], quote_records({"old"}));
  EXPECT_TRUE(editor.files.empty());
}

}  // namespace
}  // namespace bbsquote::tool
