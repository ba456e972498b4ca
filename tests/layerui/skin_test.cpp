#include <gtest/gtest.h>

#include "layerui/controls/layer_label_ctrl.h"
#include "layerui/skin/font_chooser.h"
#include "layerui/skin/res_initializer.h"
#include "layerui/skin/skin_manager.h"
#include "platform/linux/draw/font_substitutes.h"
#include "tests/layerui/layer_fixtures.h"

namespace layer_test {
namespace {

using namespace win;
using win::backend::FontSubstitute;

using SkinTest = LayerTest;

TEST_F(SkinTest, TheChooserTakesTheFirstCandidateTheMachineHas) {
  struct Case {
    std::vector<FontSubstitute> substitutes;
    std::u16string chosen;
    unsigned found;
  } cases[] = {
      {win::backend::StandardFontSubstitutes(), u"微软雅黑", 0x3F},
      {{{u"Microsoft YaHei", u"WenQuanYi Zen Hei"}, {u"Tahoma", u"DejaVu Sans"}}, u"Microsoft YaHei", 0x22},
      {{{u"Tahoma", u"No Such Family"}}, u"", 0},  // a name whose target is missing does not count
  };
  for (const Case& c : cases) {
    testing_support::TempMachine machine;
    ASSERT_TRUE(win::backend::WriteFontSubstitutes(c.substitutes));
    CFontChooser chooser;
    HFONT font = chooser.Choose();
    EXPECT_EQ(chooser.GetFamily(), c.chosen);
    EXPECT_EQ(chooser.FoundFamilies(), c.found);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(chooser.Choose(), font) << "chosen once";
    LOGFONTW lf;
    ASSERT_EQ(GetObjectW(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(std::u16string(lf.lfFaceName), c.chosen);
    EXPECT_EQ(lf.lfHeight, -12);
    EXPECT_EQ(lf.lfCharSet, GB2312_CHARSET);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  }
}

TEST_F(SkinTest, WithoutAnyFamilyTheFontsFallBackAndTextIsStillDrawn) {
  CFontChooser chooser;
  chooser.Choose();
  ASSERT_EQ(chooser.GetFamily(), u"");
  CSkinManager skins;
  ASSERT_TRUE(skins.AddFont(1003, chooser.GetFamily(), 12, 0));
  ASSERT_TRUE(skins.AddFont(1099, u"Family That Is Nowhere", 12, 1));
  for (int id : {1003, 1099}) {
    gdiplus::Font* font = skins.GetFont(id);
    ASSERT_NE(font, nullptr) << id;
    EXPECT_TRUE(font->IsAvailable());
    FakeLayerWindow host;
    CLayerLabelCtrl label;
    label.Create(nullptr, &host, 1, 0, 0, 100, 20, 0);
    label.SetFont(font);
    label.SetTextColor(RGB(255, 255, 255), FALSE);
    label.SetText(u"保留壁纸数据", FALSE);
    Surface s(100, 20);
    label.Draw(s.dc());
    EXPECT_GT(s.Count({0, 0, 100, 20}, [](std::uint32_t p) { return Alpha(p) > 100; }), 10) << id;
  }
  EXPECT_EQ(skins.GetFont(1099)->GetStyle(), 1);
}

TEST_F(SkinTest, RegistrationKeepsTheFirstAndGetMakesOnFirstUse) {
  CSkinManager skins;
  EXPECT_TRUE(skins.AddImage(305, 305, 1));
  EXPECT_FALSE(skins.AddImage(305, 306, 3));
  EXPECT_FALSE(skins.AddImageFile(400, u"C:\\nowhere.png", 1)) << "a missing file is not registered";
  EXPECT_EQ(skins.GetImage(-1), nullptr);
  EXPECT_EQ(skins.GetImage(400), nullptr);
  CImage* missing = skins.GetImage(305);  // this test program carries no skin
  ASSERT_NE(missing, nullptr);
  EXPECT_FALSE(missing->IsValid());
  EXPECT_EQ(missing->GetFrameCount(), 1);
  EXPECT_EQ(skins.GetImage(305), missing);
  EXPECT_EQ(skins.GetFont(-1), nullptr);
  EXPECT_EQ(skins.GetCursor(1001), nullptr);
  EXPECT_TRUE(skins.AddCursor(1001, IDC_HAND, TRUE));
  EXPECT_EQ(skins.GetCursor(1001), LoadCursorW(nullptr, IDC_HAND));
  skins.ReleaseSkins();
  EXPECT_EQ(skins.GetImage(305), nullptr);
}

TEST_F(SkinTest, AFileImageIsLoadedWithItsFrames) {
  const auto png = StripPng(8, 8, {Argb(255, 255, 0, 0), Argb(255, 0, 255, 0)});
  const auto file = machine_.Host(u"C:\\strip.png");
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
  }
  CSkinManager skins;
  ASSERT_TRUE(skins.AddImageFile(7, u"C:\\strip.png", 2));
  CImage* image = skins.GetImage(7);
  ASSERT_TRUE(image && image->IsValid());
  EXPECT_EQ(image->GetWidth(), 16);
  EXPECT_EQ(image->GetFrameWidth(), 8);
}

TEST_F(SkinTest, ReplaceableBackgroundsTakeOnlyNumbers) {
  const struct {
    const char* data;
    int expected;
  } cases[] = {
      {R"({"uninstall_top_bg": 306})", 306},
      {R"({"uninstall_top_bg": "306"})", 300},
      {R"({"uninstall_top_bg": 306.7})", 306},
      {"{}", 300},
      {"not json", 300},
      {"", 300},
  };
  for (const auto& c : cases) EXPECT_EQ(SkinImageIdFrom(c.data, "uninstall_top_bg", 300), c.expected) << c.data;
}

}  // namespace
}  // namespace layer_test
