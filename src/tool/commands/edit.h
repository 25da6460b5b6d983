// edit: the pool as text in the user's editor, put back in one rewrite once it checks out.
#pragma once

#include "add_import.h"
#include "command.h"
#include "editor.h"
#include "quote_text.h"

namespace bbsquote::tool {

struct EditResult {
  enum class End {
    replaced,   ///< the edited text is the pool now
    unchanged,  ///< the text gives the pool as it was: nothing written
    discarded,  ///< the text had problems and the user gave it up
  };
  End end = End::unchanged;
  AddResult replaced;  ///< with `replaced`
};

/// Writes the pool as text in the locale (the same text export writes) to a private file,
/// runs the editor on it, holding no lock meanwhile, and reads the file back as import reads
/// one. With problems, shows them and asks whether to edit again or discard; without, makes
/// the text the whole pool in one rewrite. A pool that changed on disk meanwhile is not written
/// over: the edited file is kept and a Failure says where, as it does when the write fails.
/// The file is removed otherwise; a file the editor removed is a Failure that says so.
EditResult run_edit(Context& context, Editor& editor, TextFormat format);

/// Declares edit.
void setup_edit(CLI::App& app, Action& chosen);

}  // namespace bbsquote::tool
