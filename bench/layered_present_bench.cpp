// Composing and presenting the main window's 450 x 491 layered picture headless: the
// UpdateLayeredWindow path every control change takes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstring>

#include "platform/window.h"

namespace {
using namespace win;

void BM_LayeredPresent(benchmark::State& state) {
  setenv("ORVY_DISPLAY", "headless", 1);
  WNDCLASSEXW wc;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"LayeredBenchWindow";
  RegisterClassExW(&wc);
  const int w = 450, h = 491;
  HWND hwnd = CreateWindowExW(WS_EX_LAYERED, wc.lpszClassName, u"", WS_POPUP, 100, 100, w, h, nullptr, nullptr, nullptr,
                              nullptr);
  ShowWindow(hwnd, SW_SHOW);
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP surface = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HBITMAP background = CreateCompatibleBitmap(nullptr, w, h);
  // A background with alpha, as a skin picture gives.
  HDC bgDc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBg = SelectObject(bgDc, background);
  RECT all{0, 0, w, h};
  FillRect(bgDc, &all, GetSysColorBrush(COLOR_WINDOW));
  int frame = 0;
  for (auto _ : state) {
    // The window's update: screen DC, memory DC with the surface, background blit, present.
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, surface);
    BitBlt(mem, 0, 0, w, h, bgDc, 0, 0, SRCCOPY);
    static_cast<std::uint32_t*>(bits)[frame++ % (w * h)] = 0x80402010u;  // a control changed
    RECT r;
    GetWindowRect(hwnd, &r);
    POINT dst{r.left, r.top}, src{0, 0};
    SIZE size{w, h};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    if (!UpdateLayeredWindow(hwnd, screen, &dst, &size, mem, &src, 0, &blend, ULW_ALPHA))
      state.SkipWithError("update failed");
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
  }
  SelectObject(bgDc, oldBg);
  DeleteDC(bgDc);
  DeleteObject(background);
  DeleteObject(surface);
  DestroyWindow(hwnd);
  UnregisterClassW(wc.lpszClassName, nullptr);
}
BENCHMARK(BM_LayeredPresent)->Unit(benchmark::kMillisecond);

}  // namespace
