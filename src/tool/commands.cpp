#include "commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iomanip>
#include <set>

#include "caller_view.h"
#include "code_sets.h"
#include "control_file.h"
#include "dos_path.h"
#include "failure.h"
#include "process.h"
#include "quote_pool.h"
#include "quote_text.h"
#include "record_file.h"
#include "required_files.h"
#include "run_sequence.h"
#include "text.h"
#ifdef BBSQUOTE_HAVE_PNG
#include "png_render.h"
#endif

namespace bbsquote::tool {
namespace {

std::string read_whole(FileSystem& files, const std::string& path) {
  auto file = files.open(path, OpenMode::read);
  std::string content = read_bytes(*file, 0, static_cast<std::size_t>(file->size()));
  file->close();
  return content;
}

// Quote.dat's records as stored; a file that is not whole records is refused, as rewriting it
// would move every byte after the break.
std::string load_pool(FileSystem& files, const std::string& path) {
  if (!files.regular_file_size(path)) return {};
  std::string pool = read_whole(files, path);
  if (pool.size() % kQuoteRecordSize != 0) {
    throw Failure(path + ": " + std::to_string(pool.size()) +
                  " bytes is not a whole number of 64-byte records (see bbsquote-tool check)");
  }
  return pool;
}

std::string describe_codes(char type) {
  const CodeSet codes = select_codes(type);
  if (codes.clear.empty()) return "none: no clear or pause codes";
  if (codes.clear == "\x0C") return "clear: form feed (0x0C), pause: Ctrl-A (0x01)";
  return "clear: " + std::string(codes.clear) + ", pause: " + std::string(codes.pause);
}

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
    const std::size_t n = file->read_at(offset, chunk);
    if (n == 0) break;
    lines += static_cast<std::size_t>(
        std::count(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n), '\n'));
    offset += n;
  }
  file->close();
  return lines;
}

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void init_board(FileSystem& files, const Cp437Codec& codec, const InitOptions& options) {
  ControlRecord record;
  record.first_name = codec.to_cp437(options.first_name, "--first");
  record.last_name = codec.to_cp437(options.last_name, "--last");
  record.location = codec.to_cp437(options.location, "--location");
  record.output_path = codec.to_cp437(options.output, "--output");
  if (equal_ignoring_ascii_case(options.type, "none")) {
    record.bbs_type = ' ';
  } else if (options.type.size() == 1 && ascii_upper(options.type[0]) >= 'A' &&
             ascii_upper(options.type[0]) <= 'E') {
    record.bbs_type = options.type[0];
  } else {
    throw Failure("--type must be one of A, B, C, D, E or none, not \"" + options.type + "\"");
  }
  record.spare_count = 0;
  const std::string path = find_dos_name(files, kControlFileName);
  if (!options.force && files.exists(path)) {
    throw Failure(path + " already exists (use --force to replace it)");
  }
  try {
    files.replace(path, encode_control_record(record));
  } catch (const Failure& failure) {
    // Name the option the way the user wrote it.
    std::string message = failure.what();
    for (const auto& [field, option] : {std::pair{"first name", "--first"},
                                        {"last name", "--last"},
                                        {"location", "--location"},
                                        {"output path", "--output"}}) {
      if (message.starts_with(field)) message = std::string(option) + " (" + message + ")";
    }
    throw Failure(message);
  }
}

void show_board(FileSystem& files, const Cp437Codec& codec, std::ostream& out) {
  const ControlRecord r = read_control_file(files, find_dos_name(files, kControlFileName));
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
  try {
    out << " -> " << codec.from_cp437(host_path(files, output)) << '\n';
  } catch (const Failure& failure) {
    out << " (refused: " << codec.from_cp437(failure.what()) << ")\n";
  }
}

std::vector<Candidate> candidates_from_text(std::string_view content, const std::string& name) {
  std::vector<Candidate> out;
  for (auto& q : parse_quotes(content)) {
    out.push_back({std::move(q.text), name + ":" + std::to_string(q.line)});
  }
  return out;
}

std::size_t add_quotes(FileSystem& files, const Cp437Codec& codec,
                       const std::vector<Candidate>& quotes, bool skip_long, std::ostream& err) {
  const std::string path = find_dos_name(files, kQuoteFileName);
  std::string pool = load_pool(files, path);
  std::size_t added = 0;
  for (const auto& q : quotes) {
    const std::string text = codec.to_cp437(q.text, q.where);
    if (text.size() > kQuoteRecordSize) {
      const std::string message = q.where + ": quote is " + std::to_string(text.size()) +
                                  " bytes long; the limit is " + std::to_string(kQuoteRecordSize);
      if (!skip_long) throw Failure(message + " (nothing was written; --skip-long leaves it out)");
      err << "bbsquote-tool: skipped " << message << '\n';
      continue;
    }
    pool += encode_quote_record(text);
    ++added;
  }
  const std::size_t records = pool.size() / kQuoteRecordSize;
  if (records > static_cast<std::size_t>(kMaxPoolSize)) {
    throw Failure(path + " would hold " + std::to_string(records) + " quotes; the limit is " +
                  std::to_string(kMaxPoolSize) + " (nothing was written)");
  }
  if (added > 0) files.replace(path, pool);
  return added;
}

void remove_quotes(FileSystem& files, const std::vector<int>& numbers) {
  const std::string path = find_dos_name(files, kQuoteFileName);
  const std::string pool = load_pool(files, path);
  const auto records = static_cast<int>(pool.size() / kQuoteRecordSize);
  const std::set<int> doomed(numbers.begin(), numbers.end());
  for (const int n : doomed) {
    if (n < 1 || n > records) {
      throw Failure("no quote " + std::to_string(n) + " in " + path + " (it holds " +
                    std::to_string(records) + ")");
    }
  }
  std::string kept;
  for (int n = 1; n <= records; ++n) {
    if (!doomed.contains(n)) {
      kept += pool.substr(static_cast<std::size_t>(n - 1) * kQuoteRecordSize, kQuoteRecordSize);
    }
  }
  files.replace(path, kept);
}

void list_quotes(FileSystem& files, const Cp437Codec& codec, std::ostream& out) {
  const std::string path = find_dos_name(files, kQuoteFileName);
  const auto size = files.regular_file_size(path);
  if (!size) throw Failure(path + ": No such file or directory");
  const int pool = pool_size_for_length(*size);
  const int width = static_cast<int>(std::to_string(std::max(pool, 1)).size());
  for (int n = 1; n <= pool; ++n) {
    const std::string record = read_quote(files, path, n);
    out << std::setw(width) << n << "  " << codec.from_cp437(trim_trailing_blanks(record)) << '\n';
  }
}

bool check_board(FileSystem& files, const Cp437Codec& codec, std::ostream& out) {
  std::string screen_name;  // what the failure screen would name, if the run gets that far
  auto fail = [&](const std::string& cause) {
    out << "FAIL  " << cause << '\n';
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

  screen_name = kQuoteFileName;
  int pool = 0;
  try {
    pool = pool_size_for_length(sizes[1]);
  } catch (const Failure&) {
    return fail(names[1] + " holds more than " + std::to_string(kMaxPoolSize) +
                " quotes (it must be shorter than 2,097,120 bytes)");
  }
  out << "ok    pool of " << pool << " quote" << (pool == 1 ? "" : "s") << '\n';
  const std::uint64_t rest = sizes[1] % kQuoteRecordSize;
  if (rest != 0) {
    out << "note  " << names[1] << " ends in a partial record of " << rest << " bytes: ";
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
    if (directory != "." && files.writable_by_others(directory)) {
      out << "warn  directory " << codec.from_cp437(directory)
          << " can be written by users other than root: run bbsquote as the board's own user\n";
    }
  }

  const std::string log = find_dos_name(files, kErrorLogName);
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
  out << "bbsquote would write a bulletin with one of " << std::max(pool, 1) << " quote"
      << (std::max(pool, 1) == 1 ? "" : "s") << " to " << shown << ".\n";
  return true;
}

void preview(FileSystem& files, const Cp437Codec& codec, Clock& clock,
             const PreviewOptions& options, std::ostream& out,
             const std::function<void()>& wait_for_key) {
  std::string bulletin;
  std::vector<CodeSet> families;
  if (options.file) {
    bulletin = read_whole(files, *options.file);
    families = all_code_sets();  // whichever package wrote it
  } else {
    RunState state;
    read_settings(files, state);
    choose_quote(files, clock.hundredths_since_midnight(), state, options.quote);
    if (options.quote < 0 || options.quote > std::max(state.pool_size, 1)) {
      throw Failure("no quote " + std::to_string(options.quote) + " in the pool of " +
                    std::to_string(state.pool_size));
    }
    compose(state);
    bulletin = state.bulletin;
    families = {select_codes(state.bbs_type)};
  }
  const auto pieces = split_bbs_codes(bulletin, families);

  if (!options.png.empty()) {
#ifdef BBSQUOTE_HAVE_PNG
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
        if (seen) out << "\x1B[2J\x1B[H";
        break;
      case BulletinPiece::Kind::pause:
        if (options.pause) {
          out.flush();
          wait_for_key();
          seen = true;
        }
        break;
    }
  }
  out << "\x1B[0m\n";
}

}  // namespace bbsquote::tool
