/*
 * Turns a size past its field's width into a Limit, and a Limit into the sentence that reports it.
 */
#include "limit.h"

#include "record_file.h"

namespace bbsquote::tool {

std::optional<Limit> over_limit(std::string field, std::size_t width, std::size_t actual,
                                Limit::Unit unit) {
  // The width itself still fits: for 25, an actual of 25 gives nullopt and 26 a Limit.
  if (actual <= width) return std::nullopt;
  return Limit{std::move(field), width, actual, unit};
}

std::string describe(const Limit& limit) {
  if (limit.unit == Limit::Unit::quotes) {
    return limit.field + " would hold " + std::to_string(limit.actual) + " quotes; the limit is " +
           std::to_string(limit.width);
  }
  return too_long_message(limit.field, limit.actual, limit.width);
}

}  // namespace bbsquote::tool
