// The process itself: what it sets up before anything else, and who it runs as.
#pragma once

namespace bbsquote {

/// Sets up the process for a run of either program: a write past a file-size limit then fails
/// with an error the run can report, instead of ending the process.
void prepare_process();

/// True when the process has the rights of the system's administrator (root).
bool running_as_root();

}  // namespace bbsquote
