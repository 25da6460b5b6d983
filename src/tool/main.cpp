// bbsquote-tool: creates, fills, inspects and checks a board's Quote.ctl and Quote.dat.
// The only translation unit that includes CLI11, which is slow to compile.
#include <unistd.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include <CLI/CLI.hpp>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <span>
#include <sstream>

#include "board_files.h"
#include "clock.h"
#include "commands.h"
#include "cp437.h"
#include "failure.h"
#include "file_system.h"
#include "process.h"

namespace {

using namespace bbsquote;
using namespace bbsquote::tool;

// A command line that does not parse ends with this status; a Failure, a failed check or
// unwritable output ends with kFailure.
constexpr int kUsageError = 2;
constexpr int kFailure = 1;

// The quotes of one import source, read a chunk at a time: a source can be any size.
void gather_from_source(const std::string& source, const Cp437Codec& codec,
                        const std::string& encoding, Gathered& into) {
  // A source of "-" means standard input; `name` is what messages call the source, so they say
  // "stdin" rather than "-".
  const bool standard_input = source == "-";
  const std::string name = standard_input ? "stdin" : source;
  std::FILE* in = standard_input ? stdin : std::fopen(source.c_str(), "rb");
  if (in == nullptr) throw system_failure(name, errno);
  // A unique_ptr does not call its deleter on null, so standard input stays open, while a file
  // opened here is closed even when gathering throws.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(standard_input ? nullptr : in,
                                                         &std::fclose);
  gather_from_text(
      [&](std::span<char> buffer) {
        // fread returns 0 both at the end of the input and on an error, so ferror has to tell them
        // apart; without it a source that broke off would pass for a complete one.
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n == 0 && std::ferror(in)) throw system_failure(name, errno);
        return n;
      },
      name, codec, encoding, into);
}

// Standard output as GNU tools treat it: a write that failed (a full disk, a closed pipe) is
// the program's failure too.
bool output_failed() {
  // Cleared so that the message gives a reason only when one of the flushes below sets it. A write
  // that failed earlier may have left just the stream's error state, which ferror and good() still
  // report.
  errno = 0;
  std::cout.flush();
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good()) return false;
  std::cerr << "bbsquote-tool: write error on standard output"
            << (errno != 0 ? std::string(": ") + std::strerror(errno) : "") << '\n';
  return true;
}

// Every return from main goes through here, so lost output turns even a success into kFailure:
// finish(0) on a full disk gives 1, and so does finish(kUsageError).
int finish(int status) {
  return output_failed() ? kFailure : status;
}

#ifdef _WIN32
// The arguments as UTF-8: Windows hands a narrow main() its ANSI code page.
std::vector<std::string> utf8_arguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    // With a length of -1 the count includes the terminating null: a single "é" gives n = 3 and a
    // string of 2 bytes. The second conversion puts its null on the string's own terminator.
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
    args.push_back(std::move(arg));
  }
  // CommandLineToArgvW allocates the array and its strings as one block, released by this one
  // call; the arguments were copied out as UTF-8 before it.
  LocalFree(wide);
  return args;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  prepare_process(Program::tool);
  // A program starts in the "C" locale. The user's own has to be in force before any text is
  // converted, since import without --from takes the locale's encoding.
  std::setlocale(LC_ALL, "");
#ifdef _WIN32
  SetConsoleOutputCP(CP_UTF8);
  // Bytes as they are: a bulletin's CR LF must not become CR CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
  // Text mode would drop the CR of each CR LF and take a Ctrl-Z byte for the end of input, so
  // `import -` would not get the bytes as they were sent.
  _setmode(_fileno(stdin), _O_BINARY);
  // `pointers` refers into the strings of `args`, so both must live, unchanged, until app.parse
  // has read argv. No null pointer follows the last argument: argc alone bounds the array.
  const std::vector<std::string> args = utf8_arguments();
  std::vector<const char*> pointers;
  for (const auto& a : args) pointers.push_back(a.c_str());
  argc = static_cast<int>(pointers.size());
  char** utf8_argv = const_cast<char**>(pointers.data());
  argv = utf8_argv;
#endif
  CLI::App app{"Creates, fills, inspects and checks the files of a bbsquote board.",
               "bbsquote-tool"};
  app.set_version_flag("--version", "bbsquote-tool " BBSQUOTE_VERSION);
  // Exactly one subcommand must be given; none or two is a usage error. The chain of branches
  // below therefore runs one command and needs no final else.
  app.require_subcommand(1);
  // CLI11 keeps references to the variables bound to options and writes to them during app.parse,
  // so each must outlive that call.
  std::string directory;
  bool raw = false;
  app.add_option("-C,--directory", directory, "Act on the board in DIR")->option_text("DIR");
  app.add_flag("--raw", raw, "Pass text bytes unchanged instead of converting code page 437");

  InitOptions init;
  auto* init_cmd = app.add_subcommand("init", "Write Quote.ctl");
  init_cmd->add_option("--first", init.first_name, "Operator's first name (25 bytes)")->required();
  init_cmd->add_option("--last", init.last_name, "Operator's last name (25 bytes)")->required();
  init_cmd->add_option("--location", init.location, "Board name or place (25 bytes)")->required();
  init_cmd->add_option("--type", init.type, "BBS package family: A, B, C, D, E or none")
      ->required();
  // Set before capture_default_str, which copies the variable's present value into the help text.
  // Without --output this same "0" is what init_board receives.
  init.output = "0";
  init_cmd
      ->add_option("--output", init.output, "Bulletin path (40 bytes; \"0\" is C:\\WELCOME4.ANS)")
      ->capture_default_str();
  init_cmd->add_flag("--force", init.force, "Replace an existing Quote.ctl");

  // A subcommand without options keeps no pointer here; it is found again by name through
  // got_subcommand, so the two spellings must agree.
  app.add_subcommand("show", "Show Quote.ctl and what the generator makes of it");

  std::vector<std::string> texts;
  bool skip_long = false;
  auto* add_cmd = app.add_subcommand("add", "Add quotes given on the command line");
  add_cmd->add_option("TEXT", texts, "One quote per argument")->required();
  add_cmd->add_flag("--skip-long", skip_long, "Leave out quotes over 64 bytes instead of failing");

  std::vector<std::string> sources;
  std::string encoding;
  bool dry_run = false;
  auto* import_cmd = app.add_subcommand("import", "Add quotes from text or fortune files");
  import_cmd->add_option("FILE", sources, "One quote per line, or fortune entries; - is stdin")
      ->required();
  // Shares `skip_long` with add: only one of the two subcommands can run, so one variable serves
  // both.
  import_cmd->add_flag("--skip-long", skip_long,
                       "Leave out quotes over 64 bytes instead of failing");
  import_cmd
      ->add_option("--from", encoding,
                   "The files' encoding, any name iconv knows (default: the locale's; CP437 "
                   "keeps the bytes)")
      ->option_text("ENCODING");
  import_cmd->add_flag("--dry-run", dry_run, "Check everything and report, but write nothing");

  std::vector<int> numbers;
  auto* remove_cmd = app.add_subcommand("remove", "Remove quotes by number");
  remove_cmd->add_option("N", numbers, "Quote numbers, from 1")->required();

  app.add_subcommand("list", "List the quotes with their numbers");
  app.add_subcommand("check", "Check the board as the generator would see it");

  PreviewOptions preview_options;
  std::string preview_file;
  auto* preview_cmd = app.add_subcommand(
      "preview", "Show a bulletin as a caller sees it: FILE, or one composed from the board");
  preview_cmd->add_option("FILE", preview_file, "An existing bulletin");
  // The range is checked while parsing, so `--quote 0` ends as a usage error with status 2 before
  // the board is looked at.
  preview_cmd->add_option("--quote", preview_options.quote, "Compose with quote N")
      ->check(CLI::Range(1, 32767));
  preview_cmd->add_flag("--pause", preview_options.pause,
                        "Wait for Enter at the pause code, as the board would");
#ifdef BBSQUOTE_HAVE_PNG
  preview_cmd->add_option("--png", preview_options.png,
                          "Render to a PNG picture (80 columns, IBM PC font) instead");
#else
  // Without PNG support the option is not declared at all, so --png is a usage error; this line in
  // preview's help says why.
  preview_cmd->footer("PNG rendering (--png) is not part of this build.");
#endif

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A usage error may quote an argument: shown printable, a line at a time.
    std::ostringstream errors;
    // CLI11 also throws for --help and --version: their text goes to standard output and the code
    // is 0. Its various nonzero codes for real errors all become kUsageError.
    const int code = app.exit(e, std::cout, errors);
    std::istringstream lines(errors.str());
    for (std::string line; std::getline(lines, line);) {
      std::cerr << Cp437Codec(false).printable(line) << '\n';
    }
    return finish(code == 0 ? 0 : kUsageError);
  }

  const Cp437Codec codec(raw);
  try {
    // Done before any file is opened, so relative names count from DIR: `-C board import
    // quotes.txt` reads board/quotes.txt.
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) {
      throw system_failure(directory, errno);
    }
    const auto files = make_system_file_system();
    const auto board = make_system_board_files();
    // A subcommand converts to true when it was given on the command line.
    if (*init_cmd) {
      init_board(*files, *board, codec, init);
    } else if (app.got_subcommand("show")) {
      show_board(*files, codec, std::cout);
    } else if (*add_cmd) {
      Gathered gathered;
      gather_from_arguments(texts, codec, gathered);
      add_quotes(*files, *board, codec, gathered, {skip_long, false}, std::cerr);
    } else if (*import_cmd) {
      Gathered gathered;
      // Every source is read into one Gathered before the board is touched: if the third file
      // cannot be opened, nothing from the first two is added.
      for (const auto& source : sources) gather_from_source(source, codec, encoding, gathered);
      const std::size_t added =
          add_quotes(*files, *board, codec, gathered, {skip_long, dry_run}, std::cerr);
      // The count goes to standard output, apart from the remarks that add_quotes sends to
      // standard error: "added 1 quote", "added 0 quotes", "would add 3 quotes".
      std::cout << (dry_run ? "would add " : "added ") << added << " quote"
                << (added == 1 ? "" : "s") << '\n';
    } else if (*remove_cmd) {
      remove_quotes(*files, *board, numbers);
    } else if (app.got_subcommand("list")) {
      list_quotes(*files, codec, std::cout);
    } else if (*preview_cmd) {
      // Left unset when no FILE was given, which is how preview knows to compose a bulletin from
      // the board.
      if (!preview_file.empty()) preview_options.file = preview_file;
      const auto clock = make_system_clock();
      // Called to wait at a pause: it reads one line and discards it. At the end of input getline
      // returns at once, so a closed stdin does not hold the preview up.
      preview(*files, codec, *clock, preview_options, std::cout, [] {
        std::string line;
        std::getline(std::cin, line);
      });
    } else if (app.got_subcommand("check")) {
      // A board that fails the check is a result, not an exception: the report is already on
      // standard output and only the status differs.
      return finish(check_board(*files, codec, std::cout) ? 0 : kFailure);
    }
  } catch (const Failure& failure) {
    // What the command printed before it failed is sent first, so that it comes ahead of the error
    // where both streams share a terminal or file.
    std::cout.flush();
    std::cerr << "bbsquote-tool: " << codec.printable(failure.what()) << '\n';
    return finish(kFailure);
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << "bbsquote-tool: out of memory; nothing was written\n";
    return finish(kFailure);
  }
  return finish(0);
}
