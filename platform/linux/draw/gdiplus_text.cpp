// String formats and text: layout (wrapping, trimming, alignment, padding), drawing, measuring.
#include <algorithm>
#include <cmath>

#include "platform/linux/draw/gdiplus_objects.h"
#include "text/codepage.h"

namespace win::backend::draw {
namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026

// UTF-16 units in a piece of UTF-8 text.
int Utf16Units(const std::string& utf8, size_t from, size_t to) {
  int units = 0;
  for (size_t i = from; i < to; ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

bool IsSpaceAt(const std::string& utf8, size_t i) {
  const char c = utf8[i];
  if (c == ' ' || c == '\t' || c == '\n' || c == '\r') return true;
  return utf8.compare(i, 3, "\xE3\x80\x80") == 0;  // ideographic space
}

struct Line {
  PangoLayout* layout = nullptr;  // owned reference
  PangoLayoutLine* line = nullptr;
  double logicalX = 0;  // where the line's logical box starts within its layout
  double width = 0;     // for alignment and measuring
  double height = 0;
  double baseline = 0;  // from the top of the line
  int units = 0;        // UTF-16 units of the string it shows
};

struct Block {
  std::vector<Line> lines;
  double height = 0;
  double pad = 0;
  ~Block() {
    for (Line& l : lines) g_object_unref(l.layout);
  }
};

PangoLayout* MakeLayout(PangoContext* context, const FontObject& font, const char* utf8, int bytes) {
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, font.Description());
  if (font.style & (FontStyleUnderline | FontStyleStrikeout)) {
    PangoAttrList* attrs = pango_attr_list_new();
    if (font.style & FontStyleUnderline)
      pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    if (font.style & FontStyleStrikeout) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
  }
  pango_layout_set_text(layout, utf8, bytes);
  return layout;
}

// Width up to the trailing edge of the last character that is not white space.
double TrimmedWidth(PangoLayoutLine* line, const std::string& utf8, double logicalX) {
  size_t end = static_cast<size_t>(line->start_index + line->length);
  size_t last = end;
  for (size_t i = static_cast<size_t>(line->start_index); i < end; ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (!IsSpaceAt(utf8, i)) last = i;
  }
  if (last == end) return 0;
  int x = 0;
  pango_layout_line_index_to_x(line, static_cast<int>(last), TRUE, &x);
  return x / static_cast<double>(PANGO_SCALE) - logicalX;
}

// Fills a Line from the line of `layout` that `iter` is at.
Line ReadLine(PangoLayout* layout, PangoLayoutIter* iter, const std::string& utf8, bool measureTrailingSpaces) {
  Line l;
  l.layout = layout;
  g_object_ref(layout);
  l.line = pango_layout_iter_get_line_readonly(iter);
  PangoRectangle logical;
  pango_layout_iter_get_line_extents(iter, nullptr, &logical);
  l.logicalX = logical.x / static_cast<double>(PANGO_SCALE);
  l.height = logical.height / static_cast<double>(PANGO_SCALE);
  l.baseline = (pango_layout_iter_get_baseline(iter) - logical.y) / static_cast<double>(PANGO_SCALE);
  l.width =
      measureTrailingSpaces ? logical.width / static_cast<double>(PANGO_SCALE) : TrimmedWidth(l.line, utf8, l.logicalX);
  l.units = Utf16Units(utf8, static_cast<size_t>(l.line->start_index),
                       static_cast<size_t>(l.line->start_index + l.line->length));
  return l;
}

// The line of text `piece` (one paragraph, from a line start) cut to `limit` pixels, with an
// ellipsis for the ellipsis modes. moreFollows: text after `piece` is not shown either.
Line TrimmedLine(PangoContext* context, const FontObject& font, const std::string& piece, double limit,
                 StringTrimming trimming, bool moreFollows, bool measureTrailingSpaces) {
  const bool ellipsis = trimming == StringTrimmingEllipsisCharacter || trimming == StringTrimmingEllipsisWord ||
                        trimming == StringTrimmingEllipsisPath;
  const bool byWord = trimming == StringTrimmingWord || trimming == StringTrimmingEllipsisWord;
  PangoLayout* whole = MakeLayout(context, font, piece.data(), static_cast<int>(piece.size()));
  int wholeWidth = 0;
  pango_layout_get_size(whole, &wholeWidth, nullptr);

  std::string shown = piece;
  const bool fits = wholeWidth <= limit * PANGO_SCALE;
  if (!fits || (ellipsis && moreFollows)) {
    double room = limit;
    if (ellipsis) {
      PangoLayout* e = MakeLayout(context, font, kEllipsis, -1);
      int ew = 0;
      pango_layout_get_size(e, &ew, nullptr);
      g_object_unref(e);
      room -= ew / static_cast<double>(PANGO_SCALE);
    }
    int attrCount = 0;
    const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(whole, &attrCount);
    // Boundaries are byte offsets at cursor positions; the best is the last one that fits.
    size_t bestChar = 0, bestWord = 0;
    int charIndex = 0;
    for (size_t b = 0; b <= piece.size(); ++b) {
      if (b < piece.size() && (static_cast<unsigned char>(piece[b]) & 0xC0) == 0x80) continue;
      const bool cursor = charIndex < attrCount && attrs[charIndex].is_cursor_position;
      const bool wordBreak = b == piece.size() || (charIndex < attrCount && attrs[charIndex].is_line_break);
      ++charIndex;
      if (!cursor && b != piece.size()) continue;
      int x = wholeWidth;
      if (b < piece.size()) {
        PangoRectangle pos;
        pango_layout_index_to_pos(whole, static_cast<int>(b), &pos);
        x = pos.x;
      }
      if (x > room * PANGO_SCALE) break;
      bestChar = b;
      if (wordBreak) bestWord = b;
    }
    size_t cut = byWord && bestWord > 0 ? bestWord : bestChar;
    while (cut > 0 && IsSpaceAt(piece, cut - 1)) --cut;
    shown = piece.substr(0, cut);
    if (ellipsis) shown += kEllipsis;
  }
  g_object_unref(whole);

  PangoLayout* layout = MakeLayout(context, font, shown.data(), static_cast<int>(shown.size()));
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  Line l = ReadLine(layout, iter, shown, measureTrailingSpaces);
  pango_layout_iter_free(iter);
  g_object_unref(layout);
  // What was shown of the source, without the ellipsis.
  const size_t sourceBytes =
      ellipsis && shown.size() >= 3 && shown.compare(shown.size() - 3, 3, kEllipsis) == 0 && shown != piece
          ? shown.size() - 3
          : shown.size();
  l.units = Utf16Units(shown, 0, sourceBytes);
  return l;
}

void BuildBlock(PangoContext* context, const FontObject& font, const std::string& utf8, const RectF& rect,
                const StringFormatObject& format, Block& block) {
  const bool noWrap = format.flags & StringFormatFlagsNoWrap;
  const bool trailing = format.flags & StringFormatFlagsMeasureTrailingSpaces;
  // The default format leaves a sixth of an em free at both ends of every line, so text placed
  // with it lands where it lands on Windows; the typographic format leaves none.
  block.pad = format.typographic ? 0 : font.pixels / 6.0;
  const bool boundedWidth = rect.Width > 0;
  const double avail = boundedWidth ? std::max(0.0, rect.Width - 2 * block.pad) : 0;

  PangoLayout* layout = MakeLayout(context, font, utf8.data(), static_cast<int>(utf8.size()));
  if (!noWrap && boundedWidth) {
    pango_layout_set_width(layout, static_cast<int>(avail * PANGO_SCALE));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  }
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    block.lines.push_back(ReadLine(layout, iter, utf8, trailing));
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  g_object_unref(layout);

  // Lines below the rectangle: with trimming (or the line limit) only whole lines are kept.
  size_t keep = block.lines.size();
  const bool lineLimit = format.flags & StringFormatFlagsLineLimit;
  if (rect.Height > 0 && (format.trimming != StringTrimmingNone || lineLimit)) {
    double y = 0;
    size_t whole = 0;
    for (const Line& l : block.lines) {
      if (y + l.height > rect.Height + 0.01) break;
      y += l.height;
      ++whole;
    }
    keep = lineLimit ? whole : std::max<size_t>(whole, 1);
  }
  const bool dropped = keep < block.lines.size();
  for (size_t i = keep; i < block.lines.size(); ++i) g_object_unref(block.lines[i].layout);
  block.lines.resize(keep);

  if (boundedWidth && format.trimming != StringTrimmingNone) {
    for (size_t i = 0; i < block.lines.size(); ++i) {
      Line& l = block.lines[i];
      const bool last = i + 1 == block.lines.size();
      const bool overflows = noWrap && l.width > avail + 0.01;
      if (!overflows && !(last && dropped)) continue;
      const size_t start = static_cast<size_t>(l.line->start_index);
      size_t end = utf8.find('\n', start);
      if (end == std::string::npos) end = utf8.size();
      if (end > start && utf8[end - 1] == '\r') --end;
      const std::string piece = utf8.substr(start, end - start);
      const bool moreFollows = last && dropped && end < utf8.size();
      Line trimmed = TrimmedLine(context, font, piece, avail, format.trimming, moreFollows, trailing);
      g_object_unref(l.layout);
      l = trimmed;
    }
  }
  for (const Line& l : block.lines) block.height += l.height;
}

struct Placed {
  double x, y;
};

// Top-left corner of each line's box.
std::vector<Placed> Place(const Block& block, const RectF& rect, const StringFormatObject& format) {
  double y = rect.Y;
  if (format.lineAlign == StringAlignmentCenter) y += (rect.Height - block.height) / 2;
  if (format.lineAlign == StringAlignmentFar) y += rect.Height - block.height;
  std::vector<Placed> out;
  for (const Line& l : block.lines) {
    double x = rect.X + block.pad;
    if (format.align == StringAlignmentCenter) x = rect.X + (rect.Width - l.width) / 2;
    if (format.align == StringAlignmentFar) x = rect.X + rect.Width - block.pad - l.width;
    out.push_back({x, y});
    y += l.height;
  }
  return out;
}

std::string Utf8Of(const WCHAR* string, INT length) {
  std::u16string_view s =
      length < 0 ? std::u16string_view(string) : std::u16string_view(string, static_cast<size_t>(length));
  // A NUL ends the string, counted or not.
  const size_t nul = s.find(u'\0');
  if (nul != std::u16string_view::npos) s = s.substr(0, nul);
  return text::Utf16ToUtf8(s);
}

StringFormatObject* Generic(bool typographic) {
  static StringFormatObject* def = [] {
    auto* f = new StringFormatObject;
    f->shared = true;
    return f;
  }();
  static StringFormatObject* typo = [] {
    auto* f = new StringFormatObject;
    f->shared = true;
    f->typographic = true;
    f->trimming = StringTrimmingNone;
    f->flags = StringFormatFlagsLineLimit | StringFormatFlagsNoClip | StringFormatFlagsNoFitBlackBox;
    return f;
  }();
  return typographic ? typo : def;
}

const StringFormatObject* FormatOrDefault(const GpStringFormat* format) {
  if (!format) return Generic(false);
  return dynamic_cast<const StringFormatObject*>(format);
}

bool ValidRect(const RectF* r) {
  return r && std::isfinite(r->X) && std::isfinite(r->Y) && std::isfinite(r->Width) && std::isfinite(r->Height);
}

StringFormatObject* AsFormat(GpStringFormat* f) { return dynamic_cast<StringFormatObject*>(f); }

bool ValidAlign(StringAlignment a) { return a >= StringAlignmentNear && a <= StringAlignmentFar; }

}  // namespace
}  // namespace win::backend::draw

namespace win::gdiplus {
using namespace backend::draw;

GpStatus GdipDrawString(GpGraphics* graphics, const WCHAR* string, INT length, const GpFont* font,
                        const RectF* layoutRect, const GpStringFormat* format, const GpBrush* brush) {
  auto* g = dynamic_cast<GraphicsObject*>(graphics);
  auto* f = dynamic_cast<const FontObject*>(font);
  const StringFormatObject* sf = FormatOrDefault(format);
  if (!g || !f || !sf || !brush || !string || !ValidRect(layoutRect)) return InvalidParameter;
  const std::string utf8 = Utf8Of(string, length);
  if (utf8.empty()) return Ok;

  cairo_t* cr = g->Cairo();
  PangoContext* context = g->Pango();
  pango_cairo_update_context(cr, context);
  Block block;
  BuildBlock(context, *f, utf8, *layoutRect, *sf, block);
  const std::vector<Placed> at = Place(block, *layoutRect, *sf);

  cairo_save(cr);
  if (!SetSourceBrush(cr, brush)) {
    cairo_restore(cr);
    return InvalidParameter;
  }
  if (!(sf->flags & StringFormatFlagsNoClip) && (layoutRect->Width > 0 || layoutRect->Height > 0)) {
    // A zero extent does not limit that direction.
    constexpr double kFar = 1e7;
    const RectF& r = *layoutRect;
    const double x = r.Width > 0 ? r.X : -kFar, w = r.Width > 0 ? r.Width : 2 * kFar;
    const double y = r.Height > 0 ? r.Y : -kFar, h = r.Height > 0 ? r.Height : 2 * kFar;
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
  }
  for (size_t i = 0; i < block.lines.size(); ++i) {
    const Line& l = block.lines[i];
    cairo_move_to(cr, at[i].x - l.logicalX, at[i].y + l.baseline);
    pango_cairo_show_layout_line(cr, l.line);
  }
  cairo_restore(cr);
  return Ok;
}

GpStatus GdipMeasureString(GpGraphics* graphics, const WCHAR* string, INT length, const GpFont* font,
                           const RectF* layoutRect, const GpStringFormat* format, RectF* boundingBox,
                           INT* codepointsFitted, INT* linesFilled) {
  auto* g = dynamic_cast<GraphicsObject*>(graphics);
  auto* f = dynamic_cast<const FontObject*>(font);
  const StringFormatObject* sf = FormatOrDefault(format);
  if (!g || !f || !sf || !string || !ValidRect(layoutRect) || !boundingBox) return InvalidParameter;
  const std::string utf8 = Utf8Of(string, length);
  *boundingBox = RectF{layoutRect->X, layoutRect->Y, 0, 0};
  if (codepointsFitted) *codepointsFitted = 0;
  if (linesFilled) *linesFilled = 0;
  if (utf8.empty()) return Ok;

  PangoContext* context = g->Pango();
  pango_cairo_update_context(g->Cairo(), context);
  Block block;
  BuildBlock(context, *f, utf8, *layoutRect, *sf, block);
  if (block.lines.empty()) return Ok;
  const std::vector<Placed> at = Place(block, *layoutRect, *sf);
  double left = 1e30, right = -1e30;
  int units = 0;
  for (size_t i = 0; i < block.lines.size(); ++i) {
    left = std::min(left, at[i].x - block.pad);
    right = std::max(right, at[i].x + block.lines[i].width + block.pad);
    units += block.lines[i].units;
  }
  *boundingBox = RectF{static_cast<REAL>(left), static_cast<REAL>(at[0].y), static_cast<REAL>(right - left),
                       static_cast<REAL>(block.height)};
  if (codepointsFitted) *codepointsFitted = units;
  if (linesFilled) *linesFilled = static_cast<INT>(block.lines.size());
  return Ok;
}

GpStatus GdipCreateStringFormat(INT formatAttributes, LANGID, GpStringFormat** format) {
  if (!format) return InvalidParameter;
  *format = nullptr;
  if (!Started()) return GdiplusNotInitialized;
  auto* f = new StringFormatObject;
  f->flags = formatAttributes;
  *format = f;
  return Ok;
}

// The generic formats belong to the process; deleting them does nothing.
GpStatus GdipStringFormatGetGenericDefault(GpStringFormat** format) {
  if (!format) return InvalidParameter;
  *format = Generic(false);
  return Ok;
}

GpStatus GdipStringFormatGetGenericTypographic(GpStringFormat** format) {
  if (!format) return InvalidParameter;
  *format = Generic(true);
  return Ok;
}

GpStatus GdipCloneStringFormat(const GpStringFormat* format, GpStringFormat** clone) {
  auto* f = dynamic_cast<const StringFormatObject*>(format);
  if (!f || !clone) return InvalidParameter;
  auto* c = new StringFormatObject(*f);
  c->shared = false;
  *clone = c;
  return Ok;
}

GpStatus GdipDeleteStringFormat(GpStringFormat* format) {
  StringFormatObject* f = AsFormat(format);
  if (!f) return InvalidParameter;
  if (!f->shared) delete f;
  return Ok;
}

GpStatus GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align) {
  StringFormatObject* f = AsFormat(format);
  if (!f || !ValidAlign(align)) return InvalidParameter;
  f->align = align;
  return Ok;
}

GpStatus GdipGetStringFormatAlign(GpStringFormat* format, StringAlignment* align) {
  StringFormatObject* f = AsFormat(format);
  if (!f || !align) return InvalidParameter;
  *align = f->align;
  return Ok;
}

GpStatus GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align) {
  StringFormatObject* f = AsFormat(format);
  if (!f || !ValidAlign(align)) return InvalidParameter;
  f->lineAlign = align;
  return Ok;
}

GpStatus GdipGetStringFormatLineAlign(GpStringFormat* format, StringAlignment* align) {
  StringFormatObject* f = AsFormat(format);
  if (!f || !align) return InvalidParameter;
  *align = f->lineAlign;
  return Ok;
}

GpStatus GdipSetStringFormatTrimming(GpStringFormat* format, StringTrimming trimming) {
  StringFormatObject* f = AsFormat(format);
  if (!f || trimming < StringTrimmingNone || trimming > StringTrimmingEllipsisPath) return InvalidParameter;
  f->trimming = trimming;
  return Ok;
}

GpStatus GdipGetStringFormatTrimming(GpStringFormat* format, StringTrimming* trimming) {
  StringFormatObject* f = AsFormat(format);
  if (!f || !trimming) return InvalidParameter;
  *trimming = f->trimming;
  return Ok;
}

GpStatus GdipSetStringFormatFlags(GpStringFormat* format, INT flags) {
  StringFormatObject* f = AsFormat(format);
  if (!f) return InvalidParameter;
  f->flags = flags;
  return Ok;
}

GpStatus GdipGetStringFormatFlags(GpStringFormat* format, INT* flags) {
  StringFormatObject* f = AsFormat(format);
  if (!f || !flags) return InvalidParameter;
  *flags = f->flags;
  return Ok;
}

}  // namespace win::gdiplus
