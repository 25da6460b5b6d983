// A bulletin as a caller sees it, on the terminal or as a PNG picture.
#pragma once

#include <optional>
#include <string>

#include "command.h"

namespace bbsquote::tool {

struct PreviewRequest {
  std::optional<std::string> file;  ///< an existing bulletin; else one composed from the board
  int quote = 0;                    ///< the record to compose with; 0 chooses as a run does
  bool pause = false;               ///< wait at each pause code, as the board would
  std::string png;                  ///< render to this PNG file instead of the terminal; a board
                                    ///< file or an existing file that is no PNG is refused
};

/// Writes the bulletin to `context.out`, or as a PNG file. The board's output file and error.dat
/// are not touched; `context.wait_for_key` is called at each pause code when `values.pause`.
void run_preview(Context& context, const PreviewRequest& values);

/// Declares preview.
void setup_preview(CLI::App& app, Action& chosen);

}  // namespace bbsquote::tool
