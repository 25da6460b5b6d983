/*
 * Recognises the journal by comparing the device:inode text in JOURNAL_STREAM with what fstat
 * reports for the descriptor, so a stream redirected elsewhere gives false.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "journal_stream.h"

namespace bbsquote::tool {

bool is_journal_stream(int fd) {
  const char* named = std::getenv("JOURNAL_STREAM");
  if (named == nullptr) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  return std::string(named) == std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
                                   std::to_string(static_cast<unsigned long long>(st.st_ino));
}

}  // namespace bbsquote::tool
