// The arm64 build's programs, run under qemu-aarch64 beside this machine's own: the same bulletin
// bytes from the same board, and the same board files from the same tool commands.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>

#include "quote_pool.h"
#include "testing/board.h"
#include "testing/expected_bulletin.h"
#include "testing/process.h"
#include "testing/test_support.h"

namespace bbsquote {
namespace {

using testing::control_record;
using testing::Launch;
using testing::Outcome;
using testing::quote_records;
using testing::read_file;
using testing::same_bytes;
using testing::TempDir;
using testing::write_file;

Outcome run(const TempDir& dir, std::vector<std::string> argv) {
  Launch l = testing::launch_in(dir.path(), std::move(argv));
  // Emulated programs run slower than native ones, and the limit has to leave room for them.
  l.time_limit = std::chrono::seconds(60);
  return testing::run_process(l);
}

// Puts the emulator and the program before the arguments, so {"list"} becomes emulator, program,
// "list". The list is taken by value, which leaves the caller's own unchanged.
std::vector<std::string> arm64(const char* program, std::vector<std::string> args = {}) {
  args.insert(args.begin(), {BBSQUOTE_QEMU_AARCH64, program});
  return args;
}

// Reads the ELF headers instead of running the file. A program that needs a dynamic loader names
// it in a PT_INTERP segment, so a table without one shows that it needs none.
TEST(Arm64, GeneratorIsStaticForAArch64) {
  const std::string image = read_file(BBSQUOTE_ARM64_EXE);
  ASSERT_GE(image.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr header;
  // Copied rather than cast, as the string's bytes need not be aligned for the struct; the size
  // check above keeps the copy inside the image.
  std::memcpy(&header, image.data(), sizeof header);
  EXPECT_EQ(header.e_machine, EM_AARCH64);
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    // Entries lie e_phentsize apart. With a table at 64 and entries of 56 bytes, entry 2 starts at
    // 64 + 2 * 56 = 176.
    const std::size_t at = header.e_phoff + i * header.e_phentsize;
    ASSERT_LE(at + sizeof segment, image.size());
    std::memcpy(&segment, image.data() + at, sizeof segment);
    EXPECT_NE(segment.p_type, static_cast<Elf64_Word>(PT_INTERP)) << "needs a dynamic loader";
  }
}

// Runs both builds on equal boards in separate directories and compares what they print and write.
// The native bulletin is also held against expected_bulletin, so an error common to both builds
// does not pass as agreement.
TEST(Arm64, BulletinsAreThisMachinesBytes) {
  std::string full_quote(64, '\xB2');  // a quote that fills its record
  // The new text is 20 bytes too (11 + 3 + 6), so the quote stays at 64.
  full_quote.replace(0, 20, "every byte \x82\x81\x9B shown");
  struct Case {
    const char* what;
    std::string control, pool, lands;
  };
  // lands is where the bulletin must turn up: "C:\TEXT\WELCOME.ANS" loses its drive and goes into
  // the existing directory "text". The strings with 0x00 inside are given a length, since a plain
  // literal would end at the first zero.
  const Case cases[] = {
      {"type B", control_record("Rosa", "Quill", "Dusty Modem", 'B', "out.ans"),
       encode_quote_record("only quote"), "out.ans"},
      {"type a, DOS path into a directory",
       control_record("Rosa", "Quill", "Dusty Modem", 'a', "C:\\TEXT\\WELCOME.ANS"),
       encode_quote_record("one"), "text/WELCOME.ANS"},
      {"type C, fields without blanks",
       control_record(std::string(25, 'F'), std::string(25, 'L'), std::string(25, 'P'), 'C',
                      "c.ans"),
       full_quote, "c.ans"},
      {"type d, code page 437 in every field",
       control_record("Zo\x89", "M\x81ller", "Caf\x82 \xDB\xB1\xB0", 'd', "d.ans"),
       encode_quote_record("Caf\x82 \xDB"), "d.ans"},
      {"type E, a spare count", control_record("Rosa", "", "Dusty", 'E', "e.ans", "\x34\x12"),
       encode_quote_record("e"), "e.ans"},
      {"no type, fields filled with 0x00",
       control_record(std::string("Rosa\0\0\0", 7), "Quill", std::string("Du\0sty", 6), 'Z',
                      "z.ans"),
       encode_quote_record("z"), "z.ans"},
      {"blank output path", control_record("Rosa", "Quill", "Dusty", 'B', ""),
       encode_quote_record("default"), "WELCOME4.ANS"},
      {"output path 0", control_record("Rosa", "Quill", "Dusty", 'B', "0"),
       encode_quote_record("zero"), "WELCOME4.ANS"},
      {"40-byte pool: the quote's end reads as 0x00",
       control_record("Rosa", "Q", "D", 'A', "p.ans"), std::string(40, 'q'), "p.ans"},
      {"90-byte pool rounds to one quote", control_record("Rosa", "Q", "D", 'A', "p.ans"),
       std::string(64, 'a') + std::string(26, 'b'), "p.ans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Checks the table itself: a field of the wrong length would otherwise show up later as a
    // puzzling difference.
    ASSERT_EQ(c.control.size(), 118u);
    TempDir here, there;
    for (const TempDir* d : {&here, &there}) {
      std::filesystem::create_directory(*d / "text");
      testing::write_board(d->path(), c.control, c.pool);
    }
    const Outcome native = run(here, {BBSQUOTE_BINARY});
    const Outcome emulated = run(there, arm64(BBSQUOTE_ARM64_EXE));
    ASSERT_EQ(native.exit_status, 0);
    ASSERT_EQ(emulated.exit_status, 0) << emulated.err;
    EXPECT_EQ(emulated.out, native.out);
    const std::string written = read_file(here / c.lands);
    EXPECT_TRUE(same_bytes(testing::expected_bulletin(written, c.control, c.pool), written));
    EXPECT_TRUE(same_bytes(written, read_file(there / c.lands)));
  }
}

// Gives both builds the same commands, each on its own directory, and compares the files after the
// last one. The order matters: "remove 1" takes out "one é", so the quotes starting with "two" and
// "three" remain.
TEST(Arm64, ToolWritesThisMachinesBoardFiles) {
  TempDir here, there;
  const std::vector<std::vector<std::string>> commands = {
      {"init", "--first", "Zoë", "--last", "Müller", "--location", "Café █", "--type", "B",
       "--output", "C:\\TEXT\\W.ANS"},
      {"add", "one é", "two █ ░▒▓"},
      {"remove", "1"},
      {"add", "three ½"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args.front());
    std::vector<std::string> native = {BBSQUOTE_TOOL};
    native.insert(native.end(), args.begin(), args.end());
    ASSERT_EQ(run(here, native).exit_status, 0);
    ASSERT_EQ(run(there, arm64(BBSQUOTE_ARM64_TOOL, args)).exit_status, 0);
  }
  // The arguments are UTF-8, while the pool holds one byte of code page 437 for each character: █
  // is stored as 0xDB and ½ as 0xAB.
  EXPECT_EQ(read_file(here / "Quote.dat"), quote_records({"two \xDB \xB0\xB1\xB2", "three \xAB"}));
  EXPECT_TRUE(same_bytes(read_file(here / "Quote.ctl"), read_file(there / "Quote.ctl")));
  EXPECT_TRUE(same_bytes(read_file(here / "Quote.dat"), read_file(there / "Quote.dat")));
  EXPECT_EQ(run(there, arm64(BBSQUOTE_ARM64_TOOL, {"list"})).out,
            run(here, {BBSQUOTE_TOOL, "list"}).out);
}

}  // namespace
}  // namespace bbsquote
