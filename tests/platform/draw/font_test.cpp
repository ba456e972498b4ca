#include <algorithm>
#include <cmath>

#include "base/text/codepage.h"

#include "base/text/crt.h"
#include "platform/linux/draw_surface.h"
#include "tests/platform/draw/canvas.h"

namespace draw_test {
namespace {

class FontTest : public DrawTest {};

bool Contains(const std::vector<std::u16string>& names, std::u16string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(FontTest, InstalledFamiliesAreListedOnceInEveryLanguage) {
  const auto names = win::backend::InstalledFontFamilyNames();
  EXPECT_TRUE(Contains(names, u"DejaVu Sans"));
  EXPECT_TRUE(Contains(names, u"WenQuanYi Zen Hei"));
  EXPECT_TRUE(Contains(names, u"文泉驿正黑"));
  for (size_t i = 0; i < names.size(); ++i)
    for (size_t j = i + 1; j < names.size(); ++j) EXPECT_FALSE(text::EqualsNoCase(names[i], names[j])) << i << " " << j;

  GpFontCollection* installed = nullptr;
  ASSERT_EQ(Ok, GdipNewInstalledFontCollection(&installed));
  INT count = 0;
  ASSERT_EQ(Ok, GdipGetFontCollectionFamilyCount(installed, &count));
  EXPECT_EQ(static_cast<INT>(names.size()), count);
  std::vector<GpFontFamily*> families(static_cast<size_t>(count));
  INT found = 0;
  ASSERT_EQ(Ok, GdipGetFontCollectionFamilyList(installed, count, families.data(), &found));
  ASSERT_EQ(count, found);
  std::vector<std::u16string> listed;
  for (GpFontFamily* f : families) {
    WCHAR name[LF_FACESIZE];
    ASSERT_EQ(Ok, GdipGetFamilyName(f, name, LANG_NEUTRAL));
    listed.emplace_back(name);
    EXPECT_EQ(Ok, GdipDeleteFontFamily(f));  // belongs to the collection: harmless
  }
  EXPECT_EQ(names, listed);
  // Still usable after the "delete".
  GpFont* font = nullptr;
  ASSERT_EQ(Ok, GdipCreateFont(families[0], 12, FontStyleRegular, UnitPixel, &font));
  GdipDeleteFont(font);
}

TEST_F(FontTest, FamiliesResolveByAnyOfTheirNamesWithoutRegardToCase) {
  struct Case {
    const char16_t* asked;
    const char16_t* reported;
  } cases[] = {{u"DejaVu Sans", u"DejaVu Sans"},
               {u"dejavu SANS", u"DejaVu Sans"},
               {u"文泉驿正黑", u"文泉驿正黑"},
               {u"WENQUANYI ZEN HEI", u"WenQuanYi Zen Hei"}};
  for (const Case& c : cases) {
    FontFamily family(c.asked);
    ASSERT_EQ(Ok, family.GetLastStatus());
    EXPECT_EQ(std::u16string(c.reported), family.GetFamilyName());
  }
  for (const char16_t* missing : {u"No Such Family", u"", u"微软雅黑 Nope"}) {
    FontFamily family(missing);
    EXPECT_EQ(FontFamilyNotFound, family.GetLastStatus());
    EXPECT_FALSE(family.IsAvailable());
    Font font(family, 12, FontStyleRegular, UnitPixel);
    EXPECT_FALSE(font.IsAvailable());
  }
}

TEST_F(FontTest, AMissingFamilyNameFallsBackToSansSerifAndStillDraws) {
  Font font(u"Tahoma", 14, FontStyleRegular, UnitPixel);
  ASSERT_TRUE(font.IsAvailable());
  GpFontFamily* family = nullptr;
  ASSERT_EQ(Ok, GdipGetFamily(font.Native(), &family));
  WCHAR name[LF_FACESIZE];
  ASSERT_EQ(Ok, GdipGetFamilyName(family, name, LANG_NEUTRAL));
  GdipDeleteFontFamily(family);
  EXPECT_TRUE(Contains(win::backend::InstalledFontFamilyNames(), name)) << text::Utf16ToUtf8(name);

  Canvas canvas(100, 30);
  SolidBrush white(0xFFFFFFFF);
  ASSERT_EQ(Ok, canvas.g().DrawString(u"Setup", -1, &font, RectF{0, 0, 100, 30}, nullptr, &white));
  EXPECT_GT(canvas.CountInk(), 20);
}

TEST_F(FontTest, SizesAndUnits) {
  FontFamily family(u"DejaVu Sans");
  Font pixels(family, 16, FontStyleBold | FontStyleUnderline, UnitPixel);
  Font points(family, 12, FontStyleRegular, UnitPoint);
  EXPECT_EQ(16.0f, pixels.GetSize());
  EXPECT_EQ(FontStyleBold | FontStyleUnderline, pixels.GetStyle());
  Unit unit = UnitWorld;
  ASSERT_EQ(Ok, GdipGetFontUnit(points.Native(), &unit));
  EXPECT_EQ(UnitPoint, unit);
  // 12 points at 96 dots per inch are 16 pixels.
  REAL h16 = 0, h12pt = 0;
  ASSERT_EQ(Ok, GdipGetFontHeight(pixels.Native(), nullptr, &h16));
  ASSERT_EQ(Ok, GdipGetFontHeight(points.Native(), nullptr, &h12pt));
  EXPECT_NEAR(h16, h12pt, 0.5);

  GpFont* bad = nullptr;
  for (REAL size : {0.0f, -3.0f, NAN}) EXPECT_EQ(InvalidParameter, GdipCreateFont(family.Native(), size, 0, UnitPixel, &bad));
  EXPECT_EQ(InvalidParameter, GdipCreateFont(family.Native(), 12, 0, UnitDisplay, &bad));
  EXPECT_EQ(InvalidParameter, GdipCreateFont(family.Native(), 12, 0x10, UnitPixel, &bad));
  EXPECT_EQ(nullptr, bad);
}

}  // namespace
}  // namespace draw_test
