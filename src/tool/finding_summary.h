// What a long list of findings comes to: each reason with how often it came and where first, in
// a few lines a person reads, for an import of a whole collection.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bbsquote::tool {

/// A finding split in two: where it stands ("quotes.txt:14", "quotes.txt:14, column 3",
/// "argument 2") and why, with what tells one case from another left out where a reason carries
/// it ("quote is 70 bytes long; the limit is 64" is "quote is over 64 bytes long").
struct FindingParts {
  std::string_view where;
  std::string reason;
};

/// `line` ("WHERE: WHY" or "WHERE, column N: WHY") in its parts; a line without ": " is all
/// reason.
FindingParts parts_of(std::string_view line);

/// The most problems listed one by one; the rest are counted.
inline constexpr std::size_t kProblemsShown = 20;

/// The most reasons given a line each in a summary, and the places named on each.
inline constexpr std::size_t kReasonsShown = 12;
inline constexpr std::size_t kPlacesShown = 3;

/// `lines` summed up, one line for each reason, the most frequent first (the first found where
/// as frequent): "N: REASON (WHERE, WHERE, WHERE, ...)", each place without its column; past
/// kReasonsShown, one line counts the rest.
std::vector<std::string> summarize_findings(const std::vector<std::string>& lines);

}  // namespace bbsquote::tool
