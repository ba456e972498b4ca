#include <cmath>
#include <memory>

#include "platform/linux/draw/draw_surface.h"
#include "tests/platform/draw/canvas.h"
#include "tests/platform/draw/png_fixtures.h"

namespace draw_test {
namespace {

class ShapeTest : public DrawTest {};

TEST_F(ShapeTest, FillRectangleCoversExactlyItsPixelsWithPremultipliedColour) {
  struct Case {
    const char* name;
    ARGB colour;
    uint32_t stored;
  } cases[] = {
      {"opaque", MakeARGB(255, 0x12, 0x34, 0x56), 0xFF123456u},
      // The layered controls fill at alpha 254.
      {"alpha 254 white", MakeARGB(254, 255, 255, 255), 0xFEFEFEFEu},
      {"half red", MakeARGB(128, 255, 0, 0), 0x80800000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(20, 20);
    SolidBrush brush(c.colour);
    ASSERT_EQ(Ok, canvas.g().FillRectangle(&brush, 3, 4, 10, 5));
    const Box ink = canvas.Ink();
    EXPECT_EQ(3, ink.left);
    EXPECT_EQ(4, ink.top);
    EXPECT_EQ(12, ink.right);
    EXPECT_EQ(8, ink.bottom);
    EXPECT_EQ(50, canvas.CountInk());
    EXPECT_EQ(c.stored, canvas.At(7, 6));
  }
}

TEST_F(ShapeTest, FillBlendsOverWhatIsThere) {
  Canvas canvas(4, 4);
  SolidBrush blue(MakeARGB(255, 0, 0, 255));
  SolidBrush halfRed(MakeARGB(128, 255, 0, 0));
  ASSERT_EQ(Ok, canvas.g().FillRectangle(&blue, 0, 0, 4, 4));
  ASSERT_EQ(Ok, canvas.g().FillRectangle(&halfRed, 0, 0, 2, 4));
  const uint32_t p = canvas.At(0, 0);
  EXPECT_EQ(255, Canvas::A(p));
  EXPECT_NEAR(128, Canvas::R(p), 1);
  EXPECT_NEAR(127, Canvas::B(p), 1);
  EXPECT_EQ(0xFF0000FFu, canvas.At(3, 0));
}

TEST_F(ShapeTest, ClipLimitsEveryFill) {
  Canvas canvas(20, 20);
  SolidBrush brush(0xFFFFFFFF);
  ASSERT_EQ(Ok, GdipSetClipRectI(canvas.G(), 5, 5, 4, 4, CombineModeReplace));
  ASSERT_EQ(Ok, GdipSetClipRectI(canvas.G(), 7, 0, 20, 20, CombineModeIntersect));
  ASSERT_EQ(Ok, canvas.g().FillRectangle(&brush, 0, 0, 20, 20));
  const Box ink = canvas.Ink();
  EXPECT_EQ(7, ink.left);
  EXPECT_EQ(5, ink.top);
  EXPECT_EQ(8, ink.right);
  EXPECT_EQ(8, ink.bottom);
  ASSERT_EQ(Ok, GdipResetClip(canvas.G()));
  ASSERT_EQ(Ok, canvas.g().FillRectangle(&brush, 0, 0, 20, 20));
  EXPECT_EQ(400, canvas.CountInk());
}

TEST_F(ShapeTest, SurfaceOfADeviceContextHonoursRowOrderOriginAndClip) {
  constexpr int W = 12, H = 10;
  struct Case {
    const char* name;
    bool bottomUp;
  } cases[] = {{"top-down", false}, {"bottom-up", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> memory(W * H, 0);
    win::backend::DrawSurface surface;
    // A bottom-up DIB keeps its top row last in memory.
    surface.scan0 = reinterpret_cast<BYTE*>(c.bottomUp ? memory.data() + (H - 1) * W : memory.data());
    surface.width = W;
    surface.height = H;
    surface.stride = c.bottomUp ? -W * 4 : W * 4;
    surface.originX = 2;
    surface.originY = 1;
    surface.clip = Rect{0, 0, W, 5};
    GpGraphics* raw = nullptr;
    ASSERT_EQ(Ok, win::backend::CreateGraphicsForSurface(surface, &raw));
    Graphics g(raw);
    SolidBrush brush(0xFF00FF00);
    // Drawing (0,0)-(3,8) lands at surface (2,1)-(5,9), clipped to rows 0..4.
    ASSERT_EQ(Ok, g.FillRectangle(&brush, 0, 0, 3, 8));
    auto at = [&](int x, int y) { return memory[static_cast<size_t>(c.bottomUp ? H - 1 - y : y) * W + x]; };
    int count = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const bool inside = x >= 2 && x < 5 && y >= 1 && y < 5;
        EXPECT_EQ(inside ? 0xFF00FF00u : 0u, at(x, y)) << x << "," << y;
        count += inside;
      }
    EXPECT_EQ(12, count);
  }
}

TEST_F(ShapeTest, GraphicsKeepsTheSurfacePixelsAliveUntilDeleted) {
  auto memory = std::make_shared<std::vector<uint32_t>>(16 * 16, 0u);
  std::weak_ptr<std::vector<uint32_t>> watch = memory;
  win::backend::DrawSurface surface;
  surface.scan0 = reinterpret_cast<BYTE*>(memory->data());
  surface.width = surface.height = 16;
  surface.stride = 64;
  surface.keepAlive = memory;
  GpGraphics* raw = nullptr;
  ASSERT_EQ(Ok, win::backend::CreateGraphicsForSurface(surface, &raw));
  surface.keepAlive.reset();
  memory.reset();
  ASSERT_FALSE(watch.expired());
  SolidBrush brush(0xFFFFFFFF);
  EXPECT_EQ(Ok, GdipFillRectangle(raw, brush.Native(), 0, 0, 16, 16));
  EXPECT_EQ(0xFFFFFFFFu, watch.lock()->at(255));
  GdipDeleteGraphics(raw);
  EXPECT_TRUE(watch.expired());
}

// The rounded bar of the uninstall progress: a path of four 6 x 6 corner arcs filled with a
// red gradient, smoothed.
void FillRoundedBar(GpGraphics* g, REAL left, REAL top, REAL right, REAL bottom, REAL gradLeft, REAL gradRight) {
  GraphicsPath path;
  const REAL d = 6;
  path.AddArc(left, top, d, d, 180, 90);
  path.AddArc(right - d, top, d, d, 270, 90);
  path.AddArc(right - d, bottom - d, d, d, 0, 90);
  path.AddArc(left, bottom - d, d, d, 90, 90);
  path.CloseFigure();
  ASSERT_EQ(Ok, path.GetLastStatus());
  LinearGradientBrush brush(PointF{gradLeft, top}, PointF{gradRight, bottom}, 0xFFCC0000, 0xFFF24A4A);
  ASSERT_EQ(Ok, brush.GetLastStatus());
  ASSERT_EQ(Ok, GdipSetSmoothingMode(g, SmoothingModeHighQuality));
  ASSERT_EQ(Ok, GdipFillPath(g, brush.Native(), path.Native()));
}

TEST_F(ShapeTest, RoundedGradientBarFillsItsRectangleWithRoundCorners) {
  // A 308 x 6 progress control at (50, 358) at 50 %: the bar is 154 pixels wide.
  Canvas canvas(450, 400);
  FillRoundedBar(canvas.G(), 50, 358, 50 + 154, 364, 50, 358);
  const Box ink = canvas.Ink();
  EXPECT_EQ(50, ink.left);
  EXPECT_EQ(358, ink.top);
  EXPECT_EQ(203, ink.right);
  EXPECT_EQ(363, ink.bottom);
  // Round ends: the corner pixel is at most partly covered, the middle of the end fully.
  EXPECT_LT(Canvas::A(canvas.At(50, 358)), 200);
  EXPECT_LT(Canvas::A(canvas.At(203, 363)), 200);
  EXPECT_GT(Canvas::A(canvas.At(50, 361)), 200);
  EXPECT_EQ(255, Canvas::A(canvas.At(52, 361)));
  EXPECT_EQ(255, Canvas::A(canvas.At(120, 358)));
  // Some smoothing on the curves.
  bool partial = false;
  for (int x = 50; x < 54; ++x) partial |= Canvas::A(canvas.At(x, 358)) > 0 && Canvas::A(canvas.At(x, 358)) < 255;
  EXPECT_TRUE(partial);
}

TEST_F(ShapeTest, LinearGradientRunsBetweenItsPointsAndRepeats) {
  Canvas canvas(200, 20);
  // Horizontal gradient over 100 pixels, tiled: 0 and 100 start again at the first colour.
  LinearGradientBrush brush(PointF{0, 0}, PointF{100, 0}, 0xFF000000, 0xFF0000FF);
  ASSERT_EQ(Ok, canvas.g().FillRectangle(&brush, 0, 0, 200, 20));
  EXPECT_NEAR(0, Canvas::B(canvas.At(0, 10)), 4);
  EXPECT_NEAR(128, Canvas::B(canvas.At(50, 10)), 6);
  EXPECT_NEAR(250, Canvas::B(canvas.At(99, 10)), 6);
  EXPECT_NEAR(0, Canvas::B(canvas.At(100, 10)), 6);
  EXPECT_NEAR(128, Canvas::B(canvas.At(150, 10)), 6);
  for (int x = 0; x < 200; ++x) ASSERT_EQ(255, Canvas::A(canvas.At(x, 10)));

  // The bar's colours: reddest at the start, lightest at the end of the control.
  Canvas bar(320, 10);
  FillRoundedBar(bar.G(), 0, 2, 308, 8, 0, 308);
  const uint32_t start = bar.At(10, 5), end = bar.At(300, 5);
  EXPECT_NEAR(0xCC, Canvas::R(start), 6);
  EXPECT_NEAR(0xF2, Canvas::R(end), 6);
  EXPECT_LT(Canvas::G(start), Canvas::G(end));
}

TEST_F(ShapeTest, SmoothingNoneGivesHardEdges) {
  struct Case {
    SmoothingMode mode;
    bool expectPartial;
  } cases[] = {{SmoothingModeNone, false}, {SmoothingModeDefault, false}, {SmoothingModeAntiAlias, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Canvas canvas(40, 40);
    GraphicsPath path;
    path.AddArc(5, 5, 30, 30, 0, 360);
    SolidBrush brush(0xFFFFFFFF);
    ASSERT_EQ(Ok, GdipSetSmoothingMode(canvas.G(), c.mode));
    ASSERT_EQ(Ok, canvas.g().FillPath(&brush, &path));
    bool partial = false;
    for (uint32_t p : canvas.Pixels()) partial |= Canvas::A(p) > 0 && Canvas::A(p) < 255;
    EXPECT_EQ(c.expectPartial, partial);
    // A circle of diameter 30 covers about 707 pixels.
    EXPECT_NEAR(707, canvas.CountInk(127), 30);
    EXPECT_EQ(0u, canvas.At(6, 6));
  }
}

TEST_F(ShapeTest, EllipticArcsFollowTheirAngles) {
  // Quarter arcs of a wide ellipse joined into a pie-like figure; the extreme points must be
  // where the angles put them.
  Canvas canvas(100, 40);
  GraphicsPath path;
  path.AddArc(0, 0, 100, 40, 0, 180);  // right end, through the bottom, to the left end
  path.CloseFigure();
  SolidBrush brush(0xFFFFFFFF);
  ASSERT_EQ(Ok, GdipSetSmoothingMode(canvas.G(), SmoothingModeAntiAlias));
  ASSERT_EQ(Ok, canvas.g().FillPath(&brush, &path));
  const Box ink = canvas.Ink(127);
  EXPECT_NEAR(0, ink.left, 1);
  EXPECT_NEAR(99, ink.right, 1);
  EXPECT_NEAR(20, ink.top, 1);
  EXPECT_NEAR(39, ink.bottom, 1);
}

TEST_F(ShapeTest, BadArgumentsFailAndDrawNothing) {
  Canvas canvas(10, 10);
  GpPath* path = nullptr;
  ASSERT_EQ(Ok, GdipCreatePath(FillModeAlternate, &path));
  EXPECT_EQ(InvalidParameter, GdipAddPathArc(path, 0, 0, 0, 5, 0, 90));
  EXPECT_EQ(InvalidParameter, GdipAddPathLine(path, 0, 0, NAN, 1));
  GdipDeletePath(path);
  const PointF p{3, 3};
  GpLineGradient* line = nullptr;
  EXPECT_EQ(InvalidParameter, GdipCreateLineBrush(&p, &p, 0xFF000000, 0xFFFFFFFF, WrapModeTile, &line));
  EXPECT_EQ(nullptr, line);
  const PointF q{5, 5};
  EXPECT_EQ(InvalidParameter, GdipCreateLineBrush(&p, &q, 0xFF000000, 0xFFFFFFFF, WrapModeClamp, &line));
  SolidBrush brush(0xFFFFFFFF);
  EXPECT_EQ(InvalidParameter, GdipFillRectangle(canvas.G(), brush.Native(), 0, 0, INFINITY, 3));
  EXPECT_EQ(Ok, GdipFillRectangle(canvas.G(), brush.Native(), 0, 0, -3, 3));
  EXPECT_TRUE(canvas.AllZero());
}

TEST(DrawStartupTest, NothingIsMadeOutsideASession) {
  GpSolidFill* brush = nullptr;
  EXPECT_EQ(GdiplusNotInitialized, GdipCreateSolidFill(0xFF000000, &brush));
  EXPECT_EQ(nullptr, brush);

  GdiplusStartupInput input;
  input.GdiplusVersion = 2;
  ULONG_PTR token = 0;
  EXPECT_EQ(UnsupportedGdiplusVersion, GdiplusStartup(&token, &input, nullptr));
  input.GdiplusVersion = 1;
  ULONG_PTR first = 0, second = 0;
  ASSERT_EQ(Ok, GdiplusStartup(&first, &input, nullptr));
  ASSERT_EQ(Ok, GdiplusStartup(&second, &input, nullptr));
  GdiplusShutdown(first);
  GdiplusShutdown(first);  // twice: the second session stays open
  ASSERT_EQ(Ok, GdipCreateSolidFill(0xFF000000, &brush));
  GdipDeleteBrush(brush);
  GdiplusShutdown(second);
  EXPECT_EQ(GdiplusNotInitialized, GdipCreateSolidFill(0xFF000000, &brush));
}

}  // namespace
}  // namespace draw_test

namespace draw_test {
namespace {

// The same scene on top-down and on bottom-up memory: a bottom-up DIB is only stored the other
// way round.
void Scene(GpGraphics* g, GpImage* picture) {
  SolidBrush red(0xFFCC0000);
  GdipFillRectangle(g, red.Native(), 2, 2, 30, 10);
  GdipDrawImageRectRect(g, picture, 40, 4, 24, 12, 4, 0, 4, 4, UnitPixel, nullptr, nullptr, nullptr);
  Font font(u"DejaVu Sans", 14, FontStyleRegular, UnitPixel);
  SolidBrush white(0xFFFFFFFF);
  const RectF rect{0, 16, 96, 24};
  GdipDrawString(g, u"Flip 卸载", -1, font.Native(), &rect, nullptr, white.Native());
}

TEST_F(ShapeTest, BottomUpMemoryHoldsTheSamePictureUpsideDown) {
  constexpr int W = 96, H = 40;
  Bitmap strip(draw_fixtures::kStripPng, sizeof draw_fixtures::kStripPng);
  Canvas topDown(W, H);
  Scene(topDown.G(), strip.Native());

  std::vector<uint32_t> memory(W * H, 0);
  win::backend::DrawSurface surface;
  surface.scan0 = reinterpret_cast<BYTE*>(memory.data() + (H - 1) * W);
  surface.width = W;
  surface.height = H;
  surface.stride = -W * 4;
  GpGraphics* raw = nullptr;
  ASSERT_EQ(Ok, win::backend::CreateGraphicsForSurface(surface, &raw));
  Scene(raw, strip.Native());
  GdipDeleteGraphics(raw);

  // And a bitmap over the bottom-up memory draws upright as a source.
  Bitmap flipped(W, H, -W * 4, PixelFormat32bppPARGB, surface.scan0);
  Canvas copy(W, H);
  ASSERT_EQ(Ok, GdipDrawImage(copy.G(), flipped.Native(), 0, 0));

  int differing = 0, ink = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint32_t a = topDown.At(x, y), b = memory[static_cast<size_t>(H - 1 - y) * W + x];
      ink += a != 0;
      if (std::abs(Canvas::A(a) - Canvas::A(b)) > 48) ++differing;
      ASSERT_EQ(b, copy.At(x, y)) << x << "," << y;
    }
  EXPECT_GT(ink, 500);
  // Glyph edges may be shaded a little differently when rows run the other way.
  EXPECT_LT(differing, ink / 50) << differing;
}

}  // namespace
}  // namespace draw_test
