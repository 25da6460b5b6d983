// The process itself: what it sets up before anything else, and who it runs as.
#pragma once

namespace bbsquote {

/// The program a process runs; each sets up what it needs.
enum class Program { generator, tool };

/// Sets up the process before anything else. For both programs a write past a file-size limit
/// then fails with an error the run can report, instead of ending the process. The generator
/// also goes on when its output is closed and when a break request (Ctrl-C) comes.
void prepare_process(Program program);

/// POSIX: from now on `restore` (async-signal-safe) is called before a signal ends the process,
/// to put back what the process changed outside itself, such as a terminal's mode; nullptr
/// gives the signals back what they did before. Signals the process ignores stay ignored.
void restore_before_ending(void (*restore)());

/// True when the process has the rights of the system's administrator (root).
bool running_as_root();

}  // namespace bbsquote
