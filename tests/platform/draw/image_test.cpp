#include <fstream>

#include "platform/linux/draw/draw_surface.h"
#include "tests/platform/draw/canvas.h"
#include "tests/platform/draw/png_fixtures.h"
#include "tests/support/temp_machine.h"

namespace draw_test {
namespace {

using draw_fixtures::kSmallPng;
using draw_fixtures::kStripPng;

class ImageTest : public DrawTest {};

TEST_F(ImageTest, DecodesPngBytesWithSizeAndStraightColours) {
  Bitmap image(kSmallPng, sizeof kSmallPng);
  ASSERT_EQ(Ok, image.GetLastStatus());
  EXPECT_EQ(3u, image.GetWidth());
  EXPECT_EQ(2u, image.GetHeight());
  struct Case {
    int x, y;
    ARGB expected;
  } cases[] = {
      {0, 0, 0xFFFF0000}, {1, 0, 0x8000FF00}, {2, 0, 0x00000000},
      {0, 1, 0xFFFFFFFF}, {1, 1, 0xFF000000}, {2, 1, 0x40808080},
  };
  for (const Case& c : cases) {
    ARGB got = 0;
    ASSERT_EQ(Ok, image.GetPixel(c.x, c.y, &got));
    // Premultiplied storage may round a straight channel by one step at low alpha.
    EXPECT_EQ(c.expected >> 24, got >> 24) << c.x << "," << c.y;
    for (int shift : {16, 8, 0})
      EXPECT_NEAR(static_cast<int>((c.expected >> shift) & 0xFF), static_cast<int>((got >> shift) & 0xFF), 2)
          << c.x << "," << c.y << " shift " << shift;
  }
}

TEST_F(ImageTest, UndecodableBytesGiveAnInvalidImageThatDrawsNothing) {
  std::vector<unsigned char> truncated(kStripPng, kStripPng + sizeof kStripPng - 20);
  std::vector<unsigned char> badCrc(kStripPng, kStripPng + sizeof kStripPng);
  badCrc[30] ^= 0xFF;  // inside the IHDR checksum
  std::vector<unsigned char> badData(kStripPng, kStripPng + sizeof kStripPng);
  badData[45] ^= 0x5A;  // inside the compressed pixels
  const std::vector<unsigned char> signatureOnly(kStripPng, kStripPng + 8);
  const std::vector<unsigned char> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
  // A header that claims a picture far too big to allocate.
  std::vector<unsigned char> huge(kStripPng, kStripPng + sizeof kStripPng);
  huge[16] = huge[20] = 0x7F;
  struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
  } cases[] = {{"truncated", truncated}, {"header checksum", badCrc},
               {"pixel data", badData},  {"signature only", signatureOnly},
               {"not a png", text},      {"empty", {}},
               {"huge header", huge}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bitmap image(c.bytes.data(), static_cast<UINT>(c.bytes.size()));
    EXPECT_NE(Ok, image.GetLastStatus());
    EXPECT_EQ(nullptr, image.Native());
    EXPECT_EQ(0u, image.GetWidth());

    Canvas canvas(16, 16);
    EXPECT_NE(Ok, canvas.g().DrawImage(&image, RectF{0, 0, 16, 16}, 0, 0, 8, 4, UnitPixel));
    EXPECT_NE(Ok, canvas.g().DrawImage(&image, 0, 0, 16, 16));
    EXPECT_NE(Ok, GdipDrawImage(canvas.G(), image.Native(), 0, 0));
    EXPECT_TRUE(canvas.AllZero());
  }
}

TEST_F(ImageTest, FrameOfAStripScalesIntoItsDestinationWithoutBleeding) {
  Bitmap strip(kStripPng, sizeof kStripPng);
  ASSERT_EQ(Ok, strip.GetLastStatus());
  struct Case {
    const char* name;
    InterpolationMode mode;
    int w, h;  // destination size for the second (blue) 4 x 4 frame, drawn at (10, 7)
  } cases[] = {{"default, enlarged", InterpolationModeDefault, 32, 20},
               {"high quality, enlarged", InterpolationModeHighQualityBicubic, 32, 20},
               {"nearest, enlarged", InterpolationModeNearestNeighbor, 32, 20},
               {"default, reduced", InterpolationModeDefault, 2, 3},
               {"high quality, reduced", InterpolationModeHighQualityBicubic, 2, 3},
               {"high quality, odd", InterpolationModeHighQuality, 7, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(64, 48);
    ASSERT_EQ(Ok, GdipSetInterpolationMode(canvas.G(), c.mode));
    ASSERT_EQ(Ok, GdipDrawImageRectRect(canvas.G(), strip.Native(), 10, 7, static_cast<REAL>(c.w),
                                        static_cast<REAL>(c.h), 4, 0, 4, 4, UnitPixel, nullptr, nullptr, nullptr));
    const Box ink = canvas.Ink();
    EXPECT_EQ(10, ink.left);
    EXPECT_EQ(7, ink.top);
    EXPECT_EQ(10 + c.w - 1, ink.right);
    EXPECT_EQ(7 + c.h - 1, ink.bottom);
    for (int y = ink.top; y <= ink.bottom; ++y)
      for (int x = ink.left; x <= ink.right; ++x) ASSERT_EQ(0xFF0000FFu, canvas.At(x, y)) << x << "," << y;
  }
}

TEST_F(ImageTest, NaturalSizeDrawCopiesPixelsExactly) {
  Bitmap image(kSmallPng, sizeof kSmallPng);
  Canvas canvas(8, 8);
  ASSERT_EQ(Ok, GdipDrawImage(canvas.G(), image.Native(), 2, 3));
  EXPECT_EQ(0xFFFF0000u, canvas.At(2, 3));
  EXPECT_EQ(0x80008000u, canvas.At(3, 3));
  EXPECT_EQ(0u, canvas.At(4, 3));
  EXPECT_EQ(0xFF000000u, canvas.At(3, 4));
  EXPECT_EQ(0u, canvas.At(1, 3));
  EXPECT_EQ(0u, canvas.At(5, 3));
}

TEST_F(ImageTest, SourceOutsideTheImageDrawsOnlyTheOverlap) {
  Bitmap strip(kStripPng, sizeof kStripPng);
  Canvas canvas(32, 8);
  // Columns 4..11 of an 8-wide image at 1:1: only columns 4..7 exist.
  ASSERT_EQ(Ok, GdipDrawImageRectRect(canvas.G(), strip.Native(), 0, 0, 8, 4, 4, 0, 8, 4, UnitPixel, nullptr, nullptr,
                                      nullptr));
  const Box ink = canvas.Ink();
  EXPECT_EQ(0, ink.left);
  EXPECT_EQ(3, ink.right);
  EXPECT_EQ(0xFF0000FFu, canvas.At(0, 0));
  // Entirely outside: nothing, and no failure.
  EXPECT_EQ(Ok, GdipDrawImageRectRect(canvas.G(), strip.Native(), 16, 0, 8, 4, 20, 0, 8, 4, UnitPixel, nullptr, nullptr,
                                      nullptr));
  EXPECT_EQ(0u, canvas.At(16, 0));
}

TEST_F(ImageTest, LoadsFromAMachineFileAndReportsAMissingOne) {
  testing_support::TempMachine machine;
  const auto host = machine.Host(u"C:\\Skin\\strip.png");
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary).write(reinterpret_cast<const char*>(kStripPng), sizeof kStripPng);

  Bitmap image(u"c:\\skin\\STRIP.png");
  ASSERT_EQ(Ok, image.GetLastStatus());
  EXPECT_EQ(8u, image.GetWidth());
  EXPECT_EQ(4u, image.GetHeight());

  Bitmap missing(u"C:\\Skin\\none.png");
  EXPECT_EQ(FileNotFound, missing.GetLastStatus());
  EXPECT_EQ(nullptr, missing.Native());
}

TEST_F(ImageTest, WrittenPngReadsBackTheSamePixels) {
  Canvas canvas(5, 3);
  SolidBrush brush(MakeARGB(128, 255, 0, 0));
  ASSERT_EQ(Ok, canvas.g().FillRectangle(&brush, 1, 1, 3, 1));
  const auto dir = testing_support::MakeTempDir("draw_png");
  ASSERT_TRUE(win::backend::WritePngFile(canvas.Bitmap(), dir / "out.png"));
  std::ifstream in(dir / "out.png", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bitmap back(bytes.data(), static_cast<UINT>(bytes.size()));
  ASSERT_EQ(Ok, back.GetLastStatus());
  ARGB c = 0;
  ASSERT_EQ(Ok, back.GetPixel(2, 1, &c));
  EXPECT_EQ(0x80u, c >> 24);
  EXPECT_NEAR(255, static_cast<int>((c >> 16) & 0xFF), 2);
  ASSERT_EQ(Ok, back.GetPixel(0, 0, &c));
  EXPECT_EQ(0u, c);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace draw_test
