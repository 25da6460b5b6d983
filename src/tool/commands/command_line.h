// Declaring a command on the command line: its options bound to a struct of its own, and its
// run function called with them once the command line picks it.
#pragma once

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "command.h"

namespace bbsquote::tool {

/// For an option that names something ("a user"): an empty word is a mistake on the command
/// line, never a way to ask for the default.
inline CLI::Validator names(const std::string& what) {
  return CLI::Validator(
      [what](std::string& value) {
        return value.empty() ? "must name " + what + ", not \"\"" : std::string();
      },
      "");
}

/// For an option that takes a number from 0 to `most`, with `what` it counts ("seconds"): a
/// number beyond the range, or none at all (nan, inf), is a mistake on the command line.
inline CLI::Validator number_up_to(long long most, const std::string& what) {
  return CLI::Validator(
      [most, what](std::string& value) {
        // Read as C reads it, whatever the locale's decimal point.
        const std::size_t start = std::min(value.find_first_not_of(' '), value.size());
        double number = 0;
        const auto [end, error] =
            std::from_chars(value.data() + start, value.data() + value.size(), number);
        const bool fits = error == std::errc() && end == value.data() + value.size() &&
                          std::isfinite(number) && number >= 0 &&
                          number <= static_cast<double>(most);
        return fits ? std::string()
                    : "must be a number of " + what + " from 0 to " + std::to_string(most) +
                          ", not \"" + value + "\"";
      },
      "");
}

/// For an option that counts `what` ("lines"): digits alone, so that "-5" is no count.
inline CLI::Validator count_of_what(const std::string& what) {
  return CLI::Validator(
      [what](std::string& value) {
        return !value.empty() && value.find_first_not_of("0123456789") == std::string::npos
                   ? std::string()
                   : "must be a number of " + what + ", not \"" + value + "\"";
      },
      "");
}

/// The options of a command that has none.
struct NoOptions {};

/// Makes `run` what the program does when the command line picks `command`, given the values of
/// the command's options: the Options returned, for the options to be bound to, which live as
/// long as the command does.
template <typename Options>
Options& bind_command(CLI::App* command, Action& chosen,
                      std::function<ExitStatus(Context&, const Options&)> run) {
  auto options = std::make_shared<Options>();
  command->callback([options, run = std::move(run), &chosen] {
    chosen = [options, run](Context& context) { return run(context, *options); };
  });
  return *options;
}

}  // namespace bbsquote::tool
