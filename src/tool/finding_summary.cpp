/*
 * Groups findings by reason and lists the largest groups first. parts_of() splits a line at its
 * first ": " and reason_of() strips what varies, so that like findings share one map key;
 * summarize_findings() counts, sorts and writes them. Places are views into the caller's lines,
 * not copies, so those must outlive them.
 */
#include "finding_summary.h"

#include <algorithm>
#include <map>

namespace bbsquote::tool {
namespace {

constexpr std::string_view kColumn = ", column ";

// The reason without what differs from one case to the next: a length, a byte's place, the
// path a file was first reached by.
std::string reason_of(std::string_view why) {
  constexpr std::string_view kLimit = " bytes long; the limit is ";
  // The limit stays in the reason, so quotes over 64 bytes and over 80 form two groups.
  if (const auto at = why.find(kLimit);
      at != std::string_view::npos && why.starts_with("quote is ")) {
    return "quote is over " + std::string(why.substr(at + kLimit.size())) + " bytes long";
  }
  // Where cut is missing, find() gives npos and substr() keeps the whole text.
  const auto up_to = [why](std::string_view cut) {
    return std::string(why.substr(0, why.find(cut)));
  };
  if (why.starts_with("not valid ")) return up_to(" at byte ");
  if (why.starts_with("the same ")) return up_to(" as ") + " as one read before";
  return std::string(why);
}

}  // namespace

FindingParts parts_of(std::string_view line) {
  const std::size_t colon = line.find(": ");
  if (colon == std::string_view::npos) return {{}, std::string(line)};
  return {line.substr(0, colon), reason_of(line.substr(colon + 2))};
}

std::vector<std::string> summarize_findings(const std::vector<std::string>& lines) {
  struct Group {
    std::size_t first;  // where it was first found, to keep the order of equal counts
    std::size_t count = 0;
    std::vector<std::string_view> places;
  };
  std::map<std::string, Group> groups;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const FindingParts parts = parts_of(lines[i]);
    // try_emplace leaves a group already there alone, so first stays the index of its earliest
    // line.
    Group& group = groups.try_emplace(parts.reason, Group{i, 0, {}}).first->second;
    ++group.count;
    if (group.places.size() < kPlacesShown && !parts.where.empty()) {
      group.places.push_back(parts.where.substr(0, parts.where.find(kColumn)));
    }
  }
  // These pointers into the map hold because nothing is added or removed from here on.
  std::vector<std::pair<const std::string*, const Group*>> order;
  for (const auto& [reason, group] : groups) order.emplace_back(&reason, &group);
  // No two groups share a first, so the order is fully settled though sort() is not stable.
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
    return a.second->count != b.second->count ? a.second->count > b.second->count
                                              : a.second->first < b.second->first;
  });
  std::vector<std::string> out;
  std::size_t rest = 0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto& [reason, group] = order[i];
    if (i >= kReasonsShown) {
      // This sums findings, not reasons: with 14 reasons, the last two found 4 and 1 times, the
      // closing line is "5: 2 other reasons".
      rest += group->count;
      continue;
    }
    std::string line = std::to_string(group->count) + ": " + *reason;
    if (!group->places.empty()) {
      line += " (";
      for (std::size_t p = 0; p < group->places.size(); ++p) {
        line += (p == 0 ? "" : ", ") + std::string(group->places[p]);
      }
      line += group->count > group->places.size() ? ", ...)" : ")";
    }
    out.push_back(std::move(line));
  }
  if (order.size() > kReasonsShown) {
    out.push_back(std::to_string(rest) + ": " + std::to_string(order.size() - kReasonsShown) +
                  " other reasons");
  }
  return out;
}

}  // namespace bbsquote::tool
