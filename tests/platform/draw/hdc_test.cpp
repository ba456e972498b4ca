#include "platform/gdi.h"
#include "tests/platform/draw/canvas.h"

namespace draw_test {
namespace {

class HdcTest : public DrawTest {};

// The window's off-screen surface: a bottom-up 32-bit DIB section in a memory DC.
TEST_F(HdcTest, DrawsIntoTheSelectedDibWithTheDcOriginAndClip) {
  constexpr int W = 24, H = 16;
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(nullptr, dc);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = W;
  info.bmiHeader.biHeight = H;  // positive: bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, dib);
  HGDIOBJ old = SelectObject(dc, dib);
  ASSERT_TRUE(SetViewportOrgEx(dc, 5, 3, nullptr));
  HRGN clip = CreateRectRgn(0, 0, W, 10);
  SelectClipRgn(dc, clip);
  DeleteObject(clip);
  {
    Graphics g(dc);
    ASSERT_EQ(Ok, g.GetLastStatus());
    SolidBrush brush(MakeARGB(254, 255, 255, 255));
    ASSERT_EQ(Ok, g.FillRectangle(&brush, 0, 0, 10, 10));
  }
  const auto* pixels = static_cast<const uint32_t*>(bits);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const bool inside = x >= 5 && x < 15 && y >= 3 && y < 10;
      ASSERT_EQ(inside ? 0xFEFEFEFEu : 0u, pixels[static_cast<size_t>(H - 1 - y) * W + x]) << x << "," << y;
    }
  SelectObject(dc, old);
  DeleteObject(dib);
  DeleteDC(dc);
}

TEST_F(HdcTest, AnUnknownDeviceContextGivesNoGraphics) {
  Graphics none(static_cast<HDC>(nullptr));
  EXPECT_NE(Ok, none.GetLastStatus());
  EXPECT_EQ(nullptr, none.Native());
  SolidBrush brush(0xFFFFFFFF);
  EXPECT_NE(Ok, none.FillRectangle(&brush, 0, 0, 1, 1));
}

}  // namespace
}  // namespace draw_test
