// EnumFontFamiliesW over the family names GDI+ resolves, so that a family the enumeration
// reports can always be made into a font.
#include "platform/gdi.h"
#include "platform/linux/draw/draw_surface.h"
#include "text/crt.h"

namespace win {

int EnumFontFamiliesW(HDC, LPCWSTR family, FONTENUMPROCW proc, LPARAM data) {
  if (!proc) return 0;
  int last = 0;
  for (const std::u16string& name : backend::InstalledFontFamilyNames()) {
    if (family && !text::EqualsNoCase(name, family)) continue;
    ENUMLOGFONTW font;
    font.elfLogFont.lfHeight = 16;
    font.elfLogFont.lfWeight = FW_NORMAL;
    font.elfLogFont.lfCharSet = DEFAULT_CHARSET;
    font.elfLogFont.lfPitchAndFamily = FF_SWISS;
    for (size_t i = 0; i < name.size() && i < LF_FACESIZE - 1; ++i) font.elfLogFont.lfFaceName[i] = name[i];
    for (size_t i = 0; i < name.size() && i < LF_FULLFACESIZE - 1; ++i) font.elfFullName[i] = name[i];
    const char16_t regular[] = u"Regular";
    for (size_t i = 0; regular[i]; ++i) font.elfStyle[i] = regular[i];
    TEXTMETRICW metrics;
    metrics.tmHeight = 16;
    metrics.tmWeight = FW_NORMAL;
    metrics.tmPitchAndFamily = FF_SWISS;
    last = proc(&font.elfLogFont, &metrics, TRUETYPE_FONTTYPE, data);
    if (last == 0) break;
  }
  return last;
}

}  // namespace win
