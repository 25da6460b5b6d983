#include "journal_stream.h"

namespace bbsquote::tool {

bool is_journal_stream(int) {
  return false;
}  // no journal there

}  // namespace bbsquote::tool
