#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/linux/draw/draw_surface.h"
#include "platform/linux/draw/font_substitutes.h"
#include "platform/registry.h"
#include "tests/platform/draw/canvas.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"
#include "text/crt.h"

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
  for (REAL size : {0.0f, -3.0f, NAN})
    EXPECT_EQ(InvalidParameter, GdipCreateFont(family.Native(), size, 0, UnitPixel, &bad));
  EXPECT_EQ(InvalidParameter, GdipCreateFont(family.Native(), 12, 0, UnitDisplay, &bad));
  EXPECT_EQ(InvalidParameter, GdipCreateFont(family.Native(), 12, 0x10, UnitPixel, &bad));
  EXPECT_EQ(nullptr, bad);
}

}  // namespace
}  // namespace draw_test

namespace draw_test {
namespace {

void SetSubstitute(win::HKEY key, const std::u16string& name, const std::u16string& target) {
  ASSERT_EQ(win::ERROR_SUCCESS,
            win::RegSetValueExW(key, name.c_str(), 0, win::REG_SZ, reinterpret_cast<const BYTE*>(target.c_str()),
                                static_cast<DWORD>((target.size() + 1) * sizeof(char16_t))));
}

TEST_F(FontTest, TheMachineMapsWindowsFamilyNamesOntoInstalledFonts) {
  testing_support::TempMachine machine;
  win::HKEY key = nullptr;
  ASSERT_EQ(
      win::ERROR_SUCCESS,
      win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
                           0, nullptr, 0, win::KEY_ALL_ACCESS | win::KEY_WOW64_64KEY, nullptr, &key, nullptr));
  SetSubstitute(key, u"微软雅黑", u"WenQuanYi Zen Hei");
  SetSubstitute(key, u"Microsoft YaHei,0", u"WenQuanYi Zen Hei,134");
  SetSubstitute(key, u"宋体", u"No Such Font");  // maps onto nothing installed
  const DWORD number = 7;
  ASSERT_EQ(win::ERROR_SUCCESS, win::RegSetValueExW(key, u"Tahoma", 0, win::REG_DWORD,
                                                    reinterpret_cast<const BYTE*>(&number), sizeof number));
  win::RegCloseKey(key);

  const auto names = win::backend::InstalledFontFamilyNames();
  EXPECT_TRUE(Contains(names, u"微软雅黑"));
  EXPECT_TRUE(Contains(names, u"Microsoft YaHei"));
  EXPECT_FALSE(Contains(names, u"宋体"));
  EXPECT_FALSE(Contains(names, u"Tahoma"));
  EXPECT_EQ(FontFamilyNotFound, FontFamily(u"宋体").GetLastStatus());

  // The mapped name reports itself and draws exactly as the font it maps onto.
  FontFamily mapped(u"microsoft yahei");
  ASSERT_EQ(Ok, mapped.GetLastStatus());
  EXPECT_EQ(u"Microsoft YaHei", mapped.GetFamilyName());
  SolidBrush black(0xFF000000);
  auto draw = [&](const char16_t* family) {
    auto canvas = std::make_unique<Canvas>(160, 40);
    Font font(FontFamily(family), 24, FontStyleRegular, UnitPixel);
    EXPECT_TRUE(font.IsAvailable());
    EXPECT_EQ(Ok, canvas->g().DrawString(u"卸载完成", -1, &font, RectF{0, 0, 160, 40}, nullptr, &black));
    return canvas;
  };
  const auto viaName = draw(u"微软雅黑");
  const auto direct = draw(u"WenQuanYi Zen Hei");
  EXPECT_GT(viaName->CountInk(), 200);
  EXPECT_EQ(direct->Pixels(), viaName->Pixels());

  GpFontCollection* installed = nullptr;
  ASSERT_EQ(Ok, GdipNewInstalledFontCollection(&installed));
  INT count = 0;
  ASSERT_EQ(Ok, GdipGetFontCollectionFamilyCount(installed, &count));
  EXPECT_EQ(static_cast<INT>(names.size()), count);
}

}  // namespace
}  // namespace draw_test

namespace draw_test {
namespace {

TEST_F(FontTest, AStandardMachineOffersEveryFamilyTheFontChooserLooksFor) {
  testing_support::TempMachine machine;
  ASSERT_TRUE(win::backend::WriteFontSubstitutes(win::backend::StandardFontSubstitutes()));
  const auto names = win::backend::InstalledFontFamilyNames();
  for (const char16_t* wanted :
       {u"微软雅黑", u"Microsoft YaHei", u"Microsoft YaHei UI", u"宋体", u"新細明體", u"Tahoma"}) {
    EXPECT_TRUE(Contains(names, wanted)) << text::Utf16ToUtf8(wanted);
    FontFamily family(wanted);
    EXPECT_EQ(std::u16string(wanted), family.GetFamilyName());
  }
}

}  // namespace
}  // namespace draw_test
