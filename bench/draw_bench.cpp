// Composing one frame of the 450 x 491 main window: the background picture, a button frame, a
// check box frame, a few strings and the rounded gradient progress bar. Every drawing call makes
// its own graphics, brush and format, as the controls do.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/gdiplus.h"
#include "platform/linux/draw/draw_surface.h"

namespace {

using namespace win;
using namespace win::gdiplus;

constexpr int kWidth = 450, kHeight = 491;

// A PNG picture made by drawing and writing it out, so that the frame draws a decoded image.
std::unique_ptr<Bitmap> MakePicture(int w, int h, ARGB from, ARGB to, const char* name) {
  Bitmap canvas(w, h, PixelFormat32bppARGB);
  {
    Graphics g(&canvas);
    LinearGradientBrush brush(PointF{0, 0}, PointF{static_cast<REAL>(w), static_cast<REAL>(h)}, from, to);
    g.FillRectangle(&brush, 0, 0, static_cast<REAL>(w), static_cast<REAL>(h));
  }
  const auto file = std::filesystem::temp_directory_path() / name;
  backend::WritePngFile(canvas.NativeBitmap(), file);
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  return std::make_unique<Bitmap>(bytes.data(), static_cast<UINT>(bytes.size()));
}

struct Frame {
  std::vector<uint32_t> dib = std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight);
  std::unique_ptr<Bitmap> background = MakePicture(kWidth, kHeight, 0xFF2B3A67, 0xFF5E7CC8, "orvy_bench_bg.png");
  std::unique_ptr<Bitmap> button = MakePicture(474, 45, 0xFFCC0000, 0xFFF24A4A, "orvy_bench_btn.png");
  std::unique_ptr<Bitmap> checkbox = MakePicture(128, 16, 0xFFFFFFFF, 0xFF888888, "orvy_bench_chk.png");
  Font title{u"WenQuanYi Zen Hei", 22, FontStyleRegular, UnitPixel};
  Font label{u"WenQuanYi Zen Hei", 12, FontStyleRegular, UnitPixel};
  Font percent{u"WenQuanYi Zen Hei", 14, FontStyleRegular, UnitPixel};

  // A bottom-up 32-bit surface, as the window's DIB section is.
  GpGraphics* NewGraphics() {
    backend::DrawSurface s;
    s.scan0 = reinterpret_cast<BYTE*>(dib.data() + static_cast<size_t>(kHeight - 1) * kWidth);
    s.width = kWidth;
    s.height = kHeight;
    s.stride = -kWidth * 4;
    GpGraphics* g = nullptr;
    backend::CreateGraphicsForSurface(s, &g);
    return g;
  }

  void Text(const char16_t* text, const Font& font, RectF rect, INT format) {
    Graphics g(NewGraphics());
    SolidBrush brush(MakeARGB(254, 255, 255, 255));
    StringFormat f;
    f.SetLineAlignment((format & 1) ? StringAlignmentCenter : StringAlignmentNear);
    f.SetAlignment((format & 0x10) ? StringAlignmentCenter : StringAlignmentNear);
    if (format & 0x1000) f.SetFormatFlags(StringFormatFlagsNoWrap);
    g.DrawString(text, -1, &font, rect, &f, &brush);
  }

  void Compose() {
    {
      Graphics g(NewGraphics());
      g.DrawImage(background.get(), RectF{0, 0, kWidth, kHeight}, 0, 0, kWidth, kHeight, UnitPixel);
    }
    {
      Graphics g(NewGraphics());
      g.DrawImage(button.get(), RectF{141, 333, 157, 45}, 158, 0, 157, 45, UnitPixel);
    }
    {
      Graphics g(NewGraphics());
      g.DrawImage(checkbox.get(), RectF{47, 433, 16, 16}, 64, 0, 16, 16, UnitPixel);
    }
    Text(u"立即卸载", title, RectF{141, 333, 157, 45}, 0x1011);
    Text(u"保留壁纸数据", label, RectF{68, 433, 99, 16}, 0x1001);
    Text(u"正在卸载.. ", percent, RectF{50, 379, 250, 20}, 0);
    Text(u"50%", percent, RectF{370, 351, 50, 22}, 0);
    {
      Graphics g(NewGraphics());
      g.SetSmoothingMode(SmoothingModeHighQuality);
      GraphicsPath path;
      const REAL l = 50, t = 358, r = 50 + 154, b = 364, d = 6;
      path.AddArc(l, t, d, d, 180, 90);
      path.AddArc(r - d, t, d, d, 270, 90);
      path.AddArc(r - d, b - d, d, d, 0, 90);
      path.AddArc(l, b - d, d, d, 90, 90);
      path.CloseFigure();
      LinearGradientBrush brush(PointF{50, 358}, PointF{358, 364}, 0xFFCC0000, 0xFFF24A4A);
      g.FillPath(&brush, &path);
    }
  }
};

void BM_ComposeMainWindowFrame(benchmark::State& state) {
  GdiplusSession session;
  Frame frame;
  if (frame.background->GetLastStatus() != Ok || !frame.title.IsAvailable()) {
    state.SkipWithError("pictures or fonts missing");
    return;
  }
  frame.Compose();  // fonts and glyphs warm, as after the first paint
  for (auto _ : state) {
    frame.Compose();
    benchmark::DoNotOptimize(frame.dib.data());
  }
}
BENCHMARK(BM_ComposeMainWindowFrame)->Unit(benchmark::kMillisecond);

void BM_DecodeBackgroundPng(benchmark::State& state) {
  GdiplusSession session;
  Bitmap canvas(kWidth, kHeight, PixelFormat32bppARGB);
  const auto file = std::filesystem::temp_directory_path() / "orvy_bench_decode.png";
  backend::WritePngFile(canvas.NativeBitmap(), file);
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  for (auto _ : state) {
    Bitmap image(bytes.data(), static_cast<UINT>(bytes.size()));
    benchmark::DoNotOptimize(image.Native());
  }
}
BENCHMARK(BM_DecodeBackgroundPng)->Unit(benchmark::kMillisecond);

}  // namespace
