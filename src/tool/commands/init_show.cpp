/*
 * Turns the options of init into one encoded control record and writes it as Quote.ctl, and reads
 * that record back as labelled text for show. setup_init_show binds each subcommand to its
 * handler. The init handler refuses an unusable output path before anything is written, then
 * run_init checks the fields, writes the file and returns an InitResult, from which the handler
 * prints its line and collects warnings. Both commands and the option help take the names of a
 * type's codes from code_names, so they agree.
 */
#include "init_show.h"

#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include "board_files.h"
#include "board_guard.h"
#include "byte_strings.h"
#include "code_sets.h"
#include "command_line.h"
#include "control_file.h"
#include "dos_path.h"
#include "failure.h"
#include "format_limits.h"
#include "output_path.h"
#include "path_parts.h"
#include "phrasing.h"
#include "systemctl.h"
#include "unit_sandbox.h"

namespace bbsquote::tool {
namespace {

// The longest Quote.ctl the tool reads to rewrite; the generator reads only its first record.
constexpr std::uint64_t kLongestControlFile = 1 << 20;

// The clear and pause codes of `type` as a person reads them; none for a type without them.
std::optional<std::pair<std::string, std::string>> code_names(char type) {
  const CodeSet codes = select_codes(type);
  if (codes.clear.empty()) return std::nullopt;
  // Control bytes would not show on a terminal, so this pair is given in words. The pause name is
  // fixed here rather than taken from codes.pause, so a change to that pair in the code set must
  // be repeated here.
  if (codes.clear == "\x0C") return std::pair("form feed (0x0C)", "Ctrl-A (0x01)");
  return std::pair(std::string(codes.clear), std::string(codes.pause));
}

std::string describe_codes(char type) {
  const auto names = code_names(type);
  if (!names) return "none: no clear or pause codes";
  return "clear: " + names->first + ", pause: " + names->second;
}

// "B: @CLS@ and @PAUSE@": what a type letter writes, for init's line and its help.
std::string type_codes(char type, const std::string& letter) {
  // The letter comes separately from the type because "none" is stored as a blank: type ' ' with
  // letter "none" gives "none: no codes".
  const auto names = code_names(type);
  return letter + ": " + (names ? names->first + " and " + names->second : "no codes");
}

std::string quoted(const Cp437Codec& codec, std::string_view field) {
  std::string text = "\"";  // built in steps: g++ 12 warns falsely on "..." + string
  text += codec.from_cp437_lossy(trim_trailing_blanks(field));
  text += '"';
  return text;
}

// A field converted for the record, within its width.
std::string field(const Cp437Codec& codec, const std::string& value, const char* option,
                  const char* name, std::size_t width) {
  // The width is measured after conversion, because the record stores converted bytes: an "é" that
  // takes two bytes in UTF-8 takes one in code page 437, so 25 of them fit a field of 25.
  std::string bytes = codec.to_cp437_or_throw(value, option);
  if (bytes.size() > width) {
    throw Failure(std::string(option) + " (" + too_long_message(name, bytes.size(), width) + ")");
  }
  return bytes;
}

// Why `type` is no value for --type; empty when it is one.
std::string type_refusal(const std::string& type) {
  // The size test comes before type[0], so an empty value falls through to the refusal. A single
  // character passes only if select_codes gives it a clear code.
  if (equal_ignoring_ascii_case(type, "none") ||
      (type.size() == 1 && !select_codes(type[0]).clear.empty())) {
    return {};
  }
  return "must be one of A, B, C, D, E or none, not \"" + type + "\"";
}

// Why `output` is no value for --output, empty when it is one: longer than the field, or a path
// that names no file to write (which no run could then write either).
std::string output_refusal(const Cp437Codec& codec, const std::string& output) {
  ControlRecord record;
  // Only the path is filled in, so that effective_output_path can derive the bulletin from it just
  // as it does for a complete record.
  record.output_path = codec.to_cp437_or_throw(output, "--output");
  // run_init checks this width too, but by throwing; testing it here first lets init_command
  // answer with the usage status.
  if (record.output_path.size() > kOutputPathSize) {
    return "--output (" +
           too_long_message("output path", record.output_path.size(), kOutputPathSize) +
           "): to reach a directory with a longer path, make a link of your own to it in a "
           "directory that only you or root can write and give the path through that link" +
#ifndef _WIN32
           "; a service reaches it only where the unit's ReadWritePaths= names the directory "
           "itself (/home is read-only to it)" +
#endif
           std::string();
  }
  const std::string path = effective_output_path(record);
  if (find_control_byte(path) != std::string::npos || path.empty()) return {};  // check explains
  const std::string refusal = output_path_refusal(path, PathForm::bulletin, kHostNameRules);
  return refusal.empty() ? std::string() : "--output " + codec.from_cp437_lossy(refusal);
}

}  // namespace

InitResult run_init(Context& context, const InitRequest& values) {
  const Cp437Codec& codec = context.codec;
  ControlRecord record;
  record.first_name = field(codec, values.first_name, "--first", "first name", kFirstNameSize);
  record.last_name = field(codec, values.last_name, "--last", "last name", kLastNameSize);
  record.location = field(codec, values.location, "--location", "location", kLocationSize);
  record.output_path = field(codec, values.output, "--output", "output path", kOutputPathSize);
  // The option's validator has run this check for the command line; repeating it protects other
  // callers and guarantees that type[0] below exists.
  if (const std::string wrong = type_refusal(values.type); !wrong.empty()) {
    throw Failure("--type " + wrong);
  }
  // Any casing of "none" is stored as a blank, while a letter keeps the case it was typed in: "b"
  // is stored as 'b'.
  record.bbs_type = equal_ignoring_ascii_case(values.type, "none") ? ' ' : values.type[0];
  const std::string encoded = encode_control_record(record);
  std::optional<std::string> output;
  try {
    output = host_path(context.files, effective_output_path(record));
  } catch (const Failure&) {
    // A path DOS refuses is check's to explain.
  }
  // The comparison needs the path on this host, so it is skipped when none could be derived. It
  // must come before the rewrite, so that a refusal leaves Quote.ctl as it was.
  if (const auto name = output ? board_file_named(context.files, *output) : std::nullopt) {
    throw Failure("--output " + values.output + " names the board's " + *name +
                  ": each run would write the bulletin over it");
  }
  const std::string path = find_dos_name(context.files, kControlFileName);
  context.writer.rewrite(
      path, kLongestControlFile,
      [&](const std::optional<std::string>& old) {
        // The test sits inside the callback, where the old content is at hand, so the decision and
        // the write concern the same file. With --force nothing of the old content is merged: the
        // new record is all that is returned.
        if (old && !values.force)
          throw Failure(path + " already exists (use --force to replace it)");
        return std::optional<std::string>(encoded);
      },
      [&] { return "the settings are in " + path; });
  InitResult result;
  const std::string bulletin = effective_output_path(record);
  // The name is split by Windows rules on every host, because the warning is about how DOS and
  // Windows would open it.
  if (const std::string device =
          dos_device(last_component(bulletin, PathForm::bulletin, NameRules::windows));
      !device.empty()) {
    result.device = device;
  }
  result.written = "wrote " + path + ": " + codec.from_cp437_lossy(display_name(record)) + " of " +
                   codec.from_cp437_lossy(trimmed_location(record)) + "; type " +
                   type_codes(record.bbs_type, record.bbs_type == ' ' ? "none" : values.type) +
                   "; bulletin " + codec.from_cp437_lossy(effective_output_path(record));
  if (output) result.written += " -> " + shown_host_path(codec, *output);
  try {
    // Quote.ctl is already written here, so a refused path is swallowed instead of making a
    // finished init look failed; the directory fields then stay empty.
    const std::string directory =
        directory_of(host_path(context.files, effective_output_path(record)));
    result.output_directory = directory;
    // Anything that is not a directory counts as missing, a plain file of that name included.
    // output_directory is set already, so it is filled in either way.
    if (context.probe.status(directory).kind != FileStatus::Kind::directory) {
      result.missing_directory = directory;
    }
  } catch (const Failure&) {
    // A path DOS refuses is check's to explain.
  }
  return result;
}

std::string run_show(Context& context) {
  const Cp437Codec& codec = context.codec;
  const ControlRecord r =
      read_control_file(context.files, find_dos_name(context.files, kControlFileName));
  // The type is a single byte without a terminator, hence the explicit length of 1. It is
  // converted because a file can hold any byte there, not just a letter init accepts.
  const std::string type = codec.from_cp437_lossy(std::string_view(&r.bbs_type, 1));
  const std::string output = effective_output_path(r);
  std::ostringstream text;
  text << "First name:    " << quoted(codec, r.first_name) << '\n'
       << "Last name:     " << quoted(codec, r.last_name) << '\n'
       << "Location:      " << quoted(codec, r.location) << '\n'
       << "BBS type:      \"" << type << "\" (" << describe_codes(r.bbs_type) << ")\n"
       << "Output path:   " << quoted(codec, r.output_path) << '\n'
       << "Spare count:   " << r.spare_count << '\n'
       << "Display name:  " << quoted(codec, display_name(r)) << '\n'
       << "Bulletin:      " << codec.from_cp437_lossy(output);
  // A path that host_path refuses becomes a note on the bulletin's line, so the other fields can
  // still be read. A failure to read the control file itself is not caught and ends the command.
  try {
    text << " -> " << shown_host_path(codec, host_path(context.files, output)) << '\n';
  } catch (const Failure& failure) {
    text << " (refused: " << codec.from_cp437_lossy(failure.what()) << ")\n";
  }
  return text.str();
}

namespace {

ExitStatus init_command(Context& context, const InitRequest& values) {
  // A value the option cannot take is a usage error, as a --type that is none.
  if (const std::string wrong = output_refusal(context.codec, values.output); !wrong.empty()) {
    // Returning before run_init means a refused path writes nothing.
    context.warnings.push_back(wrong);
    return ExitStatus::usage;
  }
  const InitResult result = run_init(context, values);
  if (result.device) {
    // From here on the record is written, so problems are added as warnings and the status stays
    // success.
    context.warnings.push_back("warning: " + *result.device +
                               " is a device on DOS and Windows: a bulletin of that name cannot "
                               "be read there");
  }
  context.out << result.written << '\n';
  if (result.missing_directory) {
    context.warnings.push_back("warning: directory " +
                               shown_host_path(context.codec, *result.missing_directory) +
                               " of the bulletin does not exist: make it before bbsquote runs");
  }
  // The check is made only where systemctl is found and the output path led to a directory. Both
  // paths are made canonical first, so that links and relative parts do not spoil the comparison.
  if (result.output_directory && has_systemctl()) {
    if (auto warning =
            outside_board_warning(context.probe.canonical_path("."),
                                  context.probe.canonical_path(*result.output_directory))) {
      context.warnings.push_back(std::move(*warning));
    }
  }
  return ExitStatus::success;
}

ExitStatus show_command(Context& context, const NoOptions&) {
  context.out << run_show(context);
  return ExitStatus::success;
}

}  // namespace

void setup_init_show(CLI::App& app, Action& chosen) {
  auto* init = app.add_subcommand("init", "Write Quote.ctl");
  // The parser keeps references to the members of o and fills them during parsing, after this
  // function has returned, so o must be the object that bind_command keeps and not a local copy.
  InitRequest& o = bind_command<InitRequest>(init, chosen, init_command);
  init->add_option("--first", o.first_name, "Operator's first name (25 bytes)")->required();
  init->add_option("--last", o.last_name, "Operator's last name (25 bytes)")->required();
  init->add_option("--location", o.location, "Board name or place (25 bytes)")->required();
  // A wrong value is a mistake on the command line, as a missing one is.
  std::string types;
  // The help text is built from the same code table as the output of init, one entry such as "B:
  // @CLS@ and @PAUSE@; " for each letter.
  for (const char type : {'A', 'B', 'C', 'D', 'E'}) {
    types += type_codes(type, std::string(1, type)) + "; ";
  }
  // The validator reads an empty string as acceptance and other text as the error, which is the
  // convention type_refusal follows.
  init->add_option("--type", o.type,
                   "BBS package family, by the clear and pause codes its display files use: " +
                       types + "none: no codes")
      ->required()
      ->check(CLI::Validator([](std::string& type) { return type_refusal(type); }, "TYPE"));
  init->add_option("--output", o.output, "Bulletin path (40 bytes; \"0\" is C:\\WELCOME4.ANS)")
      ->capture_default_str();
  init->add_flag("--force", o.force, "Replace an existing Quote.ctl");

  bind_command<NoOptions>(
      app.add_subcommand("show", "Show Quote.ctl and what the generator makes of it"), chosen,
      show_command);
}

}  // namespace bbsquote::tool
