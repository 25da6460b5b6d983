// bbsquote-tool: creates, fills, inspects and checks a board's Quote.ctl and Quote.dat. Each
// group of commands declares itself; main parses, runs the one chosen and tells the user how it
// ended.

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <sstream>

#include "add_import.h"
#include "board_writer.h"
#include "check.h"
#include "clock.h"
#include "command.h"
#include "command_line.h"
#include "console_streams.h"
#include "cp437.h"
#include "edit.h"
#include "editor.h"
#include "exit_status.h"
#include "export.h"
#include "failure.h"
#include "file_probe.h"
#include "file_system.h"
#include "init_show.h"
#include "log.h"
#include "preview.h"
#include "process.h"
#include "remove_replace.h"
#include "run.h"
#include "search_list.h"
#include "suggestion.h"
#include "tool_host.h"

namespace {

using namespace bbsquote;
using namespace bbsquote::tool;

constexpr Setup kCommands[] = {
    setup_init_show, setup_add_import,  setup_remove_replace, setup_export,
    setup_edit,      setup_search_list, setup_check,          setup_run,
    setup_log,       setup_preview,
};

// Each line of `text` on standard error behind the program's name, with what a user typed made
// printable.
void say(const std::string& text) {
  static const Cp437Codec printer(false);  // made once the locale is set
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::cerr << "bbsquote-tool: " << printer.printable(line) << '\n';
  }
}

// The host's file system, noting whether a command changed a file through it, for what is said
// when its output then fails.
class ChangesNoted final : public ForwardingFileSystem {
 public:
  explicit ChangesNoted(FileSystem& files) : ForwardingFileSystem(files) {}
  bool changed() const { return changed_; }

  void remove(const std::string& path) override {
    inner_.remove(path);
    changed_ = true;
  }
  void replace(const std::string& path, std::string_view content,
               const ReplaceOptions& options) override {
    try {
      inner_.replace(path, content, options);
    } catch (const Failure& failure) {
      changed_ = failure.change_made();
      throw;
    }
    changed_ = true;
  }
  // The system's own rewrite, whose single open is what keeps a neighbour's link out.
  void rewrite(const std::string& path, const Change& change,
               const ReplaceOptions& options) override {
    bool writes = false;
    const Change noted = [&](File* old) {
      auto content = change(old);
      writes = content.has_value();
      return content;
    };
    try {
      inner_.rewrite(path, noted, options);
    } catch (const Failure& failure) {
      changed_ = failure.change_made();
      throw;
    }
    if (writes) changed_ = true;
  }

 private:
  bool changed_ = false;
};

// Standard output as GNU tools treat it: a write that failed (a full disk, a closed pipe) is
// the program's failure too. After a change, it says the change is made, so that no one makes
// it twice.
int finish(ExitStatus status, bool changed = false) {
  errno = 0;
  std::cout.flush();
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && std::cout.good()) {
    return static_cast<int>(status);
  }
  const std::string failed = std::string("write error on standard output") +
                             (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
  say(changed ? Failure::after_change("there was a " + failed).what() : failed);
  return static_cast<int>(ExitStatus::failure);
}

// The first word of the command line that is not an option, or the one after "help", when it
// names no command.
std::optional<std::string> unknown_command(const CLI::App& app, int argc, char** argv) {
  bool after_help = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with('-')) {
      // An option of the program's own that takes a value takes the next word, unless given
      // as --name=value.
      const CLI::Option* option = app.get_option_no_throw(std::string(arg));
      if (option != nullptr && option->get_items_expected_min() > 0) ++i;
    } else {
      if (app.get_subcommands([&](const CLI::App* sub) { return sub->get_name() == arg; })
              .empty()) {
        return std::string(arg);
      }
      if (after_help || arg != "help") return std::nullopt;
      after_help = true;
    }
  }
  return std::nullopt;
}

std::string unknown_command_message(const CLI::App& app, const std::string& typed) {
  std::vector<std::string> names;
  for (const auto* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    names.push_back(sub->get_name());
  }
  std::string message = "unknown command \"" + typed + "\"";
  if (const auto nearest = nearest_word(typed, names))
    return message + "; did you mean \"" + *nearest + "\"?";
  return message + " (bbsquote-tool help lists the commands)";
}

// help [COMMAND]: what --help prints, for the program or for COMMAND.
void setup_help(CLI::App& app, Action& chosen) {
  auto* help = app.add_subcommand("help", "Describe the program, or COMMAND");
  auto& command =
      bind_command<std::string>(help, chosen, [&app](Context& context, const std::string& name) {
        if (name.empty()) {
          context.out << app.get_formatter()->make_help(&app, app.get_name(),
                                                        CLI::AppFormatMode::Normal);
          return ExitStatus::success;
        }
        for (const auto* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
          if (sub->get_name() == name) {
            context.out << sub->help(app.get_name());
            return ExitStatus::success;
          }
        }
        throw Failure(unknown_command_message(app, name));
      });
  help->add_option("COMMAND", command, "A command");
}

}  // namespace

int main(int argc, char** argv) {
  prepare_process(Program::tool);
  std::setlocale(LC_ALL, "");
  prepare_standard_streams();
  const std::vector<std::string> args = command_line_arguments(argc, argv);
  std::vector<char*> pointers;
  for (const auto& a : args) pointers.push_back(const_cast<char*>(a.c_str()));
  argc = static_cast<int>(pointers.size());
  pointers.push_back(nullptr);
  argv = pointers.data();
  attach_console_streams();
  CLI::App app{"Creates, fills, inspects and checks the files of a bbsquote board.",
               "bbsquote-tool"};
  app.set_version_flag("--version", "bbsquote-tool " BBSQUOTE_VERSION);
  app.require_subcommand(1);
  // The global options may follow the command too.
  app.fallthrough();
  std::string directory;
  bool raw = false;
  app.add_option("-C,--directory", directory, "Act on the board in DIR")
      ->option_text("DIR")
      ->check(names("a directory"));
  app.add_flag("--raw", raw, "Pass text bytes unchanged instead of converting code page 437");
  double wait_seconds = static_cast<double>(kBoardLockPatience.count()) / 1000;
  app.add_option("--wait", wait_seconds,
                 "Wait up to SECONDS for another process to let go of the board (default 5)")
      ->option_text("SECONDS")
      ->check(number_up_to(1'000'000, "seconds"));
  Action chosen;
  for (const Setup setup : kCommands) setup(app, chosen);
  setup_help(app, chosen);

  if (const auto typed = unknown_command(app, argc, argv)) {
    say(unknown_command_message(app, *typed));
    return finish(ExitStatus::usage);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::ostringstream errors;
    const int code = app.exit(e, std::cout, errors);
    say(errors.str());
    return finish(code == 0 ? ExitStatus::success : ExitStatus::usage);
  }

  const Cp437Codec codec(raw);
  try {
    if (!directory.empty()) change_directory(directory);
    const auto system_files = make_system_file_system();
    const auto files = std::make_unique<ChangesNoted>(*system_files);
    const auto probe = make_system_file_probe();
    LockWait wait;
    wait.patience = std::chrono::milliseconds(static_cast<std::int64_t>(wait_seconds * 1000));
    wait.notice = say;
    if (!directory.empty()) wait.board = directory;
    BoardWriter writer(*files, *probe, wait);
    const auto clock = make_system_clock();
    const auto wait_for_key = [] {
      std::string line;
      std::getline(std::cin, line);
    };
    Context context{.files = *files,
                    .writer = writer,
                    .probe = *probe,
                    .clock = *clock,
                    .codec = codec,
                    .out = std::cout,
                    .wait_for_key = wait_for_key,
                    .open_text = open_text,
                    .as_root = running_as_root(),
                    .make_editor = make_system_editor};
    const ExitStatus status = chosen(context);
    for (const auto& warning : context.warnings) say(warning);
    return finish(status, files->changed());
  } catch (const Failure& failure) {
    std::cout.flush();
    say(failure.what());
    return finish(ExitStatus::failure, failure.change_made());
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    say("out of memory; nothing was written");
    return finish(ExitStatus::failure);
  }
}
