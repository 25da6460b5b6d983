/*
 * Picks the editor's command once, from the environment, and hands the work on files and processes
 * to the platform functions. Messages and questions go to standard error, so standard output
 * carries none of them.
 */
#include "editor.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "editor_platform.h"

namespace bbsquote::tool {
namespace {

class SystemEditor final : public Editor {
 public:
  SystemEditor()
      : command_(choose_editor(std::getenv("VISUAL"), std::getenv("EDITOR"),
                               platform::kDefaultEditor)) {}

  std::string make_private_file(std::string_view text) override {
    return platform::make_private_file(text);
  }

  std::optional<std::string> edit(const std::string& path) override {
    // What was said so far comes before the editor takes the terminal.
    std::cout.flush();
    std::cerr.flush();
    return platform::run_editor(command_, path);
  }

  std::string command() const override { return command_; }

  std::optional<std::string> ask(const std::string& message, const std::string& question) override {
    std::istringstream lines(message);
    for (std::string line; std::getline(lines, line);)
      std::cerr << "bbsquote-tool: " << line << '\n';
    std::cerr << question << std::flush;
    std::string answer;
    // End of input is no answer (nullopt), while a bare Enter is an empty one. The newline ends
    // the question's line, which no typed Enter did.
    if (!std::getline(std::cin, answer)) {
      std::cerr << '\n';
      return std::nullopt;
    }
    return answer;
  }

  void remove(const std::string& path) override { platform::remove_private_file(path); }

 private:
  std::string command_;
};

}  // namespace

std::string choose_editor(const char* visual, const char* editor, const char* fallback) {
  // VISUAL goes before EDITOR, and one set to nothing counts as unset: with "" and "nano" the
  // choice is nano.
  for (const char* name : {visual, editor}) {
    if (name != nullptr && *name != '\0') return name;
  }
  return fallback;
}

std::unique_ptr<Editor> make_system_editor() {
  return std::make_unique<SystemEditor>();
}

}  // namespace bbsquote::tool
