/*
 * Implements Editor on the real terminal and the platform's private files. The path returned by
 * make_private_file is the key under which the platform's record of the file is held, and running
 * the editor, reading back and removing all look that record up again. The editor command is
 * chosen once, at construction, so having none fails before any file is made.
 */
#include "editor.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>

#include "editor_platform.h"
#include "failure.h"

namespace bbsquote::tool {
namespace {

class SystemEditor final : public Editor {
 public:
  SystemEditor()
      : command_(choose_editor(std::getenv("VISUAL"), std::getenv("EDITOR"),
                               platform::kFallbackEditors, platform::command_exists)) {}

  std::string make_private_file(std::string_view text) override {
    // The path is copied out first, since the record that holds it is then moved into the map.
    platform::PrivateFile file = platform::make_private_file(text);
    const std::string path = file.path;
    files_.emplace(path, std::move(file));
    return path;
  }

  std::optional<std::string> edit(const std::string& path) override {
    // What was said so far comes before the editor takes the terminal.
    std::cout.flush();
    std::cerr.flush();
    // at() throws for a path that this object did not make or has already removed.
    return platform::run_editor(command_, files_.at(path));
  }

  std::optional<ReadChunk> open_edited(const std::string& path) override {
    return platform::open_edited(files_.at(path));
  }

  std::string command() const override { return command_; }

  std::optional<std::string> ask(const std::string& message, const std::string& question) override {
    std::istringstream lines(message);
    for (std::string line; std::getline(lines, line);)
      std::cerr << "bbsquote-tool: " << line << '\n';
    std::cerr << question << std::flush;
    std::string answer;
    // At the end of input the user typed no newline, so one is written to finish the question's
    // line.
    if (!std::getline(std::cin, answer)) {
      std::cerr << '\n';
      return std::nullopt;
    }
    return answer;
  }

  void remove(const std::string& path) override {
    const auto found = files_.find(path);
    // An unknown or already removed path is ignored, so removing twice does no harm.
    if (found == files_.end()) return;
    platform::remove_private_file(found->second);
    files_.erase(found);
  }

 private:
  std::string command_;
  std::map<std::string, platform::PrivateFile> files_;
};

}  // namespace

std::string choose_editor(const char* visual, const char* editor,
                          const std::vector<std::string>& fallbacks,
                          bool (*exists)(const std::string& command)) {
  for (const char* name : {visual, editor}) {
    if (name != nullptr && *name != '\0') return name;
  }
  for (const auto& fallback : fallbacks) {
    if (exists(fallback)) return fallback;
  }
  // Builds the list for the message: fallbacks a and b give "neither a nor b is on this system", a
  // alone gives "a is not on this system".
  std::string tried;
  for (const auto& fallback : fallbacks) tried += (tried.empty() ? "" : " nor ") + fallback;
  if (fallbacks.size() > 1) tried = "neither " + tried;
  throw Failure("no editor to run: set VISUAL or EDITOR to your editor's command (" + tried +
                (fallbacks.size() > 1 ? " is" : " is not") + " on this system)");
}

std::unique_ptr<Editor> make_system_editor() {
  return std::make_unique<SystemEditor>();
}

}  // namespace bbsquote::tool
