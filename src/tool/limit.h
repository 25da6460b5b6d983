// The widths the board's formats set, and the one way a value over its width is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "quote_pool.h"

namespace bbsquote::tool {

/// A value longer (or larger) than its field allows.
struct Limit {
  enum class Unit { bytes, quotes };
  std::string field;   ///< "first name", "quote", "Quote.dat"
  std::size_t width;   ///< the most the field holds
  std::size_t actual;  ///< what the value needs
  Unit unit = Unit::bytes;
};

/// The limit broken, if `actual` is more than `width`.
std::optional<Limit> over_limit(std::string field, std::size_t width, std::size_t actual,
                                Limit::Unit unit = Limit::Unit::bytes);

/// "first name is 26 bytes long; the limit is 25", or for a count of quotes "Quote.dat would
/// hold 32768 quotes; the limit is 32767".
std::string describe(const Limit& limit);

}  // namespace bbsquote::tool
