// A board's two input files as the tests write them.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace bbsquote::testing {

/// A Quote.ctl record made byte by byte: each field cut or blank-filled to its width, then the
/// first two bytes of `spare`. Raw bytes, so that a case may hold what the tool would never write.
std::string control_record(std::string_view first, std::string_view last, std::string_view location,
                           char type, std::string_view output,
                           std::string_view spare = {"\0\0", 2});

/// A Quote.dat of `quotes`, one blank-filled record each, in order.
std::string quote_records(std::initializer_list<std::string_view> quotes);

/// Writes Quote.ctl and Quote.dat into `directory`.
void write_board(const std::filesystem::path& directory, std::string_view control,
                 std::string_view pool);

}  // namespace bbsquote::testing
