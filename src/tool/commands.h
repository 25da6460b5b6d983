// What each bbsquote-tool command does to a board's files, apart from parsing its command line.
// Every command acts on the current directory; every error is thrown as Failure.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "board_files.h"
#include "clock.h"
#include "cp437.h"
#include "file_system.h"
#include "quote_import.h"

namespace bbsquote::tool {

struct InitOptions {
  std::string first_name, last_name, location;
  std::string type;    ///< "A" to "E" in either case, or "none"
  std::string output;  ///< the output path as the generator reads it; "0" is the default
  bool force = false;  ///< replace an existing Quote.ctl
};

/// Writes Quote.ctl from `options`, each field checked against its width after conversion.
void init_board(FileSystem& files, BoardFiles& board, const Cp437Codec& codec,
                const InitOptions& options);

/// Prints the control record as a person reads it, with what the generator derives from it.
void show_board(FileSystem& files, const Cp437Codec& codec, std::ostream& out);

/// The most problems listed one by one; the rest are counted.
inline constexpr std::size_t kProblemsShown = 20;

struct AddOptions {
  bool skip_long = false;  ///< leave out a quote longer than a record, and say so
  bool dry_run = false;    ///< check everything, write nothing
};

/// Appends the gathered quotes to Quote.dat in one replace. Any problem, or a quote longer than
/// a record unless `skip_long`, refuses the lot: each is listed on `err` and a Failure says that
/// nothing was written; `codec` shows them printable. Returns how many were (or, in a dry run,
/// would be) added.
std::size_t add_quotes(FileSystem& files, BoardFiles& board, const Cp437Codec& codec,
                       const Gathered& gathered, const AddOptions& options, std::ostream& err);

/// Removes the records with these numbers (from 1); later records move up.
void remove_quotes(FileSystem& files, BoardFiles& board, const std::vector<int>& numbers);

/// Prints each record's number and text.
void list_quotes(FileSystem& files, const Cp437Codec& codec, std::ostream& out);

/// A dry run of the generator against the board; returns true when it would write a bulletin.
bool check_board(FileSystem& files, const Cp437Codec& codec, std::ostream& out);

struct PreviewOptions {
  std::optional<std::string> file;  ///< an existing bulletin; else one composed from the board
  int quote = 0;                    ///< the record to compose with; 0 chooses as a run does
  bool pause = false;               ///< wait at each pause code, as the board would
  std::string png;                  ///< render to this PNG file instead of the terminal; a board
                                    ///< file or an existing file that is no PNG is refused
};

/// The bulletin as a caller sees it, on `out` or as a PNG file. The board's output file and
/// error.dat are not touched. `wait_for_key` is called at each pause code when options.pause.
void preview(FileSystem& files, const Cp437Codec& codec, Clock& clock,
             const PreviewOptions& options, std::ostream& out,
             const std::function<void()>& wait_for_key);

}  // namespace bbsquote::tool
