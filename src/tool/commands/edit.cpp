/*
 * Takes the pool through the user's editor and back. run_edit writes the records out as text in a
 * private file, then loops over editing, reading back and checking until the text has no problems
 * or the user discards it. The bytes read at the start are kept to the end: they tell an unchanged
 * edit from a real one, and go with the write to show whether the pool changed on disk meanwhile.
 * Each way out either removes the private file or names it in the failure, and edit_command turns
 * the result into a message and an exit status.
 */
#include "edit.h"

#include <map>
#include <sstream>

#include "board_files.h"
#include "board_reads.h"
#include "command_line.h"
#include "dos_path.h"
#include "export.h"
#include "failure.h"
#include "phrasing.h"
#include "quote_import.h"
#include "quote_pool.h"

namespace bbsquote::tool {
namespace {

// The pool as it stands, no file being an empty pool.
std::string current_pool(FileSystem& files, const std::string& path) {
  if (!files.regular_file_size(path)) return {};
  return whole_records(path, read_whole(files, path, kLongestQuoteFile));
}

// Every problem of the edited text, as import would report it.
std::vector<std::string> problems_of(Gathered& gathered, const std::string& name) {
  // Only the problems are moved out; the records stay in `gathered`, because run_edit still has to
  // compare and store them.
  std::vector<std::string> problems = std::move(gathered.problems);
  problems.insert(problems.end(), gathered.too_long.begin(), gathered.too_long.end());
  // An empty text is reported only when nothing else is wrong, so a file whose sole quote was too
  // long gets that one complaint.
  if (problems.empty() && gathered.records.empty()) {
    problems.push_back(name + ": no quote; a pool needs one at least");
  }
  return problems;
}

}  // namespace

EditResult run_edit(Context& context, Editor& editor, TextFormat format) {
  const std::string path = find_dos_name(context.files, kQuoteFileName);
  const std::string before = current_pool(context.files, path);
  std::ostringstream text;
  write_pool_text(context.codec, before, format, text, "edit");
  const std::string file = editor.make_private_file(text.str());
  // Ends the message of those failures that leave the file in place, so the user can find the work
  // again.
  const auto kept = [&file] { return "; the edited text is kept in " + file; };
  Gathered gathered;
  for (bool again = true; again;) {
    std::optional<std::string> failed;
    try {
      failed = editor.edit(file);
    } catch (const Failure&) {
      editor.remove(file);  // the editor never started: the text is as it was written
      throw;
    }
    if (failed) {
      editor.remove(file);
      throw Failure("the editor (" + editor.command() + ") ended with " + *failed +
                    "; nothing was changed");
    }
    // Gathering adds to what is there, so without this reset a second round would mix its quotes
    // with those of the first.
    gathered = {};
    std::optional<ReadChunk> edited;
    try {
      edited = editor.open_edited(file);
    } catch (const Failure&) {
      editor.remove(file);  // what is there is not the text that was edited
      throw;
    }
    if (!edited) {
      editor.remove(file);
      throw Failure("the editor removed " + file + "; nothing was changed");
    }
    try {
      gather_from_text(*edited, file, context.codec, "", gathered);
    } catch (const Failure& failure) {
      throw Failure(failure.what() + kept());
    }
    const std::vector<std::string> problems = problems_of(gathered, file);
    again = !problems.empty();
    // Repeats the question until the answer starts with e or d after blanks; an empty line asks
    // again, and the end of input counts as discard. Breaking out on e leaves `again` true, which
    // is what sends the outer loop back to the editor.
    while (again) {
      const auto answer =
          editor.ask(listing(context.codec, problems, "") + count_of(problems.size(), "problem") +
                         " in the edited text; the pool is as it was",
                     "(e)dit again, (d)iscard? ");
      const auto at = answer ? answer->find_first_not_of(" \t") : std::string::npos;
      const char first = at == std::string::npos ? '\0' : (*answer)[at];
      if (!answer || first == 'd' || first == 'D') {
        editor.remove(file);
        return {EditResult::End::discarded, {}};
      }
      if (first == 'e' || first == 'E') break;
    }
  }
  if (gathered.records == before) {
    editor.remove(file);
    return {EditResult::End::unchanged, {}};
  }
  AddRequest values;
  values.replace = true;
  // Hands over the bytes the text was made from; changed_meanwhile below reports that the pool no
  // longer matched them.
  values.unless_changed_from = before;
  EditResult result{EditResult::End::replaced, {}};
  try {
    result.replaced = run_add(context, std::move(gathered), values);
  } catch (const Failure& failure) {
    throw Failure(failure.what() + kept());
  }
  if (result.replaced.changed_meanwhile) {
    throw Failure(path +
                  " was changed by another program while the editor ran, so it was not "
                  "written over" +
                  kept());
  }
  editor.remove(file);
  return result;
}

namespace {

ExitStatus edit_command(Context& context, const TextFormat& format) {
  const auto editor = context.make_editor();
  const EditResult result = run_edit(context, *editor, format);
  switch (result.end) {
    case EditResult::End::unchanged:
      context.out << "no change: the pool is as it was\n";
      return ExitStatus::success;
    case EditResult::End::discarded:
      // Thrown rather than returned, so that a discarded edit does not end in success as an
      // unchanged one does.
      throw Failure("the edit was discarded; the pool is as it was");
    case EditResult::End::replaced:
      break;
  }
  context.out << "replaced " << replacement(result.replaced) << '\n';
  return ExitStatus::success;
}

}  // namespace

void setup_edit(CLI::App& app, Action& chosen) {
  auto* edit = app.add_subcommand(
      "edit", "Edit the quotes in $VISUAL or $EDITOR, then check and store them");
  add_format_option(edit, bind_command<TextFormat>(edit, chosen, edit_command));
}

}  // namespace bbsquote::tool
