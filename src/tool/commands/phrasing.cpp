/*
 * Words counts and lists of lines for the tool's messages, making each line printable first and
 * shortening long lists unless all are asked for.
 */
#include "phrasing.h"

#include <algorithm>

#include "finding_summary.h"

namespace bbsquote::tool {

// Only 1 is singular, so zero gives "0 lines"; the noun must form its plural with a plain "s".
std::string count_of(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string listing(const Cp437Codec& codec, const std::vector<std::string>& lines,
                    const std::string& prefix, bool all) {
  const std::size_t shown = all ? lines.size() : std::min(lines.size(), kProblemsShown);
  std::string text;
  for (std::size_t i = 0; i < shown; ++i) text += prefix + codec.printable(lines[i]) + "\n";
  // With a limit of 20, 23 lines would end in "... and 3 more".
  if (lines.size() > shown) {
    text += "... and " + std::to_string(lines.size() - shown) + " more\n";
  }
  return text;
}

std::string summary_listing(const Cp437Codec& codec, const std::vector<std::string>& lines,
                            const std::string& prefix, bool all) {
  if (all || lines.size() <= kProblemsShown) return listing(codec, lines, prefix, true);
  std::string text;
  for (const auto& line : summarize_findings(lines)) text += prefix + codec.printable(line) + "\n";
  // The total counts the original lines, not the summarized ones.
  return text + prefix + std::to_string(lines.size()) + " in all: --list-all names each\n";
}

}  // namespace bbsquote::tool
