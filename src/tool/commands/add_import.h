// Quotes added to Quote.dat: from the command line (add) or from files (import).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "phrasing.h"
#include "quote_import.h"
#include "quote_text.h"

namespace bbsquote::tool {

struct AddRequest {
  bool skip_long = false;   ///< leave out a quote longer than a record, and say so
  bool dry_run = false;     ///< check everything, write nothing
  bool list_all = false;    ///< name every problem and every quote left out, not a summary
  bool unique = false;      ///< leave out quotes already in the pool, and repeats
  bool skip_bad = false;    ///< leave out, and name, every quote that cannot be stored
  bool from_files = false;  ///< the quotes came from files, which --from can say the code of
  bool replace = false;     ///< the quotes become the whole pool; none, or too many, is refused
  /// With `replace`: write only while Quote.dat still holds these bytes ("" for no file), so
  /// that a change made meanwhile by another writer is not lost.
  std::optional<std::string> unless_changed_from = std::nullopt;
};

struct AddResult {
  std::size_t added = 0;  ///< or, in a dry run, would be added
  /// The quotes left out as too long, and the text problems that left quotes out, each where
  /// it stands.
  std::vector<std::string> skipped;
  bool no_control_file = false;  ///< the directory holds no Quote.ctl: no board yet
  std::size_t left_out = 0;      ///< with `unique`: the quotes already there or repeated
  std::size_t too_long = 0;      ///< the quotes left out as too long
  std::map<BoardText::Problem, std::size_t> bad;  ///< the quotes left out by text problem
  std::size_t replaced = 0;                       ///< with `replace`: the quotes the pool held
  bool changed_meanwhile = false;  ///< with `unless_changed_from`: nothing written, as it was
};

/// Appends the gathered quotes to Quote.dat in one rewrite, or with `replace` makes them the
/// whole pool. Any problem, or a quote longer than a record unless `skip_long` or `skip_bad`,
/// refuses the lot: a Failure lists them and says that nothing was written. The gathered records
/// are handed over, to become the pool without a copy.
AddResult run_add(Context& context, Gathered gathered, const AddRequest& values);

/// What a run_add() with `replace` did: "the pool of 3 quotes with 2 quotes".
std::string replacement(const AddResult& result);

/// Declares add and import.
void setup_add_import(CLI::App& app, Action& chosen);

}  // namespace bbsquote::tool
