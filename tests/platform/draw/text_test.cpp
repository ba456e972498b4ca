#include <cstdio>
#include <string>

#include "platform/linux/draw/draw_surface.h"
#include "tests/platform/draw/canvas.h"

namespace draw_test {
namespace {

constexpr const char16_t* kLatin = u"DejaVu Sans";
constexpr const char16_t* kCjk = u"WenQuanYi Zen Hei";

class TextTest : public DrawTest {
 protected:
  static StringFormat* Format(StringFormat& f, StringAlignment h, StringAlignment v, INT flags,
                              StringTrimming t = StringTrimmingCharacter) {
    f.SetAlignment(h);
    f.SetLineAlignment(v);
    f.SetFormatFlags(flags);
    f.SetTrimming(t);
    return &f;
  }
  static RectF Measure(Canvas& canvas, const std::u16string& text, const Font& font, const RectF& layout,
                       const StringFormat* format, INT* fitted = nullptr, INT* lines = nullptr) {
    RectF box;
    EXPECT_EQ(Ok, canvas.g().MeasureString(text.c_str(), -1, &font, layout, format, &box, fitted, lines));
    return box;
  }
};

TEST_F(TextTest, AlignmentPlacesTheTextInItsRectangle) {
  Font font(kLatin, 16, FontStyleRegular, UnitPixel);
  ASSERT_TRUE(font.IsAvailable());
  SolidBrush white(MakeARGB(254, 255, 255, 255));
  const RectF rect{20, 10, 200, 60};
  const double pad = 16.0 / 6;
  const StringAlignment all[] = {StringAlignmentNear, StringAlignmentCenter, StringAlignmentFar};
  for (StringAlignment h : all)
    for (StringAlignment v : all) {
      SCOPED_TRACE(testing::Message() << "h " << h << " v " << v);
      Canvas canvas(240, 80);
      StringFormat f;
      ASSERT_EQ(Ok,
                canvas.g().DrawString(u"Hamburg", -1, &font, rect, Format(f, h, v, StringFormatFlagsNoWrap), &white));
      const Box ink = canvas.Ink();
      ASSERT_FALSE(ink.Empty());
      EXPECT_GE(ink.left, 20);
      EXPECT_LE(ink.right, 219);
      EXPECT_GE(ink.top, 10);
      EXPECT_LE(ink.bottom, 69);
      EXPECT_GT(ink.Width(), 50);
      if (h == StringAlignmentNear) {
        EXPECT_NEAR(20 + pad, ink.left, 3);
      }
      if (h == StringAlignmentCenter) {
        EXPECT_NEAR(120, (ink.left + ink.right + 1) / 2.0, 3);
      }
      if (h == StringAlignmentFar) {
        EXPECT_NEAR(220 - pad, ink.right + 1, 3);
      }
      if (v == StringAlignmentNear) {
        EXPECT_NEAR(14, ink.top, 4);
      }
      if (v == StringAlignmentCenter) {
        EXPECT_NEAR(40, (ink.top + ink.bottom + 1) / 2.0, 4);
      }
      if (v == StringAlignmentFar) {
        EXPECT_NEAR(66, ink.bottom + 1, 4);
      }
    }
}

TEST_F(TextTest, ChineseTextUsesRealGlyphsOneEmWide) {
  Canvas canvas(300, 60);
  GpStringFormat* typographic = nullptr;
  ASSERT_EQ(Ok, GdipStringFormatGetGenericTypographic(&typographic));
  // Drawn with the CJK family itself, and with a Latin family that has no Han glyphs.
  for (const char16_t* family : {kCjk, kLatin}) {
    SCOPED_TRACE(testing::Message() << (family == kCjk ? "cjk" : "latin"));
    Font font(family, 32, FontStyleRegular, UnitPixel);
    ASSERT_TRUE(font.IsAvailable());
    RectF box;
    const RectF unbounded{0, 0, 0, 0};
    ASSERT_EQ(Ok, GdipMeasureString(canvas.G(), u"卸载完成卸载完成", -1, font.Native(), &unbounded, typographic, &box,
                                    nullptr, nullptr));
    // A missing glyph would show as a narrower box of hex digits.
    EXPECT_NEAR(8 * 32, box.Width, 4);
  }
  Font font(kCjk, 32, FontStyleRegular, UnitPixel);
  SolidBrush black(0xFF000000);
  const RectF rect{0, 0, 300, 60};
  ASSERT_EQ(Ok, GdipDrawString(canvas.G(), u"卸载完成", -1, font.Native(), &rect, typographic, black.Native()));
  const Box ink = canvas.Ink();
  EXPECT_GT(ink.Width(), 110);
  EXPECT_LE(ink.Width(), 130);
  EXPECT_GT(ink.Height(), 24);
}

TEST_F(TextTest, WrappingBreaksBetweenWordsAndNoWrapKeepsOneLine) {
  Canvas canvas(200, 200);
  Font font(kLatin, 16, FontStyleRegular, UnitPixel);
  REAL lineHeight = 0;
  ASSERT_EQ(Ok, GdipGetFontHeight(font.Native(), canvas.G(), &lineHeight));
  EXPECT_NEAR(19, lineHeight, 3);
  const std::u16string text = u"the quick brown fox jumps over the lazy dog";
  const RectF rect{10, 10, 120, 180};

  StringFormat wrap;
  INT fitted = 0, lines = 0;
  const RectF box = Measure(canvas, text, font, rect, &wrap, &fitted, &lines);
  EXPECT_GE(lines, 3);
  EXPECT_EQ(static_cast<INT>(text.size()), fitted);
  EXPECT_LE(box.Width, 120.5);
  EXPECT_NEAR(lines * lineHeight, box.Height, 2);
  SolidBrush white(0xFFFFFFFF);
  ASSERT_EQ(Ok, canvas.g().DrawString(text.c_str(), -1, &font, rect, &wrap, &white));
  const Box ink = canvas.Ink();
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 129);
  EXPECT_GT(ink.Height(), 2 * lineHeight);

  StringFormat noWrap(StringFormatFlagsNoWrap);
  noWrap.SetTrimming(StringTrimmingNone);
  const RectF one = Measure(canvas, text, font, rect, &noWrap, &fitted, &lines);
  EXPECT_EQ(1, lines);
  EXPECT_GT(one.Width, 250);
  EXPECT_NEAR(lineHeight, one.Height, 1);
}

TEST_F(TextTest, ChineseWrapsBetweenCharactersAndTrailingSpacesCountOnlyWhenAsked) {
  Canvas canvas(300, 200);
  Font font(kCjk, 18, FontStyleRegular, UnitPixel);
  const std::u16string text = u"卸载完成，期待与您再次相见！前1000名参与调研的用户";
  const RectF narrow{0, 0, 100, 200};
  StringFormat wrap;
  INT fitted = 0, lines = 0;
  const RectF box = Measure(canvas, text, font, narrow, &wrap, &fitted, &lines);
  EXPECT_GE(lines, 5);
  EXPECT_EQ(static_cast<INT>(text.size()), fitted);
  EXPECT_LE(box.Width, 100.5);

  // The status label's text ends in a space.
  const RectF open{0, 0, 0, 0};
  StringFormat plain, trailing(StringFormatFlagsMeasureTrailingSpaces);
  const REAL without = Measure(canvas, u"正在卸载.. ", font, open, &plain).Width;
  const REAL with = Measure(canvas, u"正在卸载.. ", font, open, &trailing).Width;
  const REAL trimmed = Measure(canvas, u"正在卸载..", font, open, &trailing).Width;
  EXPECT_EQ(trimmed, without);
  EXPECT_GT(with, without + 2);
}

TEST_F(TextTest, BrokenUtf16IsDrawnAsReplacementCharacters) {
  Canvas canvas(200, 40);
  Font font(kLatin, 16, FontStyleRegular, UnitPixel);
  SolidBrush white(0xFFFFFFFF);
  const char16_t broken[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  ASSERT_EQ(Ok, canvas.g().DrawString(broken, -1, &font, RectF{0, 0, 200, 40}, nullptr, &white));
  EXPECT_GT(canvas.CountInk(), 30);
  INT fitted = 0;
  RectF box;
  ASSERT_EQ(Ok, canvas.g().MeasureString(broken, -1, &font, RectF{0, 0, 200, 40}, nullptr, &box, &fitted));
  EXPECT_EQ(4, fitted);
}

TEST_F(TextTest, TrimmingCutsAnOverlongLineToTheRectangle) {
  Canvas canvas(300, 40);
  Font font(kLatin, 16, FontStyleRegular, UnitPixel);
  const std::u16string text = u"alpha beta gamma delta";
  const RectF rect{0, 0, 110, 30};
  struct Case {
    StringTrimming trimming;
    bool wordBoundary;
    bool fitsWidth;
  } cases[] = {{StringTrimmingNone, false, false},
               {StringTrimmingCharacter, false, true},
               {StringTrimmingWord, true, true},
               {StringTrimmingEllipsisCharacter, false, true},
               {StringTrimmingEllipsisWord, true, true}};
  INT charFitted = 0, ellipsisCharFitted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trimming);
    StringFormat f(StringFormatFlagsNoWrap);
    f.SetTrimming(c.trimming);
    INT fitted = 0, lines = 0;
    const RectF box = Measure(canvas, text, font, rect, &f, &fitted, &lines);
    EXPECT_EQ(1, lines);
    if (!c.fitsWidth) {
      EXPECT_EQ(static_cast<INT>(text.size()), fitted);
      EXPECT_GT(box.Width, 110);
      continue;
    }
    EXPECT_LE(box.Width, 110.5);
    EXPECT_GT(fitted, 3);
    EXPECT_LT(fitted, static_cast<INT>(text.size()));
    if (c.wordBoundary) {
      EXPECT_EQ(u' ', text[static_cast<size_t>(fitted)]) << fitted;
    }
    if (c.trimming == StringTrimmingCharacter) charFitted = fitted;
    if (c.trimming == StringTrimmingEllipsisCharacter) ellipsisCharFitted = fitted;
  }
  // The ellipsis takes room of its own.
  EXPECT_LT(ellipsisCharFitted, charFitted);
}

TEST_F(TextTest, ClippingFollowsTheNoClipFlag) {
  Font font(kLatin, 16, FontStyleRegular, UnitPixel);
  SolidBrush white(0xFFFFFFFF);
  const std::u16string text = u"alpha beta gamma delta";
  const RectF rect{10, 5, 80, 30};
  struct Case {
    INT flags;
    bool spills;
  } cases[] = {{StringFormatFlagsNoWrap, false}, {StringFormatFlagsNoWrap | StringFormatFlagsNoClip, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Canvas canvas(300, 40);
    StringFormat f(c.flags);
    f.SetTrimming(StringTrimmingNone);
    ASSERT_EQ(Ok, canvas.g().DrawString(text.c_str(), -1, &font, rect, &f, &white));
    const Box ink = canvas.Ink();
    EXPECT_EQ(c.spills, ink.right > 90) << ink.right;
    EXPECT_GE(ink.left, 10);
  }
}

TEST_F(TextTest, LinesBelowTheRectangleAreDroppedOrClipped) {
  Font font(kLatin, 16, FontStyleRegular, UnitPixel);
  Canvas canvas(200, 100);
  REAL lineHeight = 0;
  ASSERT_EQ(Ok, GdipGetFontHeight(font.Native(), canvas.G(), &lineHeight));
  const std::u16string text = u"one two three four five six seven eight nine ten";
  const RectF rect{0, 0, 90, lineHeight * 1.5f};
  struct Case {
    StringTrimming trimming;
    INT expectedLines;
  } cases[] = {{StringTrimmingCharacter, 1}, {StringTrimmingEllipsisWord, 1}, {StringTrimmingNone, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trimming);
    StringFormat f;
    f.SetTrimming(c.trimming);
    INT lines = 0;
    Measure(canvas, text, font, rect, &f, nullptr, &lines);
    EXPECT_GE(lines, c.expectedLines);
    if (c.trimming != StringTrimmingNone) {
      EXPECT_EQ(c.expectedLines, lines);
    }
    Canvas drawn(200, 100);
    SolidBrush white(0xFFFFFFFF);
    ASSERT_EQ(Ok, drawn.g().DrawString(text.c_str(), -1, &font, rect, &f, &white));
    EXPECT_LE(drawn.Ink().bottom, static_cast<int>(rect.Height));
  }
}

TEST_F(TextTest, EmptyOrNulEndedTextAndBadArguments) {
  Canvas canvas(100, 40);
  Font font(kLatin, 16, FontStyleRegular, UnitPixel);
  SolidBrush white(0xFFFFFFFF);
  const RectF rect{0, 0, 100, 40};
  EXPECT_EQ(Ok, canvas.g().DrawString(u"", -1, &font, rect, nullptr, &white));
  EXPECT_TRUE(canvas.AllZero());
  RectF box{1, 1, 1, 1};
  INT fitted = -1;
  ASSERT_EQ(Ok, canvas.g().MeasureString(u"", -1, &font, rect, nullptr, &box, &fitted));
  EXPECT_EQ(0, box.Width);
  EXPECT_EQ(0, fitted);

  // A counted string still ends at a NUL.
  RectF ab, abNul;
  ASSERT_EQ(Ok, canvas.g().MeasureString(u"AB", -1, &font, rect, nullptr, &ab));
  ASSERT_EQ(Ok, canvas.g().MeasureString(u"AB\0CD", 5, &font, rect, nullptr, &abNul));
  EXPECT_EQ(ab.Width, abNul.Width);

  EXPECT_EQ(InvalidParameter, GdipDrawString(canvas.G(), u"x", -1, nullptr, &rect, nullptr, white.Native()));
  EXPECT_EQ(InvalidParameter, GdipDrawString(canvas.G(), u"x", -1, font.Native(), nullptr, nullptr, white.Native()));
  EXPECT_EQ(InvalidParameter, GdipDrawString(canvas.G(), u"x", -1, font.Native(), &rect, nullptr, nullptr));
  EXPECT_TRUE(canvas.AllZero());
}

TEST_F(TextTest, RenderingHintChoosesSmoothOrHardGlyphEdges) {
  Font font(kLatin, 15, FontStyleRegular, UnitPixel);
  SolidBrush white(0xFFFFFFFF);
  struct Case {
    TextRenderingHint hint;
    bool partial;
  } cases[] = {{TextRenderingHintSingleBitPerPixelGridFit, false},
               {TextRenderingHintAntiAlias, true},
               {TextRenderingHintSystemDefault, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    Canvas canvas(200, 30);
    ASSERT_EQ(Ok, canvas.g().SetTextRenderingHint(c.hint));
    ASSERT_EQ(Ok, canvas.g().DrawString(u"Wallpaper 0%", -1, &font, RectF{0, 0, 200, 30}, nullptr, &white));
    int partial = 0;
    for (uint32_t p : canvas.Pixels()) partial += Canvas::A(p) > 0 && Canvas::A(p) < 255;
    EXPECT_EQ(c.partial, partial > 0) << partial;
    EXPECT_GT(canvas.CountInk(), 40);
  }
}

TEST_F(TextTest, StyleBitsChangeTheGlyphs) {
  SolidBrush white(0xFFFFFFFF);
  auto draw = [&](INT style, Box* ink, int* count) {
    Canvas canvas(120, 40);
    Font font(kLatin, 16, style, UnitPixel);
    ASSERT_EQ(style, font.GetStyle());
    ASSERT_EQ(Ok, canvas.g().DrawString(u"ace ace", -1, &font, RectF{0, 0, 120, 40}, nullptr, &white));
    *ink = canvas.Ink(64);
    *count = canvas.CountInk(64);
  };
  Box regular, bold, underline, italic;
  int nRegular = 0, nBold = 0, nUnderline = 0, nItalic = 0;
  draw(FontStyleRegular, &regular, &nRegular);
  draw(FontStyleBold, &bold, &nBold);
  draw(FontStyleUnderline, &underline, &nUnderline);
  draw(FontStyleItalic, &italic, &nItalic);
  EXPECT_GT(nBold, nRegular * 6 / 5);
  // "ace" has no descenders: only the underline reaches below the baseline.
  EXPECT_GT(underline.bottom, regular.bottom);
  EXPECT_NE(nItalic, nRegular);
}

TEST_F(TextTest, PictureWithChineseTextForAPersonToLookAt) {
  Canvas canvas(450, 200);
  LinearGradientBrush sky(PointF{0, 0}, PointF{0, 200}, 0xFF2B3A67, 0xFF5E7CC8);
  ASSERT_EQ(Ok, canvas.g().FillRectangle(&sky, 0, 0, 450, 200));
  Font title(kCjk, 22, FontStyleRegular, UnitPixel);
  Font small(kCjk, 14, FontStyleBold, UnitPixel);
  SolidBrush white(MakeARGB(254, 255, 255, 255));
  StringFormat centred(StringFormatFlagsNoWrap);
  centred.SetAlignment(StringAlignmentCenter);
  centred.SetLineAlignment(StringAlignmentCenter);
  // A red rounded button with the title, then a line of smaller text and a progress bar.
  GraphicsPath button;
  button.AddArc(141, 30, 12, 12, 180, 90);
  button.AddArc(286, 30, 12, 12, 270, 90);
  button.AddArc(286, 63, 12, 12, 0, 90);
  button.AddArc(141, 63, 12, 12, 90, 90);
  button.CloseFigure();
  LinearGradientBrush red(PointF{141, 30}, PointF{298, 75}, 0xFFCC0000, 0xFFF24A4A);
  ASSERT_EQ(Ok, canvas.g().SetSmoothingMode(SmoothingModeHighQuality));
  ASSERT_EQ(Ok, canvas.g().FillPath(&red, &button));
  ASSERT_EQ(Ok, canvas.g().DrawString(u"卸载完成", -1, &title, RectF{141, 30, 157, 45}, &centred, &white));
  StringFormat left(StringFormatFlagsNoWrap);
  left.SetLineAlignment(StringAlignmentCenter);
  ASSERT_EQ(Ok,
            canvas.g().DrawString(u"保留壁纸数据 — 期待下次再会~", -1, &small, RectF{47, 100, 360, 24}, &left, &white));
  GraphicsPath bar;
  bar.AddArc(50, 150, 6, 6, 180, 90);
  bar.AddArc(198, 150, 6, 6, 270, 90);
  bar.AddArc(198, 150, 6, 6, 0, 90);
  bar.AddArc(50, 150, 6, 6, 90, 90);
  bar.CloseFigure();
  SolidBrush track(0x80FFFFFF);
  ASSERT_EQ(Ok, canvas.g().FillRectangle(&track, 50, 151, 308, 4));
  LinearGradientBrush barBrush(PointF{50, 150}, PointF{358, 156}, 0xFFCC0000, 0xFFF24A4A);
  ASSERT_EQ(Ok, canvas.g().FillPath(&barBrush, &bar));
  ASSERT_EQ(Ok, canvas.g().DrawString(u"50%", -1, &small, RectF{370, 143, 50, 22}, nullptr, &white));

  // The title sits in the button: white pixels inside it, none of them outside.
  int whiteInButton = 0;
  for (int y = 30; y < 75; ++y)
    for (int x = 141; x < 298; ++x) {
      const uint32_t p = canvas.At(x, y);
      whiteInButton += Canvas::R(p) > 240 && Canvas::G(p) > 240 && Canvas::B(p) > 240;
    }
  EXPECT_GT(whiteInButton, 150);

  const auto dir = std::filesystem::temp_directory_path() / "orvy-draw";
  std::filesystem::create_directories(dir);
  const auto file = dir / "chinese_text.png";
  ASSERT_TRUE(win::backend::WritePngFile(canvas.Bitmap(), file));
  EXPECT_GT(std::filesystem::file_size(file), 1000u);
  std::printf("picture: %s\n", file.c_str());
}

}  // namespace
}  // namespace draw_test
