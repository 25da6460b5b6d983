// How bbsquote-tool's run ended, as its exit status.
#pragma once

namespace bbsquote::tool {

enum class ExitStatus : int {
  success = 0,
  failure = 1,  ///< a command failed, check found that the generator would fail, or search
                ///< found nothing
  usage = 2,    ///< the command line was wrong
};

}  // namespace bbsquote::tool
