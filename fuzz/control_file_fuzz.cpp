// Any bytes as Quote.ctl: the record decodes, its derivations hold, and it encodes back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "byte_strings.h"
#include "control_file.h"
#include "dos_path.h"
#include "failure.h"
#include "testing/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace bbsquote;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  testing::MemoryFileSystem files;
  files.files["Quote.ctl"] = bytes;
  const ControlRecord r = read_control_file(files, "Quote.ctl");

  // The expected encoding always has the record's fixed size: a shorter input counts as if
  // followed by NULs, and bytes past kControlRecordSize are left out of the comparison.
  std::string padded = bytes.substr(0, kControlRecordSize);
  padded.resize(kControlRecordSize, '\0');
  if (encode_control_record(r) != padded) std::abort();

  const std::string name = display_name(r);
  if (name != std::string(trim_trailing_blanks(r.first_name)) + " " +
                  std::string(trim_trailing_blanks(r.last_name))) {
    std::abort();
  }
  const std::string output = effective_output_path(r);
  // A loose ceiling: the sum leaves room for a full path field and the default path together, so
  // it holds whichever one supplies the result.
  if (output.empty() || output.size() > kOutputPathSize + kDefaultOutputPath.size()) std::abort();
  try {
    const std::string host = host_path(files, output);
    for (const char c : host) {
      // Without the cast, a byte such as 0x82 would be -126 where char is signed and would be
      // taken for a control byte.
      if (static_cast<unsigned char>(c) < 0x20) std::abort();  // control bytes never get through
    }
  } catch (const Failure&) {
  }
  return 0;
}
