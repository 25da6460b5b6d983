#include "testing/expected_bulletin.h"

#include <regex>
#include <stdexcept>
#include <vector>

#include "testing/test_support.h"

// Made without the code under test: the rows are the golden file's, written by its own script from
// the layout's notation, and the fields are read off the board's files here, so that a fault in
// decoding the record, choosing the codes or composing the bulletin shows in every end-to-end run.
namespace bbsquote::testing {
namespace {

constexpr std::size_t kRecord = 64;

// The golden bulletin's fields, which each test's fields stand in for.
constexpr std::string_view kGoldenClear = "@CLS@";
constexpr std::string_view kGoldenPause = "@PAUSE@";
constexpr std::string_view kGoldenFields[] = {
    "1234", "         Rosa Quillfeather", "The Dusty Modem", "you measure your patience in baud."};
constexpr std::size_t kFieldRows[] = {0, 2, 3, 9};

std::string_view without_suffix(std::string_view text, std::string_view suffix) {
  if (!text.ends_with(suffix)) throw std::logic_error("the golden bulletin has changed");
  return text.substr(0, text.size() - suffix.size());
}

// The 22 rows of the golden bulletin without their fields.
const std::vector<std::string>& golden_rows() {
  static const std::vector<std::string> rows = [] {
    const std::string golden = read_file(BBSQUOTE_TEST_DATA_DIR "/bulletin_golden.ans");
    std::string_view rest = golden;
    if (!rest.starts_with(kGoldenClear)) throw std::logic_error("the golden bulletin has changed");
    rest.remove_prefix(kGoldenClear.size());
    rest = without_suffix(rest, std::string(kGoldenPause) + std::string(kGoldenClear));
    std::vector<std::string> found;
    for (std::size_t end; (end = rest.find("\r\n")) != std::string_view::npos;) {
      found.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end + 2);
    }
    found.emplace_back(rest);
    if (found.size() != 22) throw std::logic_error("the golden bulletin has changed");
    for (std::size_t i = 0; i < 4; ++i) {
      found[kFieldRows[i]] = std::string(without_suffix(found[kFieldRows[i]], kGoldenFields[i]));
    }
    return found;
  }();
  return rows;
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// `length` bytes at `offset`, 0x00 beyond the end of `bytes`.
std::string field(const std::string& bytes, std::size_t offset, std::size_t length) {
  std::string out = offset < bytes.size() ? bytes.substr(offset, length) : std::string();
  out.resize(length, '\0');
  return out;
}

// The pool's size: the quote file's length in records, rounded half to even.
std::size_t pool_of(std::size_t bytes) {
  std::size_t records = bytes / kRecord;
  const std::size_t rest = bytes % kRecord;
  if (rest > kRecord / 2 || (rest == kRecord / 2 && records % 2 == 1)) ++records;
  return records;
}

}  // namespace

std::string expected_bulletin(const std::string& written, const std::string& control,
                              const std::string& pool) {
  std::smatch m;
  if (!std::regex_search(written, m, std::regex("Quote Number: ([0-9]+)\r\n"))) {
    return "(no quote number)";
  }
  const std::size_t number = std::stoul(m[1]);
  const std::size_t records = pool_of(pool.size());
  if (number < 1 || number > std::max<std::size_t>(records, 1)) {
    return "(quote " + std::to_string(number) + " lies outside the pool of " +
           std::to_string(records) + ")";
  }
  const std::string name =
      trimmed(trimmed(field(control, 0, 25)) + " " + trimmed(field(control, 25, 25)));
  const std::string location = trimmed(field(control, 50, 25));
  char type = field(control, 75, 1)[0];
  if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 'a' + 'A');
  std::string clear, pause;
  if (type == 'A' || type == 'C') {
    clear = "\x0C";
    pause = "\x01";
  } else if (type == 'B' || type == 'D') {
    clear = "@CLS@";
    pause = "@PAUSE@";
  } else if (type == 'E') {
    clear = "%CL";
    pause = "%PA";
  }
  const std::string quote = trimmed(field(pool, (number - 1) * kRecord, kRecord));

  std::vector<std::string> rows = golden_rows();
  rows[0] += std::to_string(number);
  rows[2] += std::string(9, ' ') + name;
  rows[3] += location;
  rows[9] += quote;
  std::string bulletin = clear;
  for (std::size_t i = 0; i < 21; ++i) bulletin += rows[i] + "\r\n";
  return bulletin + rows[21] + pause + clear + "\r\n";
}

}  // namespace bbsquote::testing
