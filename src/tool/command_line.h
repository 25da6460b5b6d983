// Declaring a command on the command line: its options bound to a struct of its own, and its
// run function called with them once the command line picks it.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>

#include "command.h"

namespace bbsquote::tool {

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
