#include <signal.h>
#include <unistd.h>

#include "process.h"

namespace bbsquote {

void prepare_process() {
  // SIGXFSZ's default ends the process mid-write, leaving no log line and a temporary file.
  ::signal(SIGXFSZ, SIG_IGN);
}

bool running_as_root() {
  return ::geteuid() == 0;
}

}  // namespace bbsquote
