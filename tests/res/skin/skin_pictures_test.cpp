// The skin as Uninstall.exe carries it: every picture at its size and frame count, and drawn so
// the windows work with it (white text readable where it sits, rounded transparent outside,
// strips whose frames really differ).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdiplus.h"
#include "platform/module.h"
#include "platform/resource.h"
#include "platform/window.h"
#include "tests/support/temp_machine.h"

namespace {

using namespace win;
using namespace win::gdiplus;

struct Pixels {
  int width = 0, height = 0;
  std::vector<ARGB> argb;  // straight alpha
  ARGB At(int x, int y) const { return argb[static_cast<size_t>(y) * width + x]; }
  int Alpha(int x, int y) const { return At(x, y) >> 24; }
};

double Luminance(ARGB c) {
  auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * lin(((c >> 16) & 0xFF) / 255.0) + 0.7152 * lin(((c >> 8) & 0xFF) / 255.0) +
         0.0722 * lin((c & 0xFF) / 255.0);
}

class SkinPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Ok, session_.GetLastStatus());
    std::filesystem::create_directories(machine_.Host(u"C:\\run"));
    std::filesystem::copy_file(std::filesystem::path(ORVY_BIN_DIR) / "Uninstall.exe",
                               machine_.Host(u"C:\\run\\Uninstall.exe"));
    exe_ = LoadLibraryExW(u"C:\\run\\Uninstall.exe", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(exe_, nullptr);
  }
  void TearDown() override {
    if (exe_) FreeLibrary(exe_);
  }

  std::optional<Pixels> Load(int id) {
    HRSRC res = FindResourceW(exe_, MAKEINTRESOURCEW(static_cast<WORD>(id)), u"PNG");
    if (!res) return std::nullopt;
    const DWORD size = SizeofResource(exe_, res);
    const void* data = LockResource(LoadResource(exe_, res));
    if (!data || size == 0) return std::nullopt;
    Bitmap bitmap(data, size);
    if (bitmap.GetLastStatus() != Ok) return std::nullopt;
    Pixels p;
    p.width = static_cast<int>(bitmap.GetWidth());
    p.height = static_cast<int>(bitmap.GetHeight());
    p.argb.resize(static_cast<size_t>(p.width) * p.height);
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) bitmap.GetPixel(x, y, &p.argb[static_cast<size_t>(y) * p.width + x]);
    }
    return p;
  }
  Pixels MustLoad(int id) {
    std::optional<Pixels> p = Load(id);
    EXPECT_TRUE(p.has_value()) << "picture " << id;
    return p.value_or(Pixels{});
  }

  testing_support::TempMachine machine_;
  GdiplusSession session_;
  HMODULE exe_ = nullptr;
};

// Mean difference per channel between the columns [ax, ax + width) of a and [bx, bx + width) of b
// (premultiplied, so the colour of a transparent pixel does not count).
double Difference(const Pixels& a, int ax, const Pixels& b, int bx, int width) {
  EXPECT_EQ(a.height, b.height);
  double sum = 0;
  for (int y = 0; y < std::min(a.height, b.height); ++y) {
    for (int x = 0; x < width; ++x) {
      const ARGB ca = a.At(ax + x, y), cb = b.At(bx + x, y);
      for (int shift : {0, 8, 16}) {
        sum += std::abs(static_cast<int>(((ca >> shift) & 0xFF) * (ca >> 24) / 255) -
                        static_cast<int>(((cb >> shift) & 0xFF) * (cb >> 24) / 255));
      }
      sum += std::abs(static_cast<int>(ca >> 24) - static_cast<int>(cb >> 24));
    }
  }
  return sum / (4.0 * width * a.height);
}

double FrameDifference(const Pixels& p, int frames, int a, int b) {
  const int fw = p.width / frames;
  return Difference(p, a * fw, p, b * fw, fw);
}

// The luminance that all but the brightest 1% of the box stay under (a star may shine through).
double BrightestIn(const Pixels& p, int left, int top, int width, int height) {
  std::vector<double> values;
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) values.push_back(Luminance(p.At(x, y)));
  }
  std::sort(values.begin(), values.end());
  return values[values.size() * 99 / 100];
}

TEST_F(SkinPictures, EveryPictureTheWindowsUseHasItsSize) {
  struct Case {
    int id, width, height;
  };
  const Case cases[] = {{237, 474, 45},  {241, 357, 33},   {244, 381, 183},  {247, 309, 6},   {252, 60, 60},
                        {262, 128, 16},  {263, 7700, 154}, {265, 1760, 110}, {266, 110, 110}, {267, 2200, 110},
                        {268, 110, 110}, {300, 542, 302},  {301, 63, 18},    {302, 63, 18},   {304, 474, 45},
                        {305, 450, 491}, {306, 542, 302},  {307, 288, 32},   {323, 288, 32}};
  for (const Case& c : cases) {
    std::optional<Pixels> p = Load(c.id);
    ASSERT_TRUE(p) << "picture " << c.id;
    EXPECT_EQ(p->width, c.width) << "picture " << c.id;
    EXPECT_EQ(p->height, c.height) << "picture " << c.id;
  }
  for (int id : {238, 239, 240, 242, 245, 246, 248, 254, 255, 257, 258, 259, 260, 261,
                 264, 308, 309, 310, 311, 312, 313, 314, 315, 316, 319, 320, 321, 322}) {
    std::optional<Pixels> p = Load(id);
    ASSERT_TRUE(p) << "picture " << id;
    EXPECT_GT(p->width * p->height, 0) << "picture " << id;
  }
}

TEST_F(SkinPictures, MainBackgroundIsARoundedPanelTransparentOutside) {
  const Pixels bg = MustLoad(305);
  ASSERT_EQ(bg.width, 450);
  for (auto [x, y] : {std::pair{0, 0}, {449, 0}, {0, 490}, {449, 490}, {17, 15}, {432, 15}}) {
    EXPECT_LT(bg.Alpha(x, y), 40) << x << "," << y;  // outside the panel: nothing, or a faint shadow
  }
  for (auto [x, y] : {std::pair{225, 245}, {20, 245}, {429, 245}, {225, 16}, {225, 472}, {40, 40}}) {
    EXPECT_EQ(bg.Alpha(x, y), 255) << x << "," << y;
  }
}

TEST_F(SkinPictures, WhiteTextReadsWhereTheWindowsPutIt) {
  // Contrast with white of at least 3:1 everywhere under the text boxes.
  const double darkEnough = 1.05 / 3 - 0.05;
  struct Box {
    int picture, left, top, width, height;
  };
  const Box boxes[] = {
      {305, 370, 351, 50, 22}, {305, 50, 379, 250, 20},  {305, 177, 301, 150, 22},
      {305, 68, 433, 99, 16},  {305, 141, 333, 157, 45}, {305, 378, 36, 21, 18},
      {244, 95, 42, 254, 50},  {300, 0, 165, 542, 30},   {306, 0, 165, 542, 30},
  };
  for (const Box& b : boxes) {
    const Pixels p = MustLoad(b.picture);
    EXPECT_LT(BrightestIn(p, b.left, b.top, b.width, b.height), darkEnough)
        << "picture " << b.picture << " at " << b.left << "," << b.top;
  }
  // The filled buttons carry white captions too.
  for (int id : {237, 304, 323}) {
    const Pixels p = MustLoad(id);
    const int fw = p.width / 3;
    for (int frame = 0; frame < 3; ++frame) {
      EXPECT_LT(Luminance(p.At(frame * fw + fw / 2, p.height / 2)), darkEnough) << "picture " << id;
    }
  }
}

TEST_F(SkinPictures, ButtonStripsHaveThreeDifferentFramesThatCoverTheControl) {
  struct Case {
    int id;
    int left, right;  // the columns of each frame the button covers, for the controls that show it
  };
  // 237 is cut at 118 in the message box; 304's control is 170 wide and reads 12 columns into the
  // next frame, which must be empty there.
  for (const Case c : {Case{237, 0, 118}, {237, 0, 157}, {241, 0, 118}, {304, 12, 158}, {307, 0, 95}, {323, 0, 95}}) {
    const Pixels p = MustLoad(c.id);
    const int fw = p.width / 3;
    for (int frame = 0; frame < 3; ++frame) {
      // Solid at the control's left and right edge, so a cut strip still ends like a button.
      for (int x : {c.left + 1, (c.left + c.right) / 2, c.right - 2}) {
        EXPECT_GT(p.Alpha(frame * fw + x, p.height / 2), 0) << "picture " << c.id << " frame " << frame << " x " << x;
      }
      for (int x = 0; x < c.left; ++x) {
        EXPECT_EQ(p.Alpha(frame * fw + x, p.height / 2), 0) << "picture " << c.id << " frame " << frame << " x " << x;
      }
    }
    EXPECT_GT(FrameDifference(p, 3, 0, 1), 2.0) << "hover looks like normal in " << c.id;
    EXPECT_GT(FrameDifference(p, 3, 0, 2), 2.0) << "pressed looks like normal in " << c.id;
    EXPECT_GT(FrameDifference(p, 3, 1, 2), 2.0) << "pressed looks like hover in " << c.id;
  }
}

TEST_F(SkinPictures, CheckBoxShowsStateAndTick) {
  const Pixels box = MustLoad(262);
  // Each state differs from its neighbour, and every checked frame from its unchecked twin.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_GT(FrameDifference(box, 8, frame, frame + 1), 1.0) << frame;
    EXPECT_GT(FrameDifference(box, 8, frame + 4, frame + 5), 1.0) << frame + 4;
  }
  for (int frame = 0; frame < 4; ++frame) EXPECT_GT(FrameDifference(box, 8, frame, frame + 4), 10.0) << frame;
  for (int id : {301, 302}) {
    const Pixels glyph = MustLoad(id);
    EXPECT_GT(FrameDifference(glyph, 3, 0, 1), 2.0) << id;
    EXPECT_GT(FrameDifference(glyph, 3, 1, 2), 1.0) << id;
  }
}

TEST_F(SkinPictures, AnimationsMoveAndEndOnTheirStill) {
  struct Case {
    int strip, frames, still;
  };
  for (const Case c : {Case{267, 20, 268}, {265, 16, 266}, {263, 50, 0}}) {
    const Pixels strip = MustLoad(c.strip);
    // From the first visible frame on, every tick shows something new.
    for (int frame = 2; frame < c.frames; ++frame) {
      EXPECT_GT(FrameDifference(strip, c.frames, frame - 1, frame), 0.05) << c.strip << " frame " << frame;
    }
    if (c.still == 0) continue;
    const Pixels still = MustLoad(c.still);
    const int fw = strip.width / c.frames;
    ASSERT_EQ(still.width, fw);
    EXPECT_LT(Difference(strip, (c.frames - 1) * fw, still, 0, fw), 0.5)
        << "the last frame of " << c.strip << " is not its still";
  }
}

TEST_F(SkinPictures, AlternativeTopBackgroundIsAnotherPicture) {
  const Pixels top = MustLoad(300), dawn = MustLoad(306);
  ASSERT_EQ(top.width, dawn.width);
  ASSERT_EQ(top.height, dawn.height);
  EXPECT_GT(Difference(top, 0, dawn, 0, top.width), 10.0);
}

}  // namespace
