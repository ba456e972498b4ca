#pragma once
// Drawing, shaped after the GDI+ flat API: opaque object handles made and freed by Gdip* calls,
// results as GpStatus. Thin RAII classes at the end wrap the handles for the product code.
//
// Coordinates are pixels with pixel edges at whole numbers (a fill of (0, 0, 10, 10) covers
// exactly the pixels 0..9). Colours are ARGB, not premultiplied; 32-bit surfaces hold
// premultiplied BGRA.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/gdi.h"
#include "platform/types.h"

namespace win::gdiplus {

using REAL = float;
using ARGB = DWORD;
using ULONG_PTR = std::uintptr_t;
using LANGID = WORD;
using PixelFormat = INT;

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};
using GpStatus = Status;

enum Unit {
  UnitWorld = 0,
  UnitDisplay = 1,
  UnitPixel = 2,
  UnitPoint = 3,
  UnitInch = 4,
  UnitDocument = 5,
  UnitMillimeter = 6
};
using GpUnit = Unit;

enum FontStyle {
  FontStyleRegular = 0,
  FontStyleBold = 1,
  FontStyleItalic = 2,
  FontStyleBoldItalic = 3,
  FontStyleUnderline = 4,
  FontStyleStrikeout = 8
};

enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };

enum StringTrimming {
  StringTrimmingNone = 0,
  StringTrimmingCharacter = 1,
  StringTrimmingWord = 2,
  StringTrimmingEllipsisCharacter = 3,
  StringTrimmingEllipsisWord = 4,
  StringTrimmingEllipsisPath = 5,
};

enum StringFormatFlags {
  StringFormatFlagsDirectionRightToLeft = 0x0001,
  StringFormatFlagsDirectionVertical = 0x0002,
  StringFormatFlagsNoFitBlackBox = 0x0004,
  StringFormatFlagsDisplayFormatControl = 0x0020,
  StringFormatFlagsNoFontFallback = 0x0400,
  StringFormatFlagsMeasureTrailingSpaces = 0x0800,
  StringFormatFlagsNoWrap = 0x1000,
  StringFormatFlagsLineLimit = 0x2000,
  StringFormatFlagsNoClip = 0x4000,
};

enum SmoothingMode {
  SmoothingModeInvalid = -1,
  SmoothingModeDefault = 0,
  SmoothingModeHighSpeed = 1,
  SmoothingModeHighQuality = 2,
  SmoothingModeNone = 3,
  SmoothingModeAntiAlias = 4,
  SmoothingModeAntiAlias8x8 = 5,
};

enum TextRenderingHint {
  TextRenderingHintSystemDefault = 0,
  TextRenderingHintSingleBitPerPixelGridFit = 1,
  TextRenderingHintSingleBitPerPixel = 2,
  TextRenderingHintAntiAliasGridFit = 3,
  TextRenderingHintAntiAlias = 4,
  TextRenderingHintClearTypeGridFit = 5,
};

enum InterpolationMode {
  InterpolationModeInvalid = -1,
  InterpolationModeDefault = 0,
  InterpolationModeLowQuality = 1,
  InterpolationModeHighQuality = 2,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
  InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7,
};

enum WrapMode {
  WrapModeTile = 0,
  WrapModeTileFlipX = 1,
  WrapModeTileFlipY = 2,
  WrapModeTileFlipXY = 3,
  WrapModeClamp = 4
};
using GpWrapMode = WrapMode;

enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
using GpFillMode = FillMode;

enum CombineMode { CombineModeReplace = 0, CombineModeIntersect = 1 };

// The pixel formats a bitmap can be made in.
inline constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
inline constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
inline constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

using win::LF_FACESIZE;  // one constant for GDI and GDI+
inline constexpr LANGID LANG_NEUTRAL = 0;

constexpr ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
  return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
}

struct PointF {
  REAL X = 0, Y = 0;
};
struct Point {
  INT X = 0, Y = 0;
};
struct SizeF {
  REAL Width = 0, Height = 0;
};
struct RectF {
  REAL X = 0, Y = 0, Width = 0, Height = 0;
};
struct Rect {
  INT X = 0, Y = 0, Width = 0, Height = 0;
};
using GpPointF = PointF;
using GpPoint = Point;
using GpRectF = RectF;
using GpRect = Rect;

// Opaque object kinds; the backend derives its objects from them.
class GpGraphics {
 public:
  virtual ~GpGraphics() = default;
};
class GpImage {
 public:
  virtual ~GpImage() = default;
};
class GpBitmap : public GpImage {};
class GpBrush {
 public:
  virtual ~GpBrush() = default;
};
class GpSolidFill : public GpBrush {};
class GpLineGradient : public GpBrush {};
class GpPath {
 public:
  virtual ~GpPath() = default;
};
class GpFontFamily {
 public:
  virtual ~GpFontFamily() = default;
};
class GpFont {
 public:
  virtual ~GpFont() = default;
};
class GpStringFormat {
 public:
  virtual ~GpStringFormat() = default;
};
class GpFontCollection {
 public:
  virtual ~GpFontCollection() = default;
};
class GpImageAttributes;

struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};
using NotificationHookProc = Status (*)(ULONG_PTR* token);
using NotificationUnhookProc = void (*)(ULONG_PTR token);
struct GdiplusStartupOutput {
  NotificationHookProc NotificationHook = nullptr;
  NotificationUnhookProc NotificationUnhook = nullptr;
};

// Start-up. Every call that makes an object fails with GdiplusNotInitialized until then.
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

// Graphics. Over a device context it draws on the bitmap selected into it, honouring the DC's
// viewport origin and clip region as they are when the graphics is made.
GpStatus GdipCreateFromHDC(HDC hdc, GpGraphics** graphics);
GpStatus GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
GpStatus GdipDeleteGraphics(GpGraphics* graphics);
GpStatus GdipSetSmoothingMode(GpGraphics* graphics, SmoothingMode mode);
GpStatus GdipGetSmoothingMode(GpGraphics* graphics, SmoothingMode* mode);
GpStatus GdipSetTextRenderingHint(GpGraphics* graphics, TextRenderingHint hint);
GpStatus GdipGetTextRenderingHint(GpGraphics* graphics, TextRenderingHint* hint);
GpStatus GdipSetInterpolationMode(GpGraphics* graphics, InterpolationMode mode);
GpStatus GdipGetInterpolationMode(GpGraphics* graphics, InterpolationMode* mode);
GpStatus GdipSetClipRect(GpGraphics* graphics, REAL x, REAL y, REAL width, REAL height, CombineMode mode);
GpStatus GdipSetClipRectI(GpGraphics* graphics, INT x, INT y, INT width, INT height, CombineMode mode);
GpStatus GdipResetClip(GpGraphics* graphics);
GpStatus GdipGraphicsClear(GpGraphics* graphics, ARGB color);
GpStatus GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipFillRectangleI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height);
GpStatus GdipFillPath(GpGraphics* graphics, GpBrush* brush, GpPath* path);

using DrawImageAbort = BOOL (*)(void* data);
GpStatus GdipDrawImage(GpGraphics* graphics, GpImage* image, REAL x, REAL y);
GpStatus GdipDrawImageRect(GpGraphics* graphics, GpImage* image, REAL x, REAL y, REAL width, REAL height);
// The source rectangle (srcx, srcy, srcwidth, srcheight) of the image into the destination
// rectangle, scaled. Only UnitPixel; image attributes and the abort callback are not used.
GpStatus GdipDrawImageRectRect(GpGraphics* graphics, GpImage* image, REAL dstx, REAL dsty, REAL dstwidth,
                               REAL dstheight, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight, GpUnit srcUnit,
                               const GpImageAttributes* attributes, DrawImageAbort callback, void* callbackData);
GpStatus GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, INT dstx, INT dsty, INT dstwidth, INT dstheight,
                                INT srcx, INT srcy, INT srcwidth, INT srcheight, GpUnit srcUnit,
                                const GpImageAttributes* attributes, DrawImageAbort callback, void* callbackData);

// Text. length -1 means the string ends at its NUL.
GpStatus GdipDrawString(GpGraphics* graphics, const WCHAR* string, INT length, const GpFont* font,
                        const RectF* layoutRect, const GpStringFormat* format, const GpBrush* brush);
GpStatus GdipMeasureString(GpGraphics* graphics, const WCHAR* string, INT length, const GpFont* font,
                           const RectF* layoutRect, const GpStringFormat* format, RectF* boundingBox,
                           INT* codepointsFitted, INT* linesFilled);

// Images. GpBitmap is a GpImage.
GpStatus GdipCreateBitmapFromFile(const WCHAR* filename, GpBitmap** bitmap);
// PNG bytes in memory: what GdipCreateBitmapFromStream does over a memory stream.
GpStatus GdipCreateBitmapFromPngMemory(const void* data, UINT size, GpBitmap** bitmap);
// A bitmap over caller memory when scan0 is given (the memory must outlive the bitmap; stride
// may be negative for bottom-up rows, scan0 then being the top row), else over its own
// zeroed memory. Caller memory must be PixelFormat32bppPARGB or PixelFormat32bppRGB.
GpStatus GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                   GpBitmap** bitmap);
GpStatus GdipDisposeImage(GpImage* image);
GpStatus GdipGetImageWidth(GpImage* image, UINT* width);
GpStatus GdipGetImageHeight(GpImage* image, UINT* height);
// Not premultiplied.
GpStatus GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color);

// Brushes.
GpStatus GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
GpStatus GdipGetSolidFillColor(GpSolidFill* brush, ARGB* color);
GpStatus GdipCreateLineBrush(const GpPointF* point1, const GpPointF* point2, ARGB color1, ARGB color2,
                             GpWrapMode wrapMode, GpLineGradient** lineGradient);
GpStatus GdipCreateLineBrushI(const GpPoint* point1, const GpPoint* point2, ARGB color1, ARGB color2,
                              GpWrapMode wrapMode, GpLineGradient** lineGradient);
GpStatus GdipSetLineWrapMode(GpLineGradient* brush, GpWrapMode wrapMode);
GpStatus GdipGetLineWrapMode(GpLineGradient* brush, GpWrapMode* wrapMode);
GpStatus GdipDeleteBrush(GpBrush* brush);

// Paths. Lines and arcs added one after the other join into one figure until it is closed.
GpStatus GdipCreatePath(GpFillMode fillMode, GpPath** path);
GpStatus GdipDeletePath(GpPath* path);
GpStatus GdipResetPath(GpPath* path);
GpStatus GdipGetPointCount(GpPath* path, INT* count);
GpStatus GdipAddPathLine(GpPath* path, REAL x1, REAL y1, REAL x2, REAL y2);
// An arc of the ellipse in (x, y, width, height), angles in degrees clockwise from the x axis.
GpStatus GdipAddPathArc(GpPath* path, REAL x, REAL y, REAL width, REAL height, REAL startAngle, REAL sweepAngle);
GpStatus GdipAddPathRectangle(GpPath* path, REAL x, REAL y, REAL width, REAL height);
GpStatus GdipStartPathFigure(GpPath* path);
GpStatus GdipClosePathFigure(GpPath* path);

// Font families and fonts. A family name is a font family of the machine or a name the
// machine maps onto one under HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion\FontSubstitutes.
// collection: null or the installed collection.
GpStatus GdipCreateFontFamilyFromName(const WCHAR* name, GpFontCollection* collection, GpFontFamily** family);
GpStatus GdipCloneFontFamily(GpFontFamily* family, GpFontFamily** clone);
GpStatus GdipDeleteFontFamily(GpFontFamily* family);
GpStatus GdipGetGenericFontFamilySansSerif(GpFontFamily** family);
GpStatus GdipGetGenericFontFamilySerif(GpFontFamily** family);
GpStatus GdipGetGenericFontFamilyMonospace(GpFontFamily** family);
// name: LF_FACESIZE units.
GpStatus GdipGetFamilyName(const GpFontFamily* family, WCHAR* name, LANGID language);
GpStatus GdipCreateFont(const GpFontFamily* family, REAL emSize, INT style, Unit unit, GpFont** font);
GpStatus GdipDeleteFont(GpFont* font);
GpStatus GdipGetFontSize(GpFont* font, REAL* size);
GpStatus GdipGetFontStyle(GpFont* font, INT* style);
GpStatus GdipGetFontUnit(GpFont* font, Unit* unit);
// Line spacing in pixels.
GpStatus GdipGetFontHeight(const GpFont* font, const GpGraphics* graphics, REAL* height);
GpStatus GdipGetFamily(GpFont* font, GpFontFamily** family);

// The installed families. The collection and the families it lists belong to the process.
GpStatus GdipNewInstalledFontCollection(GpFontCollection** collection);
GpStatus GdipGetFontCollectionFamilyCount(GpFontCollection* collection, INT* count);
GpStatus GdipGetFontCollectionFamilyList(GpFontCollection* collection, INT numSought, GpFontFamily* families[],
                                         INT* numFound);

// String formats.
GpStatus GdipCreateStringFormat(INT formatAttributes, LANGID language, GpStringFormat** format);
GpStatus GdipStringFormatGetGenericDefault(GpStringFormat** format);
GpStatus GdipStringFormatGetGenericTypographic(GpStringFormat** format);
GpStatus GdipCloneStringFormat(const GpStringFormat* format, GpStringFormat** clone);
GpStatus GdipDeleteStringFormat(GpStringFormat* format);
GpStatus GdipSetStringFormatAlign(GpStringFormat* format, StringAlignment align);
GpStatus GdipGetStringFormatAlign(GpStringFormat* format, StringAlignment* align);
GpStatus GdipSetStringFormatLineAlign(GpStringFormat* format, StringAlignment align);
GpStatus GdipGetStringFormatLineAlign(GpStringFormat* format, StringAlignment* align);
GpStatus GdipSetStringFormatTrimming(GpStringFormat* format, StringTrimming trimming);
GpStatus GdipGetStringFormatTrimming(GpStringFormat* format, StringTrimming* trimming);
GpStatus GdipSetStringFormatFlags(GpStringFormat* format, INT flags);
GpStatus GdipGetStringFormatFlags(GpStringFormat* format, INT* flags);

// ---------------------------------------------------------------------------------------------
// RAII helpers. Each owns its handle; a failed construction leaves a null handle and the status
// in GetLastStatus(), and every later call on it returns an error status.

class Image {
 public:
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  virtual ~Image() {
    if (image_) GdipDisposeImage(image_);
  }
  GpImage* Native() const { return image_; }
  Status GetLastStatus() const { return status_; }
  UINT GetWidth() const {
    UINT w = 0;
    if (image_) GdipGetImageWidth(image_, &w);
    return w;
  }
  UINT GetHeight() const {
    UINT h = 0;
    if (image_) GdipGetImageHeight(image_, &h);
    return h;
  }

 protected:
  Image() = default;
  GpImage* image_ = nullptr;
  Status status_ = Ok;
};

class Bitmap : public Image {
 public:
  // From a file (a Windows path of the machine).
  explicit Bitmap(const WCHAR* filename) { Take(GdipCreateBitmapFromFile(filename, &bitmap_)); }
  // From PNG bytes.
  Bitmap(const void* data, UINT size) { Take(GdipCreateBitmapFromPngMemory(data, size, &bitmap_)); }
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB) {
    Take(GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, &bitmap_));
  }
  Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0) {
    Take(GdipCreateBitmapFromScan0(width, height, stride, format, scan0, &bitmap_));
  }
  GpBitmap* NativeBitmap() const { return bitmap_; }
  Status GetPixel(INT x, INT y, ARGB* color) const {
    return bitmap_ ? GdipBitmapGetPixel(bitmap_, x, y, color) : InvalidParameter;
  }

 private:
  void Take(Status s) {
    status_ = s;
    if (s != Ok) bitmap_ = nullptr;
    image_ = bitmap_;
  }
  GpBitmap* bitmap_ = nullptr;
};

class Brush {
 public:
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;
  virtual ~Brush() {
    if (brush_) GdipDeleteBrush(brush_);
  }
  GpBrush* Native() const { return brush_; }
  Status GetLastStatus() const { return status_; }

 protected:
  Brush() = default;
  GpBrush* brush_ = nullptr;
  Status status_ = Ok;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(ARGB color) {
    GpSolidFill* b = nullptr;
    status_ = GdipCreateSolidFill(color, &b);
    brush_ = status_ == Ok ? b : nullptr;
  }
};

class LinearGradientBrush : public Brush {
 public:
  LinearGradientBrush(const PointF& p1, const PointF& p2, ARGB color1, ARGB color2) {
    GpLineGradient* b = nullptr;
    status_ = GdipCreateLineBrush(&p1, &p2, color1, color2, WrapModeTile, &b);
    brush_ = status_ == Ok ? b : nullptr;
  }
  Status SetWrapMode(WrapMode mode) {
    return brush_ ? GdipSetLineWrapMode(static_cast<GpLineGradient*>(brush_), mode) : InvalidParameter;
  }
};

class GraphicsPath {
 public:
  explicit GraphicsPath(FillMode mode = FillModeAlternate) { status_ = GdipCreatePath(mode, &path_); }
  GraphicsPath(const GraphicsPath&) = delete;
  GraphicsPath& operator=(const GraphicsPath&) = delete;
  ~GraphicsPath() {
    if (path_) GdipDeletePath(path_);
  }
  GpPath* Native() const { return path_; }
  Status GetLastStatus() const { return status_; }
  Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2) { return Keep(GdipAddPathLine(path_, x1, y1, x2, y2)); }
  Status AddArc(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
    return Keep(GdipAddPathArc(path_, x, y, w, h, start, sweep));
  }
  Status AddRectangle(const RectF& r) { return Keep(GdipAddPathRectangle(path_, r.X, r.Y, r.Width, r.Height)); }
  Status StartFigure() { return Keep(GdipStartPathFigure(path_)); }
  Status CloseFigure() { return Keep(GdipClosePathFigure(path_)); }
  INT GetPointCount() const {
    INT n = 0;
    if (path_) GdipGetPointCount(path_, &n);
    return n;
  }

 private:
  Status Keep(Status s) {
    if (s != Ok) status_ = s;
    return s;
  }
  GpPath* path_ = nullptr;
  Status status_ = Ok;
};

class FontFamily {
 public:
  explicit FontFamily(const WCHAR* name) { status_ = GdipCreateFontFamilyFromName(name, nullptr, &family_); }
  FontFamily(const FontFamily&) = delete;
  FontFamily& operator=(const FontFamily&) = delete;
  ~FontFamily() {
    if (family_) GdipDeleteFontFamily(family_);
  }
  bool IsAvailable() const { return family_ != nullptr; }
  GpFontFamily* Native() const { return family_; }
  Status GetLastStatus() const { return status_; }
  std::u16string GetFamilyName() const {
    WCHAR name[LF_FACESIZE] = {};
    if (family_) GdipGetFamilyName(family_, name, LANG_NEUTRAL);
    return name;
  }

 private:
  GpFontFamily* family_ = nullptr;
  Status status_ = Ok;
};

class Font {
 public:
  // An invalid family gives an invalid font, as GdipCreateFont does.
  Font(const FontFamily& family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint) {
    status_ = family.Native() ? GdipCreateFont(family.Native(), emSize, style, unit, &font_) : InvalidParameter;
  }
  // A family missing on the machine falls back to the generic sans-serif family.
  Font(const WCHAR* familyName, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint) {
    GpFontFamily* family = nullptr;
    if (GdipCreateFontFamilyFromName(familyName, nullptr, &family) != Ok) {
      family = nullptr;
      status_ = GdipGetGenericFontFamilySansSerif(&family);
      if (status_ != Ok) return;
    }
    status_ = GdipCreateFont(family, emSize, style, unit, &font_);
    GdipDeleteFontFamily(family);
  }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font() {
    if (font_) GdipDeleteFont(font_);
  }
  bool IsAvailable() const { return font_ != nullptr; }
  GpFont* Native() const { return font_; }
  Status GetLastStatus() const { return status_; }
  REAL GetSize() const {
    REAL s = 0;
    if (font_) GdipGetFontSize(font_, &s);
    return s;
  }
  INT GetStyle() const {
    INT s = 0;
    if (font_) GdipGetFontStyle(font_, &s);
    return s;
  }

 private:
  GpFont* font_ = nullptr;
  Status status_ = Ok;
};

class StringFormat {
 public:
  explicit StringFormat(INT flags = 0, LANGID language = LANG_NEUTRAL) {
    status_ = GdipCreateStringFormat(flags, language, &format_);
  }
  StringFormat(const StringFormat&) = delete;
  StringFormat& operator=(const StringFormat&) = delete;
  ~StringFormat() {
    if (format_) GdipDeleteStringFormat(format_);
  }
  GpStringFormat* Native() const { return format_; }
  Status GetLastStatus() const { return status_; }
  Status SetAlignment(StringAlignment a) { return format_ ? GdipSetStringFormatAlign(format_, a) : InvalidParameter; }
  Status SetLineAlignment(StringAlignment a) {
    return format_ ? GdipSetStringFormatLineAlign(format_, a) : InvalidParameter;
  }
  Status SetTrimming(StringTrimming t) { return format_ ? GdipSetStringFormatTrimming(format_, t) : InvalidParameter; }
  Status SetFormatFlags(INT flags) { return format_ ? GdipSetStringFormatFlags(format_, flags) : InvalidParameter; }
  INT GetFormatFlags() const {
    INT f = 0;
    if (format_) GdipGetStringFormatFlags(format_, &f);
    return f;
  }

 private:
  GpStringFormat* format_ = nullptr;
  Status status_ = Ok;
};

class Graphics {
 public:
  // Takes ownership of a graphics made elsewhere (for instance over a device context).
  explicit Graphics(GpGraphics* graphics) : graphics_(graphics), status_(graphics ? Ok : InvalidParameter) {}
  explicit Graphics(HDC hdc) {
    status_ = GdipCreateFromHDC(hdc, &graphics_);
    if (status_ != Ok) graphics_ = nullptr;
  }
  explicit Graphics(Image* image) {
    status_ = image && image->Native() ? GdipGetImageGraphicsContext(image->Native(), &graphics_) : InvalidParameter;
    if (status_ != Ok) graphics_ = nullptr;
  }
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;
  ~Graphics() {
    if (graphics_) GdipDeleteGraphics(graphics_);
  }
  GpGraphics* Native() const { return graphics_; }
  Status GetLastStatus() const { return status_; }

  Status SetSmoothingMode(SmoothingMode m) { return graphics_ ? GdipSetSmoothingMode(graphics_, m) : InvalidParameter; }
  Status SetTextRenderingHint(TextRenderingHint h) {
    return graphics_ ? GdipSetTextRenderingHint(graphics_, h) : InvalidParameter;
  }
  Status SetInterpolationMode(InterpolationMode m) {
    return graphics_ ? GdipSetInterpolationMode(graphics_, m) : InvalidParameter;
  }
  Status Clear(ARGB color) { return graphics_ ? GdipGraphicsClear(graphics_, color) : InvalidParameter; }
  Status FillRectangle(const Brush* brush, const RectF& r) { return FillRectangle(brush, r.X, r.Y, r.Width, r.Height); }
  Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL w, REAL h) {
    if (!graphics_ || !brush || !brush->Native()) return InvalidParameter;
    return GdipFillRectangle(graphics_, brush->Native(), x, y, w, h);
  }
  Status FillPath(const Brush* brush, const GraphicsPath* path) {
    if (!graphics_ || !brush || !brush->Native() || !path || !path->Native()) return InvalidParameter;
    return GdipFillPath(graphics_, brush->Native(), path->Native());
  }
  Status DrawImage(Image* image, const RectF& dest, REAL srcx, REAL srcy, REAL srcw, REAL srch, Unit unit) {
    if (!graphics_ || !image || !image->Native()) return InvalidParameter;
    return GdipDrawImageRectRect(graphics_, image->Native(), dest.X, dest.Y, dest.Width, dest.Height, srcx, srcy, srcw,
                                 srch, unit, nullptr, nullptr, nullptr);
  }
  Status DrawImage(Image* image, REAL x, REAL y, REAL w, REAL h) {
    if (!graphics_ || !image || !image->Native()) return InvalidParameter;
    return GdipDrawImageRect(graphics_, image->Native(), x, y, w, h);
  }
  Status DrawString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                    const Brush* brush) {
    if (!graphics_ || !font || !brush) return InvalidParameter;
    return GdipDrawString(graphics_, text, length, font->Native(), &layout, format ? format->Native() : nullptr,
                          brush->Native());
  }
  Status MeasureString(const WCHAR* text, INT length, const Font* font, const RectF& layout, const StringFormat* format,
                       RectF* box, INT* codepointsFitted = nullptr, INT* linesFilled = nullptr) {
    if (!graphics_ || !font) return InvalidParameter;
    return GdipMeasureString(graphics_, text, length, font->Native(), &layout, format ? format->Native() : nullptr, box,
                             codepointsFitted, linesFilled);
  }

 private:
  GpGraphics* graphics_ = nullptr;
  Status status_ = Ok;
};

// Starts the drawing system for its lifetime.
class GdiplusSession {
 public:
  GdiplusSession() {
    GdiplusStartupInput input;
    status_ = GdiplusStartup(&token_, &input, nullptr);
  }
  GdiplusSession(const GdiplusSession&) = delete;
  GdiplusSession& operator=(const GdiplusSession&) = delete;
  ~GdiplusSession() {
    if (status_ == Ok) GdiplusShutdown(token_);
  }
  Status GetLastStatus() const { return status_; }

 private:
  ULONG_PTR token_ = 0;
  Status status_ = GenericError;
};

}  // namespace win::gdiplus
