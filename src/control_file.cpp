/*
 * Converts between the fixed 118-byte record and its fields, and derives the display name,
 * location and output path from them. Decoding keeps the fill bytes, so blanks are trimmed only
 * when a value is derived; encoding starts from an all-blank record, which pads the short fields.
 * One reading overload opens the file and passes it to the other, which reads, decodes and closes
 * it.
 */
#include "control_file.h"

#include "byte_strings.h"
#include "failure.h"
#include "format_limits.h"
#include "record_file.h"

namespace bbsquote {
namespace {

// Overwrites just as many bytes as `value` has, so the record keeps its length and the blanks
// after a short value.
void put_field(std::string& record, std::size_t offset, std::size_t width, std::string_view value,
               std::string_view field) {
  if (value.size() > width) {
    throw Failure(too_long_message(field, value.size(), width));
  }
  record.replace(offset, value.size(), value);
}

}  // namespace

ControlRecord decode_control_record(std::string_view bytes) {
  std::string raw(kControlRecordSize, '\0');
  // An 80-byte input fills bytes 0 to 79 and leaves 80 to 117 zero, so the offsets below stay in
  // range.
  raw.replace(0, std::min(bytes.size(), kControlRecordSize), bytes.substr(0, kControlRecordSize));
  ControlRecord record;
  record.first_name = raw.substr(kFirstNameOffset, kFirstNameSize);
  record.last_name = raw.substr(kLastNameOffset, kLastNameSize);
  record.location = raw.substr(kLocationOffset, kLocationSize);
  record.bbs_type = raw[kBbsTypeOffset];
  record.output_path = raw.substr(kOutputPathOffset, kOutputPathSize);
  // Low byte first, and unsigned so that a set top bit does not spread: 0xFE then 0xFF gives -2.
  const auto low = static_cast<unsigned char>(raw[kSpareCountOffset]);
  const auto high = static_cast<unsigned char>(raw[kSpareCountOffset + 1]);
  record.spare_count = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
  return record;
}

std::string encode_control_record(const ControlRecord& record) {
  std::string raw(kControlRecordSize, ' ');
  put_field(raw, kFirstNameOffset, kFirstNameSize, record.first_name, "first name");
  put_field(raw, kLastNameOffset, kLastNameSize, record.last_name, "last name");
  put_field(raw, kLocationOffset, kLocationSize, record.location, "location");
  raw[kBbsTypeOffset] = record.bbs_type;
  put_field(raw, kOutputPathOffset, kOutputPathSize, record.output_path, "output path");
  const auto spare = static_cast<std::uint16_t>(record.spare_count);
  raw[kSpareCountOffset] = static_cast<char>(spare & 0xFF);
  raw[kSpareCountOffset + 1] = static_cast<char>(spare >> 8);
  return raw;
}

std::string display_name(const ControlRecord& record) {
  std::string name(trim_trailing_blanks(record.first_name));
  name += ' ';
  name += trim_trailing_blanks(record.last_name);
  return name;
}

std::string trimmed_location(const ControlRecord& record) {
  return std::string(trim_trailing_blanks(record.location));
}

std::string effective_output_path(const ControlRecord& record) {
  const std::string_view path = trim_trailing_blanks(record.output_path);
  // NUL is no blank: a zero-filled path is returned as it stands, not replaced by the default.
  return std::string(path.empty() || path == "0" ? kDefaultOutputPath : path);
}

ControlRecord read_control_file(FileSystem& files, const std::string& path) {
  // The temporary from open() lives until the whole call returns.
  return read_control_file(*files.open(path, OpenMode::read));
}

ControlRecord read_control_file(File& file) {
  ControlRecord record = decode_control_record(read_record(file, kControlRecordSize, 1));
  file.close();
  return record;
}

}  // namespace bbsquote
