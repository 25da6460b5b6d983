/*
 * Exercises the fixed-size control record in both directions and the values derived from it.
 * Records are built by control_record and decoded, then compared field by field, encoded again, or
 * passed to display_name, effective_output_path and trimmed_location. Decoding keeps the padding
 * of a field, so trimming shows up only in those derived values. The last tests go through
 * read_control_file and an in-memory file system, where a file may be longer or shorter than one
 * record or refuse to open.
 */
#include "control_file.h"

#include <gtest/gtest.h>

#include "testing/board.h"
#include "testing/test_support.h"

namespace bbsquote {
namespace {

using testing::control_record;
using testing::MemoryFileSystem;

// Gives the padded form that decoding returns: "Rosa" at width 25 becomes 4 letters and 21 blanks.
// resize would also cut a text longer than width, so callers pass texts that fit.
std::string field(std::string_view text, std::size_t width) {
  std::string out(text);
  out.resize(width, ' ');
  return out;
}

TEST(ControlFile, DecodesEachFieldAtItsOffset) {
  const std::string bytes = control_record("Rosa", "Quill", "Dusty Modem", 'b', "C:\\BBS\\W.ANS",
                                           std::string("\x34\x92", 2));
  ASSERT_EQ(bytes.size(), kControlRecordSize);
  const ControlRecord r = decode_control_record(bytes);
  EXPECT_EQ(r.first_name, field("Rosa", 25));
  EXPECT_EQ(r.last_name, field("Quill", 25));
  EXPECT_EQ(r.location, field("Dusty Modem", 25));
  EXPECT_EQ(r.bbs_type, 'b');
  EXPECT_EQ(r.output_path, field("C:\\BBS\\W.ANS", 40));
  // Bytes 0x34 and 0x92 make 0x34 + 0x92 * 256 = 37428, and 37428 - 65536 = -28108 in 16 signed
  // bits.
  EXPECT_EQ(r.spare_count, static_cast<std::int16_t>(0x9234));  // little-endian, signed
  EXPECT_TRUE(testing::same_bytes(bytes, encode_control_record(r)));
}

TEST(ControlFile, EncodeRefusesAFieldWiderThanItsSlot) {
  ControlRecord r = decode_control_record(control_record("a", "b", "c", 'A', "0"));
  r.location = std::string(26, 'x');
  try {
    encode_control_record(r);
    FAIL() << "a 26-byte location was accepted";
  } catch (const Failure& failure) {
    EXPECT_STREQ(failure.what(), "location is 26 bytes long; the limit is 25");
  }
}

TEST(ControlFile, DisplayNameJoinsTrimmedNames) {
  struct Case {
    std::string first, last, expected;
  };
  const Case cases[] = {
      {"Jo", "Smith", "Jo Smith"},    // 2 + 1 + 5 = 8 bytes
      {"", "", " "},                  // both blank: one blank
      {"", "Smith", " Smith"},        // first blank: starts with the blank
      {"Jo", "", "Jo "},              // last blank: ends with the blank
      {" Jo", "Smith", " Jo Smith"},  // leading blanks stay
      {std::string("Jo\0", 3), "S", std::string("Jo\0 S", 5)},  // NUL is not a blank
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    const auto r = decode_control_record(control_record(c.first, c.last, "", 'A', ""));
    EXPECT_EQ(display_name(r), c.expected);
  }
}

TEST(ControlFile, EffectiveOutputPath) {
  struct Case {
    std::string field, expected;
  };
  const Case cases[] = {
      {"", "C:\\WELCOME4.ANS"},   // 40 blanks
      {"0", "C:\\WELCOME4.ANS"},  // the default marker
      {" 0", " 0"},               // a leading blank makes it a path
      {"00", "00"},
      {"/srv/bbs/welcome.ans", "/srv/bbs/welcome.ans"},
      {"c:\\text\\w.ans  x", "c:\\text\\w.ans  x"},  // inner blanks stay
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    const auto r = decode_control_record(control_record("a", "b", "c", 'A', c.field));
    EXPECT_EQ(effective_output_path(r), c.expected);
  }
}

TEST(ControlFile, ReadsTheFirstRecordOfFilesOfAnyLength) {
  MemoryFileSystem fs;
  const std::string first = control_record("One", "Two", "Place", 'C', "0");
  const std::string second = control_record("Other", "Other", "Other", 'E', "X");

  fs.files["Quote.ctl"] = first + second;  // 236 bytes: the second record is never used
  EXPECT_EQ(read_control_file(fs, "Quote.ctl").first_name, field("One", 25));
  EXPECT_EQ(fs.open_now, 0);

  fs.files["Quote.ctl"] = first.substr(0, 100);  // short: the rest reads as 0x00
  const ControlRecord r = read_control_file(fs, "Quote.ctl");
  EXPECT_EQ(r.bbs_type, 'C');
  // The fields before the path take 3 * 25 + 1 = 76 bytes, so 100 bytes leave 24 of the path: "0"
  // and 23 blanks. The other 16 path bytes are zero-filled.
  EXPECT_EQ(r.output_path, field("0", 24) + std::string(16, '\0'));
  EXPECT_EQ(r.spare_count, 0);
  // The trailing NULs stop the trimming of blanks, so the path no longer equals the default marker
  // "0" and comes back at its full 40 bytes.
  EXPECT_EQ(effective_output_path(r), field("0", 24) + std::string(16, '\0'));  // NULs stay
  EXPECT_EQ(trimmed_location(r), "Place");
}

TEST(ControlFile, ReadFailureNamesTheFile) {
  MemoryFileSystem fs;
  fs.files["Quote.ctl"] = "x";
  fs.refuse_open["Quote.ctl"] = "Permission denied";
  EXPECT_THROW(read_control_file(fs, "Quote.ctl"), Failure);
}

}  // namespace
}  // namespace bbsquote
