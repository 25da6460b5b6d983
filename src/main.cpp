// bbsquote: writes a bulletin with a random quote for a BBS to show its callers.
#include "clock.h"
#include "console.h"
#include "file_system.h"
#include "keyboard.h"
#include "process.h"
#include "run_sequence.h"

int main() {
  bbsquote::prepare_process(bbsquote::Program::generator);
  const auto files = bbsquote::make_system_file_system();
  const auto console = bbsquote::make_terminal_console();
  const auto keyboard = bbsquote::make_terminal_keyboard();
  const auto clock = bbsquote::make_system_clock();
  bbsquote::Host host{*files, *console, *keyboard, *clock};
  return bbsquote::run(host);
}
