// Quote.ctl: the operator's settings in one 118-byte record, and the values the run derives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "file_system.h"

namespace bbsquote {

inline constexpr std::size_t kControlRecordSize = 118;
inline constexpr std::size_t kFirstNameOffset = 0, kFirstNameSize = 25;
inline constexpr std::size_t kLastNameOffset = 25, kLastNameSize = 25;
inline constexpr std::size_t kLocationOffset = 50, kLocationSize = 25;
inline constexpr std::size_t kBbsTypeOffset = 75;
inline constexpr std::size_t kOutputPathOffset = 76, kOutputPathSize = 40;
inline constexpr std::size_t kSpareCountOffset = 116;

inline constexpr std::string_view kDefaultOutputPath = "C:\\WELCOME4.ANS";

/// The record's fields as stored, blank fill included.
struct ControlRecord {
  std::string first_name;  ///< 25 bytes
  std::string last_name;   ///< 25 bytes
  std::string location;    ///< 25 bytes
  char bbs_type = ' ';
  std::string output_path;  ///< 40 bytes
  std::int16_t spare_count = 0;
};

/// Decodes the first kControlRecordSize bytes of `bytes`; a shorter view reads as 0x00-filled.
ControlRecord decode_control_record(std::string_view bytes);

/// The 118 bytes of `record`, each text field blank-filled to its width. Throws Failure naming the
/// field when a field is longer than its width.
std::string encode_control_record(const ControlRecord& record);

/// First name and last name, each without trailing blanks, joined by one blank.
std::string display_name(const ControlRecord& record);

/// The location without its trailing blanks.
std::string trimmed_location(const ControlRecord& record);

/// The path the bulletin goes to: the output path without trailing blanks, or
/// kDefaultOutputPath when that is empty or exactly "0".
std::string effective_output_path(const ControlRecord& record);

/// Reads record 1 of the control file at `path` (a short file reads as 0x00-filled).
ControlRecord read_control_file(FileSystem& files, const std::string& path);
/// The same from `file`, already open, and closed here.
ControlRecord read_control_file(File& file);

}  // namespace bbsquote
