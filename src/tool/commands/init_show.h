// The board's settings: init writes Quote.ctl, show reads it back as a person reads it.
#pragma once

#include <optional>
#include <string>

#include "command.h"

namespace bbsquote::tool {

struct InitRequest {
  std::string first_name, last_name, location;
  std::string type;          ///< "A" to "E" in either case, or "none"
  std::string output = "0";  ///< the output path as the generator reads it; "0" is the default
  bool force = false;        ///< replace an existing Quote.ctl
};

struct InitResult {
  /// What was written, on a line: the names, the codes of the type letter, the bulletin's path
  /// as the generator takes it and the file it names on this host.
  std::string written;
  /// The bulletin's directory on this host, when it does not exist (yet).
  std::optional<std::string> missing_directory;
  /// The bulletin's directory on this host, where the output path leads to one.
  std::optional<std::string> output_directory;
  /// The DOS device the bulletin's name opens on DOS and Windows (where the path is refused).
  std::optional<std::string> device;
};

/// Writes Quote.ctl from `values`, each field checked against its width after conversion.
InitResult run_init(Context& context, const InitRequest& values);

/// The control record as a person reads it, with what the generator derives from it.
std::string run_show(Context& context);

/// Declares init and show.
void setup_init_show(CLI::App& app, Action& chosen);

}  // namespace bbsquote::tool
