#include <cairo.h>
#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/linux/draw/gdi_objects.h"
#include "platform/linux/testing/user_test.h"
#include "platform/window.h"
#include "tests/platform/ui/dib_surface.h"
#include "tests/support/temp_machine.h"
#include "tests/support/test_window.h"

namespace {
using namespace win;
using testing_support::TempMachine;
using testing_support::TestWindow;
using ui_test::Surface;
using win::backend::testing::ReadWindowPicture;

TEST(Gdi, DibSectionsDcStateAndBlits) {
  Surface s(8, 4);
  ASSERT_NE(s.bitmap, nullptr);
  BITMAP info;
  ASSERT_EQ(GetObjectW(s.bitmap, sizeof info, &info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 8);
  EXPECT_EQ(info.bmHeight, 4);
  EXPECT_EQ(info.bmBitsPixel, 32);
  // A selected bitmap cannot be deleted nor selected into a second DC.
  EXPECT_FALSE(DeleteObject(s.bitmap));
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_EQ(SelectObject(other, s.bitmap), nullptr);
  // The graphics code sees the pixels, the orientation, the origin and the clip.
  SetViewportOrgEx(s.dc, 2, 1, nullptr);
  HRGN clip = CreateRectRgn(0, 0, 4, 4);
  SelectClipRgn(s.dc, clip);
  DeleteObject(clip);
  backend::DcTarget target;
  ASSERT_TRUE(backend::GetDcTarget(s.dc, &target));
  EXPECT_EQ(target.pixels, reinterpret_cast<std::uint8_t*>(s.bits));
  EXPECT_TRUE(target.bottomUp);
  EXPECT_EQ(target.stride, 32);
  EXPECT_EQ(target.origin.x, 2);
  EXPECT_EQ(target.clip.right, 4);
  RECT inside{0, 0, 1, 1}, outside{3, 0, 5, 2};
  EXPECT_TRUE(RectVisible(s.dc, &inside));
  EXPECT_FALSE(RectVisible(s.dc, &outside));  // device x 5..7 lies right of the clip
  EXPECT_EQ(SaveDC(s.dc), 1);
  SetViewportOrgEx(s.dc, 0, 0, nullptr);
  SelectClipRgn(s.dc, nullptr);
  ASSERT_TRUE(RestoreDC(s.dc, -1));
  POINT o;
  GetViewportOrgEx(s.dc, &o);
  EXPECT_EQ(o.x, 2);
  // BitBlt lands at the origin and stops at the clip.
  Surface src(8, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) src.At(x, y) = 0xFF000000u | static_cast<std::uint32_t>(y * 8 + x);
  ASSERT_TRUE(BitBlt(s.dc, 0, 0, 8, 4, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(s.At(2, 1), src.At(0, 0));
  EXPECT_EQ(s.At(3, 3), src.At(1, 2));
  EXPECT_EQ(s.At(4, 1), 0u);  // clipped
  EXPECT_EQ(s.At(0, 0), 0u);
  DeleteDC(other);
}

TEST(Layered, UpdateComposesThePictureAndBlendsTheConstantAlpha) {
  TempMachine machine;
  TestWindow::Options o;
  o.exStyle = WS_EX_LAYERED;
  o.rect = RECT{0, 0, 0, 0};
  TestWindow w(o);
  Surface s(4, 2);
  s.At(0, 0) = 0xFF0000FFu;  // opaque blue
  s.At(1, 0) = 0x80400000u;  // half-transparent premultiplied red
  POINT dst{50, 60}, src{0, 0};
  SIZE size{4, 2};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  w.Clear();
  ASSERT_TRUE(UpdateLayeredWindow(w.hwnd(), nullptr, &dst, &size, s.dc, &src, 0, &blend, ULW_ALPHA));
  RECT r;
  GetWindowRect(w.hwnd(), &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.right, 54);
  EXPECT_EQ(w.Count(WM_SIZE), 1);  // the update moved and sized the window
  auto picture = ReadWindowPicture(w.hwnd());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->At(0, 0), 0xFF0000FFu);
  EXPECT_EQ(picture->At(1, 0), 0x80400000u);
  EXPECT_EQ(picture->At(0, 1), 0u);

  blend.SourceConstantAlpha = 128;
  ASSERT_TRUE(UpdateLayeredWindow(w.hwnd(), nullptr, nullptr, nullptr, s.dc, &src, 0, &blend, ULW_ALPHA));
  picture = ReadWindowPicture(w.hwnd());
  EXPECT_EQ(picture->At(0, 0), 0x80000080u);

  // Bad requests fail and leave the picture alone.
  SIZE tooBig{5, 2};
  SetLastError(0);
  EXPECT_FALSE(UpdateLayeredWindow(w.hwnd(), nullptr, nullptr, &tooBig, s.dc, &src, 0, &blend, ULW_ALPHA));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  TestWindow plain;
  EXPECT_FALSE(UpdateLayeredWindow(plain.hwnd(), nullptr, nullptr, nullptr, s.dc, &src, 0, &blend, ULW_ALPHA));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ReadWindowPicture(w.hwnd())->At(0, 0), 0x80000080u);
}

TEST(Layered, PicturesAreWrittenAsPng) {
  TempMachine machine;
  TestWindow::Options o;
  o.exStyle = WS_EX_LAYERED;
  TestWindow w(o);
  Surface s(3, 3);
  s.At(1, 1) = 0xFF00FF00u;
  s.At(2, 2) = 0x80800000u;
  POINT src{0, 0};
  SIZE size{3, 3};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(UpdateLayeredWindow(w.hwnd(), nullptr, nullptr, &size, s.dc, &src, 0, &blend, ULW_ALPHA));
  const auto file = machine.Root() / "w.png";
  ASSERT_TRUE(win::backend::testing::WritePng(*ReadWindowPicture(w.hwnd()), file));
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(png), 3);
  auto* data = cairo_image_surface_get_data(png);
  const int stride = cairo_image_surface_get_stride(png);
  auto at = [&](int x, int y) { return *reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4); };
  EXPECT_EQ(at(1, 1), 0xFF00FF00u);
  EXPECT_EQ(at(2, 2), 0x80800000u);
  EXPECT_EQ(at(0, 0), 0u);
  cairo_surface_destroy(png);

  // The screen shows the window over the desktop only once it is visible.
  ShowWindow(w.hwnd(), SW_SHOW);
  SetWindowPos(w.hwnd(), nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  auto screen = win::backend::testing::ComposeScreen();
  EXPECT_EQ(screen.At(11, 21), 0xFF00FF00u);
  EXPECT_EQ(screen.At(12, 22), 0xFF800000u);  // half red over black
  EXPECT_EQ(screen.At(10, 20), 0xFF000000u);
}

}  // namespace

namespace {
using namespace win;
using testing_support::TempMachine;
using testing_support::TestWindow;

TEST(WindowRegion, RoundedCornersAreCutFromThePictureAndTheMouse) {
  TempMachine machine;
  TestWindow::Options o;
  o.exStyle = WS_EX_LAYERED;
  o.rect = RECT{0, 0, 40, 40};
  TestWindow w(o);
  Surface s(40, 40);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) s.At(x, y) = 0xFFFFFFFFu;
  POINT src{0, 0};
  SIZE size{40, 40};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(UpdateLayeredWindow(w.hwnd(), nullptr, nullptr, &size, s.dc, &src, 0, &blend, ULW_ALPHA));
  ASSERT_TRUE(SetWindowRgn(w.hwnd(), CreateRoundRectRgn(0, 0, 41, 41, 12, 12), FALSE));
  auto picture = ReadWindowPicture(w.hwnd());
  EXPECT_EQ(picture->At(0, 0), 0u);            // the corner is cut
  EXPECT_EQ(picture->At(20, 0), 0xFFFFFFFFu);  // the edge between the corners is not
  EXPECT_EQ(picture->At(20, 20), 0xFFFFFFFFu);
  ShowWindow(w.hwnd(), SW_SHOW);
  w.Clear();
  win::backend::testing::InjectMouse(WM_MOUSEMOVE, 0, 0);
  win::backend::testing::InjectMouse(WM_MOUSEMOVE, 20, 20);
  testing_support::PumpPending();
  EXPECT_EQ(w.Count(WM_NCHITTEST), 1);
}

TEST(Paint, InvalidatedWindowsGetOnePaintAndItsPixelsShow) {
  TempMachine machine;
  TestWindow::Options o;
  o.rect = RECT{0, 0, 20, 10};
  o.handler = [](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(dc, &ps.rcPaint, red);
    DeleteObject(red);
    EndPaint(h, &ps);
    return 0;
  };
  TestWindow w(o);
  ShowWindow(w.hwnd(), SW_SHOW);
  testing_support::PumpPending();
  EXPECT_EQ(w.Count(WM_PAINT), 1);  // appearing paints the whole window
  EXPECT_EQ(ReadWindowPicture(w.hwnd())->At(19, 9), 0xFFFF0000u);
  w.Clear();
  RECT part{0, 0, 5, 5};
  InvalidateRect(w.hwnd(), &part, FALSE);
  InvalidateRect(w.hwnd(), &part, FALSE);  // merged into one paint
  testing_support::PumpPending();
  EXPECT_EQ(w.Count(WM_PAINT), 1);
  auto picture = ReadWindowPicture(w.hwnd());
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->At(2, 2), 0xFFFF0000u);
  RECT update;
  EXPECT_FALSE(GetUpdateRect(w.hwnd(), &update, FALSE));
}

}  // namespace
