// Font families (fontconfig's, plus the machine's FontSubstitutes names) and fonts.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "platform/linux/draw/draw_surface.h"
#include "platform/linux/draw/font_substitutes.h"
#include "platform/linux/draw/gdiplus_objects.h"
#include "text/codepage.h"
#include "text/crt.h"

namespace win::backend::draw {
namespace {

struct InstalledName {
  std::u16string name;
  std::string utf8;
};

// The fonts of the host do not change while a program runs: read them once.
const std::vector<InstalledName>& FontconfigNames() {
  static const std::vector<InstalledName> names = [] {
    std::vector<InstalledName> out;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    if (fonts) {
      for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
          const std::string utf8(reinterpret_cast<const char*>(family));
          out.push_back({text::Utf8ToUtf16(utf8), utf8});
        }
      }
      FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::stable_sort(out.begin(), out.end(), [](const InstalledName& a, const InstalledName& b) {
      return text::CompareNoCase(a.name, b.name) < 0;
    });
    out.erase(
        std::unique(out.begin(), out.end(),
                    [](const InstalledName& a, const InstalledName& b) { return text::EqualsNoCase(a.name, b.name); }),
        out.end());
    return out;
  }();
  return names;
}

const InstalledName* FindInstalled(std::u16string_view name) {
  for (const InstalledName& n : FontconfigNames())
    if (text::EqualsNoCase(n.name, name)) return &n;
  return nullptr;
}

// "Name,134" -> "Name": the character-set suffix Windows allows on both sides of a substitute.
std::u16string_view WithoutCharset(std::u16string_view name) {
  const size_t comma = name.find(u',');
  if (comma != std::u16string_view::npos) name = name.substr(0, comma);
  while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
  while (!name.empty() && name.front() == u' ') name.remove_prefix(1);
  return name;
}

std::optional<ResolvedFamily> ResolveWith(std::u16string_view name, const std::vector<FontSubstitute>& substitutes) {
  if (name.empty()) return std::nullopt;
  if (const InstalledName* n = FindInstalled(name)) return ResolvedFamily{n->name, n->utf8};
  for (const FontSubstitute& s : substitutes) {
    const std::u16string_view from = WithoutCharset(s.name);
    if (!from.empty() && text::EqualsNoCase(from, name)) {
      if (const InstalledName* n = FindInstalled(WithoutCharset(s.target)))
        return ResolvedFamily{std::u16string(from), n->utf8};
      return std::nullopt;
    }
  }
  return std::nullopt;
}

double PixelsPerUnit(Unit unit) {
  switch (unit) {
    case UnitWorld:
    case UnitPixel: return 1;
    case UnitPoint: return 96.0 / 72.0;
    case UnitInch: return 96.0;
    case UnitDocument: return 96.0 / 300.0;
    case UnitMillimeter: return 96.0 / 25.4;
    default: return 0;
  }
}

// The installed collection: one per process; its family objects live as long as the process so
// that the lists handed out stay valid.
class InstalledCollection final : public GpFontCollection {
 public:
  std::vector<GpFontFamily*> Families() {
    std::vector<GpFontFamily*> out;
    const auto names = InstalledFontFamilyNames();
    const auto substitutes = ReadFontSubstitutes();
    std::lock_guard<std::mutex> hold(lock_);
    for (const std::u16string& name : names) {
      const std::u16string key = text::OrdinalUpper(name);
      auto it = pool_.find(key);
      if (it == pool_.end()) {
        const auto resolved = ResolveWith(name, substitutes);
        if (!resolved) continue;
        it = pool_.emplace(key, std::make_unique<FontFamilyObject>(resolved->name, resolved->pangoFamily, false)).first;
      }
      out.push_back(it->second.get());
    }
    return out;
  }

 private:
  std::mutex lock_;
  std::map<std::u16string, std::unique_ptr<FontFamilyObject>> pool_;
};

InstalledCollection& Installed() {
  static InstalledCollection* collection = new InstalledCollection;
  return *collection;
}

GpStatus NewGeneric(const char* alias, GpFontFamily** family) {
  if (!family) return InvalidParameter;
  *family = nullptr;
  if (!Started()) return GdiplusNotInitialized;
  ResolvedFamily f = GenericFamily(alias);
  *family = new FontFamilyObject(std::move(f.name), std::move(f.pangoFamily), true);
  return Ok;
}

}  // namespace

std::optional<ResolvedFamily> ResolveFamily(std::u16string_view name) {
  return ResolveWith(name, ReadFontSubstitutes());
}

ResolvedFamily GenericFamily(const char* alias) {
  static std::mutex lock;
  static std::map<std::string, ResolvedFamily> cache;
  std::lock_guard<std::mutex> hold(lock);
  auto it = cache.find(alias);
  if (it != cache.end()) return it->second;
  ResolvedFamily result{text::Utf8ToUtf16(alias), alias};
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(alias));
  if (pattern) {
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult res;
    FcPattern* match = FcFontMatch(nullptr, pattern, &res);
    FcChar8* family = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
      result.pangoFamily = reinterpret_cast<const char*>(family);
      result.name = text::Utf8ToUtf16(result.pangoFamily);
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
  }
  cache.emplace(alias, result);
  return result;
}

FontObject::FontObject(std::u16string family, std::string pf, REAL size, Unit u, INT s, double px)
    : familyName(std::move(family)),
      pangoFamily(std::move(pf)),
      emSize(size),
      unit(u),
      style(s),
      pixels(px),
      desc_(pango_font_description_new()) {
  pango_font_description_set_family(desc_, pangoFamily.c_str());
  pango_font_description_set_absolute_size(desc_, pixels * PANGO_SCALE);
  pango_font_description_set_weight(desc_, (style & FontStyleBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc_, (style & FontStyleItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
}

}  // namespace win::backend::draw

namespace win::backend {

std::vector<std::u16string> InstalledFontFamilyNames() {
  std::vector<std::u16string> out;
  for (const auto& n : draw::FontconfigNames()) out.push_back(n.name);
  for (const FontSubstitute& s : ReadFontSubstitutes()) {
    const std::u16string_view from = draw::WithoutCharset(s.name);
    if (from.empty() || !draw::FindInstalled(draw::WithoutCharset(s.target))) continue;
    const bool known =
        std::any_of(out.begin(), out.end(), [&](const std::u16string& n) { return text::EqualsNoCase(n, from); });
    if (!known) out.emplace_back(from);
  }
  return out;
}

}  // namespace win::backend

namespace win::gdiplus {
using namespace backend::draw;

GpStatus GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection* collection, GpFontFamily** family) {
  if (!family) return InvalidParameter;
  *family = nullptr;
  if (!name) return InvalidParameter;
  if (collection && collection != &Installed()) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  auto resolved = ResolveFamily(name);
  if (!resolved) return FontFamilyNotFound;
  *family = new FontFamilyObject(std::move(resolved->name), std::move(resolved->pangoFamily), true);
  return Ok;
}

GpStatus GdipCloneFontFamily(GpFontFamily* family, GpFontFamily** clone) {
  auto* f = dynamic_cast<FontFamilyObject*>(family);
  if (!f || !clone) return InvalidParameter;
  *clone = new FontFamilyObject(f->name, f->pangoFamily, true);
  return Ok;
}

// Families listed by the installed collection belong to it.
GpStatus GdipDeleteFontFamily(GpFontFamily* family) {
  auto* f = dynamic_cast<FontFamilyObject*>(family);
  if (!f) return InvalidParameter;
  if (f->ownedByCaller) delete f;
  return Ok;
}

GpStatus GdipGetGenericFontFamilySansSerif(GpFontFamily** family) { return NewGeneric("sans-serif", family); }
GpStatus GdipGetGenericFontFamilySerif(GpFontFamily** family) { return NewGeneric("serif", family); }
GpStatus GdipGetGenericFontFamilyMonospace(GpFontFamily** family) { return NewGeneric("monospace", family); }

GpStatus GdipGetFamilyName(const GpFontFamily* family, WCHAR* name, LANGID) {
  auto* f = dynamic_cast<const FontFamilyObject*>(family);
  if (!f || !name) return InvalidParameter;
  const size_t n = std::min<size_t>(f->name.size(), LF_FACESIZE - 1);
  std::copy_n(f->name.data(), n, name);
  name[n] = 0;
  return Ok;
}

GpStatus GdipCreateFont(const GpFontFamily* family, REAL emSize, INT style, Unit unit, GpFont** font) {
  if (!font) return InvalidParameter;
  *font = nullptr;
  auto* f = dynamic_cast<const FontFamilyObject*>(family);
  const double perUnit = PixelsPerUnit(unit);
  if (!f || !(emSize > 0) || !std::isfinite(emSize) || perUnit == 0 || (style & ~0xF) != 0) return InvalidParameter;
  if (!Started()) return GdiplusNotInitialized;
  *font = new FontObject(f->name, f->pangoFamily, emSize, unit, style, emSize * perUnit);
  return Ok;
}

GpStatus GdipDeleteFont(GpFont* font) {
  if (!font) return InvalidParameter;
  delete font;
  return Ok;
}

GpStatus GdipGetFontSize(GpFont* font, REAL* size) {
  auto* f = dynamic_cast<FontObject*>(font);
  if (!f || !size) return InvalidParameter;
  *size = f->emSize;
  return Ok;
}

GpStatus GdipGetFontStyle(GpFont* font, INT* style) {
  auto* f = dynamic_cast<FontObject*>(font);
  if (!f || !style) return InvalidParameter;
  *style = f->style;
  return Ok;
}

GpStatus GdipGetFontUnit(GpFont* font, Unit* unit) {
  auto* f = dynamic_cast<FontObject*>(font);
  if (!f || !unit) return InvalidParameter;
  *unit = f->unit;
  return Ok;
}

GpStatus GdipGetFamily(GpFont* font, GpFontFamily** family) {
  auto* f = dynamic_cast<FontObject*>(font);
  if (!f || !family) return InvalidParameter;
  *family = new FontFamilyObject(f->familyName, f->pangoFamily, true);
  return Ok;
}

GpStatus GdipGetFontHeight(const GpFont* font, const GpGraphics* graphics, REAL* height) {
  auto* f = dynamic_cast<const FontObject*>(font);
  if (!f || !height) return InvalidParameter;
  auto* g = const_cast<GraphicsObject*>(dynamic_cast<const GraphicsObject*>(graphics));
  PangoContext* context = g ? g->Pango() : pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoFontMetrics* metrics = pango_context_get_metrics(context, f->Description(), nullptr);
  int h = pango_font_metrics_get_height(metrics);
  if (h <= 0) h = pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics);
  pango_font_metrics_unref(metrics);
  if (!g) g_object_unref(context);
  *height = static_cast<REAL>(h) / PANGO_SCALE;
  return Ok;
}

GpStatus GdipNewInstalledFontCollection(GpFontCollection** collection) {
  if (!collection) return InvalidParameter;
  *collection = nullptr;
  if (!Started()) return GdiplusNotInitialized;
  *collection = &Installed();
  return Ok;
}

GpStatus GdipGetFontCollectionFamilyCount(GpFontCollection* collection, INT* count) {
  if (!collection || collection != &Installed() || !count) return InvalidParameter;
  *count = static_cast<INT>(Installed().Families().size());
  return Ok;
}

GpStatus GdipGetFontCollectionFamilyList(GpFontCollection* collection, INT numSought, GpFontFamily* families[],
                                         INT* numFound) {
  if (!collection || collection != &Installed() || !families || !numFound || numSought < 0) return InvalidParameter;
  const auto list = Installed().Families();
  const INT n = std::min<INT>(numSought, static_cast<INT>(list.size()));
  std::copy_n(list.begin(), n, families);
  *numFound = n;
  return Ok;
}

}  // namespace win::gdiplus
