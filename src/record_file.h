// Files read as consecutive fixed-length records.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "file_system.h"

namespace bbsquote {

/// Up to `length` bytes of `file` from `offset`: fewer only where the file ends.
std::string read_bytes(File& file, std::uint64_t offset, std::size_t length);

/// Record `number` (from 1) of `length` bytes: bytes length × (number − 1) onwards of `file`.
/// Bytes the file does not supply read as 0x00.
std::string read_record(File& file, std::size_t length, std::uint64_t number);

}  // namespace bbsquote
