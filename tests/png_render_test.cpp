/*
 * Renders ANSI text with render_png, decodes the PNG with gd and inspects the pixels one character
 * cell at a time. A composed bulletin checks size, position and colour; random bytes check that a
 * render either gives a picture or throws Failure. The last test covers the loading of the
 * ansilove library through require_ansilove.
 */
#include "png_render.h"

#include <gd.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "bulletin.h"
#include "failure.h"

namespace bbsquote::tool {
namespace {

struct ImageCloser {
  void operator()(gdImagePtr image) const { gdImageDestroy(image); }
};
using Image = std::unique_ptr<gdImage, ImageCloser>;

// The result is null when gd cannot read the bytes, so callers check it before using the image.
// The cast is there because gd takes a non-const pointer.
Image decode(const std::string& png) {
  return Image(
      gdImageCreateFromPngPtr(static_cast<int>(png.size()), const_cast<char*>(png.data())));
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Coordinates count from 0, unlike the cells below. The gd macros turn the value into colours for
// both palette and true-colour images.
Rgb pixel(const Image& image, int x, int y) {
  const int c = gdImageGetPixel(image.get(), x, y);
  return {gdImageRed(image.get(), c), gdImageGreen(image.get(), c), gdImageBlue(image.get(), c)};
}

// The cell at (row, column), both from 1, in the 8 × 16 font.
bool cell_has(const Image& image, int row, int column, Rgb colour) {
  for (int y = (row - 1) * 16; y < row * 16; ++y) {
    for (int x = (column - 1) * 8; x < column * 8; ++x) {
      if (pixel(image, x, y) == colour) return true;
    }
  }
  return false;
}

// Every pixel must match, which suits blanks. A glyph fills just part of its cell, so text is
// looked for with cell_has instead.
bool cell_is(const Image& image, int row, int column, Rgb colour) {
  for (int y = (row - 1) * 16; y < row * 16; ++y) {
    for (int x = (column - 1) * 8; x < column * 8; ++x) {
      if (!(pixel(image, x, y) == colour)) return false;
    }
  }
  return true;
}

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGreen{0, 170, 0};

TEST(PngRender, BulletinAtItsSizeWithTheQuoteInGreen) {
  const std::string ansi =
      compose_bulletin(3, "you measure", "Rosa Quill", "Dusty", "", "") + "\r\n";
  const Image image = decode(render_png(ansi));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(gdImageSX(image.get()), 640);
  // The width is 80 columns of 8 pixels; the height is 22 rows of 16, or 352.
  EXPECT_EQ(gdImageSY(image.get()), 16 * 22);
  // Row 10: the figure covers columns 8 to 13, then a blank, then the quote from column 15.
  EXPECT_TRUE(cell_has(image, 10, 15, kGreen));
  EXPECT_TRUE(cell_is(image, 10, 14, kBlack));
  EXPECT_TRUE(cell_is(image, 22, 1, kBlack));   // the prompt's leading blanks
  EXPECT_TRUE(cell_is(image, 1, 27, kBlack));   // skipped by the cursor move
  EXPECT_FALSE(cell_is(image, 1, 28, kBlack));  // "Quote Number: 3" fills columns 28 to 42
  EXPECT_TRUE(cell_is(image, 1, 43, kBlack));
}

TEST(PngRender, NoiseRendersOrFailsCleanly) {
  // The fixed seed gives the same noise on each run, so a failing round can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::string noise(static_cast<std::size_t>(random() % 8192 + 1), '\0');
    for (auto& c : noise) c = static_cast<char>(random() & 0xFF);
    try {
      const Image image = decode(render_png(noise));
      EXPECT_NE(image, nullptr);
      if (image) {
        EXPECT_EQ(gdImageSX(image.get()), 640);
      }
    } catch (const Failure& failure) {
      // An exception of another type is not caught here and fails the test.
      EXPECT_NE(std::string(failure.what()).find("cannot render"), std::string::npos);
    }
  }
}

TEST(PngRender, AMissingOrForeignLibraryNamesThePackageAndTheReason) {
  // Absent, then present but without the renderer's functions.
  for (const char* soname : {"libbbsquote-absent.so.1", "libc.so.6"}) {
    // The C library loads but has no ansilove_init, so the message must name that function; for
    // the absent library it must name the file.
    try {
      require_ansilove(soname);
      ADD_FAILURE() << soname << " was taken for libansilove";
    } catch (const Failure& failure) {
      const std::string message = failure.what();
      EXPECT_EQ(message.rfind("PNG previews need libansilove1: ", 0), 0u) << message;
      EXPECT_NE(message.find(soname == std::string("libc.so.6") ? "ansilove_init" : soname),
                std::string::npos)
          << message;
    }
  }
  // This needs the real library on the machine that runs the tests.
  EXPECT_NO_THROW(require_ansilove("libansilove.so.1"));
}

}  // namespace
}  // namespace bbsquote::tool
