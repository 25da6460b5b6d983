#include <windows.h>

#include "process.h"
#include "wide_path_win32.h"

namespace bbsquote {
namespace {

BOOL WINAPI ignore_break(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

// Windows has no file-size signal: a write past a quota fails by itself. A closed output fails
// the write, and no signal ends the process before the console's mode can be put back. The tool
// takes its paths from a UTF-16 command line, which UTF-8 carries whole.
void prepare_process(Program program) {
  if (program == Program::generator) SetConsoleCtrlHandler(ignore_break, TRUE);
  if (program == Program::tool) use_utf8_paths();
}

void restore_before_ending(void (*)()) {}

// The board's files are guarded by access lists there, which the tool's check does not read.
bool running_as_root() {
  return false;
}

}  // namespace bbsquote
