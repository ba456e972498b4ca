#include "layerui/skin/res_initializer.h"

#include "base/data/product_data.h"
#include "base/json/json.h"
#include "layerui/skin/font_chooser.h"
#include "layerui/skin/skin_manager.h"

using namespace win;

namespace {

struct FontSpec {
  int id, size, style;
};
constexpr FontSpec kFonts[] = {{1001, 8, 0},  {1002, 9, 0},  {1003, 12, 0}, {1004, 12, 4}, {1005, 12, 1},
                               {1006, 14, 0}, {1007, 14, 4}, {1008, 14, 1}, {1009, 15, 1}, {1010, 17, 0},
                               {1011, 16, 0}, {1012, 18, 0}, {1013, 22, 0}};

struct ImageSpec {
  int id, frames;
};
constexpr ImageSpec kImages[] = {{237, 3},  {238, 1}, {239, 1}, {240, 1}, {241, 3},  {242, 1}, {244, 1},  {245, 1},
                                 {246, 1},  {247, 1}, {248, 1}, {252, 1}, {254, 1},  {255, 1}, {257, 1},  {258, 1},
                                 {259, 1},  {260, 1}, {261, 1}, {262, 8}, {263, 50}, {264, 1}, {265, 16}, {266, 1},
                                 {267, 20}, {268, 1}, {300, 1}, {301, 3}, {302, 3},  {304, 3}, {305, 1},  {306, 1},
                                 {307, 3},  {308, 1}, {309, 1}, {310, 1}, {311, 1},  {312, 1}, {313, 1},  {314, 1},
                                 {315, 1},  {316, 1}, {319, 1}, {320, 1}, {321, 1},  {322, 1}, {323, 3}};

}  // namespace

ResInitializer* ResInitializer::Instance() {
  static ResInitializer* instance = new ResInitializer;
  return instance;
}

void ResInitializer::Init() {
  CSkinManager* skins = CSkinManager::GetInstance();
  const std::u16string family = CFontChooser::GetInstance()->GetFamily();
  for (const FontSpec& f : kFonts) skins->AddFont(f.id, family, f.size, f.style);
  for (const ImageSpec& i : kImages) skins->AddImage(i.id, static_cast<UINT>(i.id), i.frames);
  skins->AddCursor(1001, IDC_HAND, TRUE);
}

void ResInitializer::Uninit() { CSkinManager::GetInstance()->ReleaseSkins(); }

int ReadSkinImageId(const char* key, int defaultId) {
  const std::string data = ReadProductData();
  JsonDoc doc(JsonParse(data.c_str()));
  return JsonGetInt(doc.get(), key, defaultId);
}
