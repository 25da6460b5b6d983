// The pool as text that import reads back: the export command, and the text edit starts from.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "command.h"
#include "quote_text.h"

namespace bbsquote::tool {

/// Writes the pool to `out` as text in the locale's character set (or, raw, as bytes), which
/// import reads back as the same Quote.dat. A quote that a text file cannot hold as it is, or
/// that the locale's character set cannot show, is a Failure that names it, before anything is
/// written.
void run_export(Context& context, TextFormat format, std::ostream& out);

/// The same for the records `pool`; a refusal says "nothing was " + `verb` + "ed", and how
/// --raw would `verb` them where it would.
void write_pool_text(const Cp437Codec& codec, std::string_view pool, TextFormat format,
                     std::ostream& out, const std::string& verb);

/// Declares --format on `command`, bound to `format`: "text" or "fortune".
void add_format_option(CLI::App* command, TextFormat& format);

/// Declares export.
void setup_export(CLI::App& app, Action& chosen);

}  // namespace bbsquote::tool
