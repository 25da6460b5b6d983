/*
 * Carries out the board commands: creating and showing the control file, adding, removing and
 * listing quotes, checking a board, and previewing a bulletin on the terminal or as a PNG. Changes
 * to the two board files go through BoardFiles::rewrite, whose callback gets the old content,
 * refuses by throwing Failure, and returns the new content or an empty optional for no change.
 * Input is judged before rewrite is called where it can be, and against the old content inside the
 * callback where it can't. Files are found with find_dos_name, so differing letter case in their
 * names is accepted. The check and the preview only report; the PNG picture is the one file a
 * preview writes.
 */
#include "commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <set>

#include "byte_strings.h"
#include "caller_view.h"
#include "code_sets.h"
#include "control_file.h"
#include "dos_path.h"
#include "failure.h"
#include "failure_screen.h"
#include "process.h"
#include "quote_pool.h"
#include "quote_text.h"
#include "record_file.h"
#include "run_sequence.h"
#ifdef BBSQUOTE_HAVE_PNG
#include "png_render.h"
#endif

namespace bbsquote::tool {
namespace {

// `n` in groups of three digits, as a person reads a size: 2,097,120.
std::string digits_grouped(std::uint64_t n) {
  // A comma goes in wherever the digits still to come are a multiple of three, except at the
  // start. The seven digits of 2097120 get one before index 1 (six left) and index 4 (three left).
  const std::string digits = std::to_string(n);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string read_whole(FileSystem& files, const std::string& path) {
  auto file = files.open(path, OpenMode::read);
  std::string content = read_bytes(*file, 0, static_cast<std::size_t>(file->size()));
  file->close();
  return content;
}

// Quote.dat's records as stored; a file that is not whole records is refused, as rewriting it
// would move every byte after the break.
std::string whole_records(const std::string& path, const std::optional<std::string>& old) {
  // No file counts as an empty pool, so the first add can create one, while a removal then finds
  // no valid number.
  if (!old) return {};
  // 130 bytes, for example, is two records and 2 bytes over. Appending there would start the next
  // quote 2 bytes into a record and shift each quote after it.
  if (old->size() % kQuoteRecordSize != 0) {
    throw Failure(path + ": " + std::to_string(old->size()) +
                  " bytes is not a whole number of 64-byte records (see bbsquote-tool check)");
  }
  return *old;
}

// Longer, a file is refused unread: it is no pool, or a partial last record tells it so.
constexpr std::uint64_t kLongestPool = kMaxPoolSize * kQuoteRecordSize + kQuoteRecordSize - 1;
constexpr std::uint64_t kLongestControlFile = 1 << 20;

// Lists `lines` on `err`, a screenful at most, the rest as a count.
void list_lines(const Cp437Codec& codec, const std::vector<std::string>& lines,
                const std::string& prefix, std::ostream& err) {
  for (std::size_t i = 0; i < lines.size() && i < kProblemsShown; ++i) {
    err << "bbsquote-tool: " << prefix << codec.printable(lines[i]) << '\n';
  }
  // The test is strict, so a list of exactly kProblemsShown lines ends without "and 0 more".
  if (lines.size() > kProblemsShown) {
    err << "bbsquote-tool: ... and " << lines.size() - kProblemsShown << " more\n";
  }
}

// The plural is made by adding "s", so pass only nouns that form it that way: 1 gives "1 problem",
// 0 gives "0 problems".
std::string count_of(std::size_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string describe_codes(char type) {
  const CodeSet codes = select_codes(type);
  if (codes.clear.empty()) return "none: no clear or pause codes";
  // A form feed can't be seen when printed, so this set is described in words. The pause is
  // spelled out here and not taken from `codes`, so a change to that set's pause has to be
  // repeated in this text.
  if (codes.clear == "\x0C") return "clear: form feed (0x0C), pause: Ctrl-A (0x01)";
  return "clear: " + std::string(codes.clear) + ", pause: " + std::string(codes.pause);
}

// Trailing padding is trimmed while the field is still in code page 437, then the rest is
// converted for display. The quotation marks make leading blanks and an empty field visible.
std::string quoted(const Cp437Codec& codec, std::string_view field) {
  std::string text = "\"";  // built in steps: g++ 12 warns falsely on "..." + string
  text += codec.from_cp437(trim_trailing_blanks(field));
  text += '"';
  return text;
}

// Lines in a file read a piece at a time: a log may be large.
std::size_t count_lines(FileSystem& files, const std::string& path) {
  auto file = files.open(path, OpenMode::read);
  std::string chunk(1 << 16, '\0');
  std::size_t lines = 0;
  for (std::uint64_t offset = 0;;) {
    // A read may fill only part of `chunk`, leaving bytes of the previous piece behind it, so just
    // the first `n` bytes are counted. Newlines are what is counted: text after the last one adds
    // no line.
    const std::size_t n = file->read_at(offset, chunk);
    if (n == 0) break;
    lines += static_cast<std::size_t>(
        std::count(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n), '\n'));
    offset += n;
  }
  file->close();
  return lines;
}

// "out/today/b.txt" gives "out/today", "/b.txt" gives "/", and a bare "b.txt" gives ".", so the
// result can always be handed to stat and access.
std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

#ifdef BBSQUOTE_HAVE_PNG
// A PNG may take the place of nothing but an older PNG: never one of the board's files (in any
// letter case, by any path), nor a file of anything else.
void check_png_target(FileSystem& files, const std::string& png) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // weakly_canonical leaves a relative path that names nothing relative.
  const auto canonical = [&](const std::string& path) {
    return fs::weakly_canonical(fs::absolute(path, ignored), ignored);
  };
  // Both sides of the later comparison are made canonical, so a link, a ".." or an absolute path
  // to a board file is recognised as that file.
  const fs::path target = canonical(png);
  std::vector<std::pair<std::string, std::string>> board;  // what it is, its host path
  for (const auto name : {kControlFileName, kQuoteFileName, kErrorLogName}) {
    board.emplace_back(std::string(name), find_dos_name(files, name));
  }
  try {
    // board[0] is the control file because kControlFileName comes first in the list above; keep
    // that order. If it can't be read, or its output path is refused, only the three fixed names
    // are protected.
    const std::string output = effective_output_path(read_control_file(files, board[0].second));
    board.emplace_back("bulletin", host_path(files, output));
  } catch (const Failure&) {
    // No bulletin to keep apart from.
  }
  // Path comparison alone would miss a board file that doesn't exist yet, or another letter case
  // of its name. Inside the board's directory the bare names are therefore compared too.
  // "bulletin" is left out of that test because it is a label here, not a file name.
  const bool in_board = target.parent_path() == canonical(".");
  for (const auto& [what, path] : board) {
    if (target == canonical(path) ||
        (in_board && what != "bulletin" &&
         equal_ignoring_ascii_case(target.filename().string(), what))) {
      throw Failure(png + " is the board's " + what + "; a PNG is not written over it");
    }
  }
  if (!files.exists(png)) return;
  auto file = files.open(png, OpenMode::read);
  const std::string start = read_bytes(*file, 0, 8);
  file->close();
  // The eight bytes are the signature that starts every PNG. An existing empty file has no content
  // to lose and may be replaced.
  if (!start.empty() && start != "\x89PNG\r\n\x1A\n") {
    throw Failure(png + " exists and is not a PNG picture; it is not written over");
  }
}
#endif

// Where the first control byte of `text` stands, as "\x0A at byte 6".
std::optional<std::string> control_byte(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast matters: where char is signed, bytes from 0x80 up would be negative and pass for
    // control bytes, though in code page 437 they are printable characters.
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) {
      char label[48];
      // Positions are counted from 1 for the reader, so index 5 is reported as byte 6.
      std::snprintf(label, sizeof label, "\\x%02X at byte %zu", b, i + 1);
      return label;
    }
  }
  return std::nullopt;
}

// A control byte in a field or quote (a file made by hand, or with --raw) moves the rest of the
// bulletin about; each is a warning.
void warn_of_controls(FileSystem& files, const std::string& quote_path,
                      const ControlRecord& control, std::ostream& out) {
  const std::pair<const char*, std::string_view> fields[] = {{"first name", control.first_name},
                                                             {"last name", control.last_name},
                                                             {"location", control.location},
                                                             {"output path", control.output_path}};
  for (const auto& [name, value] : fields) {
    if (const auto where = control_byte(trim_trailing_blanks(value))) {
      out << "warn  the " << name << " holds a control byte (" << *where << ")\n";
    }
  }
  auto file = files.open(quote_path, OpenMode::read);
  // The whole pool is held in memory; check_board calls this only after pool_size_for_length has
  // accepted the file's length.
  const std::string pool = read_bytes(*file, 0, static_cast<std::size_t>(file->size()));
  file->close();
  std::size_t found = 0;
  // Only complete records are looked at: in a file of 130 bytes, records 1 and 2 are tested and
  // the last 2 bytes are not.
  for (std::size_t n = 0; (n + 1) * kQuoteRecordSize <= pool.size(); ++n) {
    const auto where = control_byte(trim_trailing_blanks(
        std::string_view(pool).substr(n * kQuoteRecordSize, kQuoteRecordSize)));
    // `found` goes up for each record with a control byte, even once the display limit is reached,
    // because the closing line needs the full number. Keep `where` first in the condition, or
    // clean records would be counted.
    if (where && ++found <= kProblemsShown) {
      out << "warn  quote " << n + 1 << " holds a control byte (" << *where << ")\n";
    }
  }
  if (found > kProblemsShown) {
    out << "warn  ... and " << found - kProblemsShown << " more quotes with control bytes\n";
  }
}

}  // namespace

// The whole record is built and encoded before the control file is touched, so a bad option is
// reported whether or not a file is already there.
void init_board(FileSystem& files, BoardFiles& board, const Cp437Codec& codec,
                const InitOptions& options) {
  ControlRecord record;
  record.first_name = codec.to_cp437(options.first_name, "--first");
  record.last_name = codec.to_cp437(options.last_name, "--last");
  record.location = codec.to_cp437(options.location, "--location");
  record.output_path = codec.to_cp437(options.output, "--output");
  if (equal_ignoring_ascii_case(options.type, "none")) {
    record.bbs_type = ' ';
  } else if (options.type.size() == 1 && ascii_upper(options.type[0]) >= 'A' &&
             ascii_upper(options.type[0]) <= 'E') {
    // The letter is stored as typed; upper case is used only for the range test, so "c" stays "c"
    // in the record.
    record.bbs_type = options.type[0];
  } else {
    throw Failure("--type must be one of A, B, C, D, E or none, not \"" + options.type + "\"");
  }
  record.spare_count = 0;
  std::string encoded;
  try {
    encoded = encode_control_record(record);
  } catch (const Failure& failure) {
    // Name the option the way the user wrote it.
    std::string message = failure.what();
    // A message starting with "location" becomes "--location (location ...)". Once rewritten it
    // starts with "--", so no later pair can match it again. This relies on encode_control_record
    // starting its messages with these field names.
    for (const auto& [field, option] : {std::pair{"first name", "--first"},
                                        {"last name", "--last"},
                                        {"location", "--location"},
                                        {"output path", "--output"}}) {
      if (message.starts_with(field)) message = std::string(option) + " (" + message + ")";
    }
    throw Failure(message);
  }
  const std::string path = find_dos_name(files, kControlFileName);
  board.rewrite(path, kLongestControlFile, [&](const std::optional<std::string>& old) {
    // Whether a file exists is decided from the content rewrite hands over, not by a separate look
    // beforehand, so the decision and the replacement belong to the same operation.
    if (old && !options.force) throw Failure(path + " already exists (use --force to replace it)");
    return std::optional<std::string>(encoded);
  });
}

void show_board(FileSystem& files, const Cp437Codec& codec, std::ostream& out) {
  const ControlRecord r = read_control_file(files, find_dos_name(files, kControlFileName));
  // The type is a single char with no terminator after it, hence the view with an explicit length
  // of 1.
  const std::string type = codec.from_cp437(std::string_view(&r.bbs_type, 1));
  const std::string output = effective_output_path(r);
  out << "First name:    " << quoted(codec, r.first_name) << '\n'
      << "Last name:     " << quoted(codec, r.last_name) << '\n'
      << "Location:      " << quoted(codec, r.location) << '\n'
      << "BBS type:      \"" << type << "\" (" << describe_codes(r.bbs_type) << ")\n"
      << "Output path:   " << quoted(codec, r.output_path) << '\n'
      << "Spare count:   " << r.spare_count << '\n'
      << "Display name:  \"" << codec.from_cp437(trim_trailing_blanks(display_name(r))) << "\"\n"
      << "Bulletin:      " << codec.from_cp437(output);
  // A refused output path is part of what the user wants to see, so it is printed in place of the
  // host path and the command still succeeds.
  try {
    out << " -> " << codec.from_cp437(host_path(files, output)) << '\n';
  } catch (const Failure& failure) {
    out << " (refused: " << codec.from_cp437(failure.what()) << ")\n";
  }
}

// Adds all the gathered quotes or none: one problem stops the import before Quote.dat is opened.
// Long quotes count as problems unless skip_long is set, in which case they are listed and left
// out. The result is the number of records encoded, which in a dry run is the number that would
// have been added.
std::size_t add_quotes(FileSystem& files, BoardFiles& board, const Cp437Codec& codec,
                       const Gathered& gathered, const AddOptions& options, std::ostream& err) {
  std::vector<std::string> problems = gathered.problems, skipped;
  std::string pool;
  std::size_t too_long = 0;
  for (const auto& q : gathered.quotes) {
    // A quote of exactly kQuoteRecordSize bytes still fits; one byte more is too long.
    if (q.length <= kQuoteRecordSize) {
      pool += encode_quote_record(q.text);
      continue;
    }
    (options.skip_long ? skipped : problems)
        .push_back(q.where + ": quote is " + std::to_string(q.length) +
                   " bytes long; the limit is " + std::to_string(kQuoteRecordSize));
    ++too_long;
  }
  if (!problems.empty()) {
    list_lines(codec, problems, "", err);
    std::string message = "nothing was written: " + count_of(problems.size(), "problem");
    // Each hint names an option that would get past a kind of problem actually met, so the user
    // isn't offered options that wouldn't help.
    if (gathered.kinds.contains(BoardText::Problem::not_encoded)) {
      message += "; a file already in code page 437 imports with --from CP437";
    }
    if (gathered.kinds.contains(BoardText::Problem::control)) {
      message += "; --raw stores control bytes as they are";
    }
    if (too_long > 0 && !options.skip_long) message += "; --skip-long leaves out long quotes";
    throw Failure(message);
  }
  list_lines(codec, skipped, "skipped ", err);
  const std::size_t added = pool.size() / kQuoteRecordSize;
  const std::string path = find_dos_name(files, kQuoteFileName);
  board.rewrite(path, kLongestPool, [&](const std::optional<std::string>& old) {
    std::string records = whole_records(path, old);
    // The limit applies to old and new quotes together, so it can be tested only here, where the
    // old content is known.
    const std::size_t total = (records.size() + pool.size()) / kQuoteRecordSize;
    if (total > static_cast<std::size_t>(kMaxPoolSize)) {
      throw Failure(path + " would hold " + std::to_string(total) + " quotes; the limit is " +
                    std::to_string(kMaxPoolSize) + " (nothing was written)");
    }
    // This comes after the checks on purpose: a dry run fails for a broken or overfull pool just
    // as a real one would. The empty optional means that nothing is to be written.
    if (options.dry_run || added == 0) return std::optional<std::string>();
    return std::optional<std::string>(records + pool);
  });
  return added;
}

void remove_quotes(FileSystem& files, BoardFiles& board, const std::vector<int>& numbers) {
  const std::string path = find_dos_name(files, kQuoteFileName);
  board.rewrite(path, kLongestPool, [&](const std::optional<std::string>& old) {
    const std::string pool = whole_records(path, old);
    const auto records = static_cast<int>(pool.size() / kQuoteRecordSize);
    // The set drops repeated numbers, so asking for 3, 3 and 1 removes two quotes. All numbers
    // refer to the pool as it was before the command.
    const std::set<int> doomed(numbers.begin(), numbers.end());
    // Each number is checked before any record is dropped, so one wrong number refuses the whole
    // request.
    for (const int n : doomed) {
      if (n < 1 || n > records) {
        throw Failure("no quote " + std::to_string(n) + " in " + path + " (it holds " +
                      std::to_string(records) + ")");
      }
    }
    std::string kept;
    // Records are copied in order and close up: removing 1 and 3 from a pool of four leaves the
    // old 2 and 4 as the new 1 and 2.
    for (int n = 1; n <= records; ++n) {
      if (!doomed.contains(n)) {
        kept += pool.substr(static_cast<std::size_t>(n - 1) * kQuoteRecordSize, kQuoteRecordSize);
      }
    }
    // Removing every quote returns an empty string, which is new content, and not the empty
    // optional that stands for no change.
    return std::optional<std::string>(kept);
  });
}

void list_quotes(FileSystem& files, const Cp437Codec& codec, std::ostream& out) {
  const std::string path = find_dos_name(files, kQuoteFileName);
  const auto size = files.regular_file_size(path);
  if (!size) throw Failure(path + ": No such file or directory");
  // The count comes from the same length rule as in check_board, so both agree on how many quotes
  // a file with a partial last record has.
  const int pool = pool_size_for_length(*size);
  // Numbers are right-aligned to the width of the largest: a pool of 120 uses three columns.
  const int width = static_cast<int>(std::to_string(std::max(pool, 1)).size());
  for (int n = 1; n <= pool; ++n) {
    const std::string record = read_quote(files, path, n);
    out << std::setw(width) << n << "  " << codec.from_cp437(trim_trailing_blanks(record)) << '\n';
  }
}

// Goes through a run's needs in order: control file, quote file, output path, its directory, then
// the error log. The first failure prints FAIL with what the user would see and ends the check
// with false. Lines marked warn or note never change the result, so a board with warnings still
// returns true.
bool check_board(FileSystem& files, const Cp437Codec& codec, std::ostream& out) {
  std::string screen_name;  // what the failure screen would name, if the run gets that far
  auto fail = [&](const std::string& cause) {
    out << "FAIL  " << cause << '\n';
    // `screen_name` selects the outcome described: empty means a diagnostic, a name means the
    // failure screen for that file. It has to be set or cleared before each step that can fail.
    if (screen_name.empty()) {
      out << "bbsquote would stop with a one-line diagnostic and write no bulletin.\n";
    } else {
      out << "bbsquote would show \"" << failure_message(screen_name)
          << "\", log it in error.dat and write no bulletin.\n";
    }
    return false;
  };

  std::uint64_t sizes[2] = {};
  const std::string names[2] = {find_dos_name(files, kControlFileName),
                                find_dos_name(files, kQuoteFileName)};
  for (const auto name : {kControlFileName, kQuoteFileName, kErrorLogName}) {
    const auto spellings = dos_name_spellings(files, name);
    // Several spellings matter only if the one taken isn't the exact name; with a single spelling
    // there is nothing to choose between.
    if (spellings.size() < 2 || spellings.front() == name) continue;
    out << "warn  " << spellings.size() << " spellings of " << name << ":";
    for (const auto& spelling : spellings) out << ' ' << codec.from_cp437(spelling);
    out << "; bbsquote takes " << codec.from_cp437(spellings.front())
        << ", the first in byte order\n";
  }
  for (int i = 0; i < 2; ++i) {
    screen_name = i == 0 ? kControlFileName : kQuoteFileName;
    std::optional<std::uint64_t> size;
    try {
      size = files.regular_file_size(names[i]);
    } catch (const Failure& failure) {
      // A file whose size can't be had because of a Failure ends the run in a diagnostic, unlike
      // one that is missing or empty, which reaches the failure screen.
      screen_name.clear();
      return fail(failure.what());
    }
    if (!size) return fail(names[i] + " is missing");
    if (*size == 0) return fail(names[i] + " is empty (the generator would delete it)");
    sizes[i] = *size;
    out << "ok    " << names[i] << ": " << *size << " bytes\n";
  }

  ControlRecord control;
  screen_name.clear();
  try {
    control = read_control_file(files, names[0]);
  } catch (const Failure& failure) {
    return fail(failure.what());
  }
  if (sizes[0] < kControlRecordSize) {
    out << "note  " << names[0] << " is shorter than a record (" << kControlRecordSize
        << " bytes): the rest reads as 0x00\n";
  } else if (sizes[0] > kControlRecordSize) {
    out << "note  only the first " << kControlRecordSize << " bytes of " << names[0]
        << " are read\n";
  }

  // This name stays set to the end, so the output path and directory failures below are also
  // described as the failure screen for the quote file.
  screen_name = kQuoteFileName;
  int pool = 0;
  try {
    pool = pool_size_for_length(sizes[1]);
  } catch (const Failure&) {
    return fail(names[1] + " holds more than " + std::to_string(kMaxPoolSize) +
                " quotes (it must be shorter than " + digits_grouped(kQuoteFileSizeLimit) +
                " bytes)");
  }
  out << "ok    pool of " << pool << " quote" << (pool == 1 ? "" : "s") << '\n';
  warn_of_controls(files, names[1], control, out);
  const std::uint64_t rest = sizes[1] % kQuoteRecordSize;
  if (rest != 0) {
    out << "note  " << names[1] << " ends in a partial record of " << rest << " bytes: ";
    // Whether a partial record is shown depends on the pool size. With 178 bytes, 50 are left
    // over: a pool of 3 needs 192, so quote 3 is those 50 bytes and 14 zeros; a pool of 2 needs
    // only 128, so they are never reached. A pool of 0 still shows record 1.
    if (pool == 0) {
      out << "every run shows record 1, the file's " << sizes[1] << " bytes and "
          << kQuoteRecordSize - rest << " bytes 0x00\n";
    } else if (static_cast<std::uint64_t>(pool) * kQuoteRecordSize > sizes[1]) {
      out << "quote " << pool << " is those bytes and " << kQuoteRecordSize - rest
          << " bytes 0x00\n";
    } else {
      out << "those bytes are never shown\n";
    }
  }

  const std::string output = effective_output_path(control);
  std::string host;
  try {
    host = host_path(files, output);
  } catch (const Failure& failure) {
    return fail("output path refused: " + codec.from_cp437(failure.what()));
  }
  const std::string shown = codec.from_cp437(host);
  struct stat st {};
  // Links are tested first because stat follows them and would describe the target instead.
  if (files.is_link(host)) {
    out << "warn  " << shown
        << " is a symbolic link: each run replaces the link with a file; name the file itself in "
           "the output path\n";
  } else if (::stat(host.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return fail(shown + " is not a regular file");
    if (::access(host.c_str(), W_OK) != 0) return fail(shown + " cannot be written");
  } else if (errno != ENOENT) {
    return fail(shown + ": " + std::strerror(errno));
  }
  const std::string directory = directory_of(host);
  // The directory is checked even if the bulletin exists, since a run puts a new file in its
  // place. Creating an entry takes both write and search permission, hence W_OK with X_OK.
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return fail("directory " + codec.from_cp437(directory) + " does not exist");
  }
  if (::access(directory.c_str(), W_OK | X_OK) != 0) {
    return fail("directory " + codec.from_cp437(directory) + " does not let a new file in");
  }
  out << "ok    bulletin " << codec.from_cp437(output) << " -> " << shown << '\n';
  // Whoever can change Quote.ctl decides where a root run writes and what goes there.
  if (running_as_root()) {
    if (files.writable_by_others(names[0]) || files.writable_by_others(".")) {
      out << "warn  " << names[0]
          << " (or the directory holding it) can be changed by users other than root, who then "
             "decide where a run as root writes: run bbsquote as the board's own user\n";
    }
    // The current directory was covered by the warning above, so it isn't reported twice.
    if (directory != "." && files.writable_by_others(directory)) {
      out << "warn  directory " << codec.from_cp437(directory)
          << " can be written by users other than root: run bbsquote as the board's own user\n";
    }
  }

  const std::string log = find_dos_name(files, kErrorLogName);
  // stat has to succeed before st_nlink is read, or `st` would still describe the bulletin's
  // directory. A link count above 1 means the same file has another name elsewhere.
  if (files.is_link(log) || (::stat(log.c_str(), &st) == 0 && st.st_nlink > 1)) {
    out << "warn  " << log
        << " is a link or has other names: a failed run would not write it and end in a "
           "diagnostic\n";
  } else if (::stat(log.c_str(), &st) != 0) {
    out << "ok    " << log << " does not exist: no failed run logged\n";
  } else if (!S_ISREG(st.st_mode)) {
    out << "warn  " << log << " is not a regular file: a failed run would end in a diagnostic\n";
  } else {
    const std::size_t lines = count_lines(files, log);
    out << (lines == 0 ? "ok    " : "note  ") << log << " holds " << lines << " line"
        << (lines == 1 ? "" : "s") << (lines == 0 ? "" : " of failed runs") << '\n';
    if (::access(log.c_str(), W_OK) != 0) {
      out << "warn  " << log << " cannot be written: a failed run would end in a diagnostic\n";
    }
  }
  // An accepted pool of 0 still yields record 1, so at least one quote is reported.
  out << "bbsquote would write a bulletin with one of " << std::max(pool, 1) << " quote"
      << (std::max(pool, 1) == 1 ? "" : "s") << " to " << shown << ".\n";
  return true;
}

// Either splits a given bulletin file or composes one from the board as a run would, without
// writing it to the board. The pieces then go to a PNG or to `out`, with `wait_for_key` called at
// pauses if the pause option is set.
void preview(FileSystem& files, const Cp437Codec& codec, Clock& clock,
             const PreviewOptions& options, std::ostream& out,
             const std::function<void()>& wait_for_key) {
  std::string bulletin;
  std::vector<CodeSet> families;
  if (options.file) {
    bulletin = read_whole(files, *options.file);
    families = all_code_sets();  // whichever package wrote it
  } else {
    const Settings settings = read_settings(files);
    const ChosenQuote chosen =
        choose_and_read_quote(files, find_dos_name(files, kQuoteFileName),
                              clock.hundredths_since_midnight(), options.quote);
    // The pool size is known only after the choice, so the range is tested here. 0 is accepted as
    // well as 1 up to the pool size, and 1 is accepted even for a pool of 0.
    if (options.quote < 0 || options.quote > std::max(chosen.pool_size, 1)) {
      throw Failure("no quote " + std::to_string(options.quote) + " in the pool of " +
                    std::to_string(chosen.pool_size));
    }
    bulletin = compose(settings, chosen.quote);
    // The board's type is known here, so only its own codes are recognised; text that resembles
    // another package's codes stays text.
    families = {select_codes(settings.bbs_type)};
  }
  const auto pieces = split_bbs_codes(bulletin, families);

  if (!options.png.empty()) {
#ifdef BBSQUOTE_HAVE_PNG
    // This must come before replace, which would otherwise overwrite whatever the path names.
    check_png_target(files, options.png);
    files.replace(options.png, render_png(without_codes(pieces)));
    return;
#else
    throw Failure("this build cannot render PNG pictures");
#endif
  }
  // A clear code clears the screen where the caller has seen everything before it: at the
  // start and after a pause. Elsewhere it would wipe the bulletin unseen, so it is dropped.
  bool seen = true;
  for (const auto& piece : pieces) {
    switch (piece.kind) {
      case BulletinPiece::Kind::text:
        out << for_terminal(piece.bytes, codec);
        seen = false;
        break;
      case BulletinPiece::Kind::clear:
        // The sequence clears the screen and moves the cursor to the top left. For clear, text,
        // pause, clear, the first clear acts; the second acts only if pauses are on, because
        // otherwise `seen` is still false after the text.
        if (seen) out << "\x1B[2J\x1B[H";
        break;
      case BulletinPiece::Kind::pause:
        if (options.pause) {
          // Without the flush, the text before the pause could still sit in the buffer while the
          // program waits for a key.
          out.flush();
          wait_for_key();
          seen = true;
        }
        break;
    }
  }
  // Resets colours and other attributes, so those set by the bulletin don't carry over to the
  // shell prompt.
  out << "\x1B[0m\n";
}

}  // namespace bbsquote::tool
