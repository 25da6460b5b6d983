#include "preview.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "caller_view.h"
#include "code_sets.h"
#include "command_line.h"
#include "failure.h"
#include "quote_pool.h"
#include "record_file.h"
#include "run_sequence.h"
#ifdef BBSQUOTE_HAVE_PNG
#include "board_guard.h"
#include "png_render.h"
#endif

namespace bbsquote::tool {
namespace {

#ifdef BBSQUOTE_HAVE_PNG
// A PNG may take the place of nothing but an older PNG.
void check_png_target(FileSystem& files, const std::string& png) {
  refuse_board_file(files, png, "a PNG");
  std::optional<std::uint64_t> size;
  try {
    size = files.regular_file_size(png);
  } catch (const Failure&) {
    return;  // no regular file: a device or a pipe is written through, never replaced
  }
  if (!size) return;
  auto file = files.open(png, OpenMode::read);
  const std::string start = read_bytes(*file, 0, 8);
  file->close();
  if (!start.empty() && start != "\x89PNG\r\n\x1A\n") {
    throw Failure(png + " exists and is not a PNG picture; it is not written over");
  }
}
#endif

// A bulletin file is read up to this size: far more than any bulletin holds, ANSI art of many
// screens included, and little enough to hold in memory whatever the file is.
constexpr std::size_t kLongestBulletin = std::size_t{1} << 20;

// The start of the bulletin file at `path`, up to kLongestBulletin.
std::string read_bulletin(Context& context, const std::string& path) {
  auto file = context.files.open(path, OpenMode::read);
  const std::uint64_t size = file->size();
  const std::size_t most = kLongestBulletin;
  std::string bulletin =
      read_bytes(*file, 0, static_cast<std::size_t>(std::min<std::uint64_t>(size, most)));
  file->close();
  if (size > most) {
    context.warnings.push_back(path + " is " + std::to_string(size) +
                               " bytes, more than a bulletin holds: only its first " +
                               std::to_string(most) + " bytes are shown");
  }
  return bulletin;
}

}  // namespace

void run_preview(Context& context, const PreviewRequest& values) {
  FileSystem& files = context.files;
  std::string bulletin;
  std::vector<CodeSet> families;
  if (values.file) {
    bulletin = read_bulletin(context, *values.file);
    families = all_code_sets();  // whichever package wrote it
  } else {
    const BoardPaths board = find_board_paths(files);
    const Settings settings = read_settings(files, board);
    const ChosenQuote chosen = choose_and_read_quote(
        files, board.quotes, context.clock.hundredths_since_midnight(), values.quote);
    if (values.quote < 0 || values.quote > std::max(chosen.pool_size, 1)) {
      throw Failure("no quote " + std::to_string(values.quote) + " in the pool of " +
                    std::to_string(chosen.pool_size));
    }
    bulletin = compose(settings, chosen.quote);
    families = {select_codes(settings.bbs_type)};
  }
  const auto pieces = split_bbs_codes(bulletin, families);

  if (!values.png.empty()) {
#ifdef BBSQUOTE_HAVE_PNG
    check_png_target(files, values.png);
    std::string drawn = without_codes(pieces);
    const std::size_t shown = within_rows(drawn, kScreenRows);
    // Line ends at the very end move below the last row but draw nothing there.
    if (drawn.find_first_not_of("\r\n", shown) != std::string::npos) {
      context.warnings.push_back("the bulletin goes on below row " + std::to_string(kScreenRows) +
                                 ": only the " + std::to_string(kScreenRows) +
                                 " rows of a caller's screen are drawn");
    }
    drawn.resize(shown);
    files.replace(values.png, render_png(drawn), {.follow_link = true});
    return;
#else
    throw Failure("this build cannot render PNG pictures");
#endif
  }
  // A clear code clears the screen where the caller has seen everything before it: at the
  // start and after a pause. Elsewhere it would wipe the bulletin unseen, so it is dropped.
  std::ostream& out = context.out;
  bool seen = true;
  for (const auto& piece : pieces) {
    switch (piece.kind) {
      case BulletinPiece::Kind::text:
        out << for_terminal(piece.bytes, context.codec);
        seen = false;
        break;
      case BulletinPiece::Kind::clear:
        if (seen) out << "\x1B[2J\x1B[H";
        break;
      case BulletinPiece::Kind::pause:
        if (values.pause) {
          out.flush();
          context.wait_for_key();
          seen = true;
        }
        break;
    }
  }
  out << "\x1B[0m\n";
}

namespace {

struct PreviewArguments {
  PreviewRequest preview;
  std::string file;
};

ExitStatus preview_command(Context& context, const PreviewArguments& o) {
  PreviewRequest values = o.preview;
  if (!o.file.empty()) values.file = o.file;
  run_preview(context, values);
  return ExitStatus::success;
}

}  // namespace

void setup_preview(CLI::App& app, Action& chosen) {
  auto* preview = app.add_subcommand(
      "preview", "Show a bulletin as a caller sees it: FILE, or one composed from the board");
  PreviewArguments& o = bind_command<PreviewArguments>(preview, chosen, preview_command);
  auto* file = preview->add_option("FILE", o.file, "An existing bulletin");
  preview->add_option("--quote", o.preview.quote, "Compose with quote N")
      ->check(CLI::Range(1, kMaxPoolSize))
      ->excludes(file);
  preview->add_flag("--pause", o.preview.pause,
                    "Wait for Enter at the pause code, as the board would");
#ifdef BBSQUOTE_HAVE_PNG
  preview
      ->add_option("--png", o.preview.png,
                   "Render to a PNG picture (80 columns, IBM PC font) instead")
      ->check(names("a file"));
#else
  preview->footer("PNG rendering (--png) is not part of this build.");
#endif
}

}  // namespace bbsquote::tool
