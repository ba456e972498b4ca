#include "layerui/skin/font_chooser.h"

#include "base/log/log.h"
#include "base/os/os_helpers.h"
#include "platform/window.h"
#include "text/crt.h"

using namespace win;

const char16_t* const CFontChooser::kCandidates[kCandidateCount] = {
    u"微软雅黑", u"Microsoft YaHei", u"Microsoft YaHei UI", u"宋体", u"新細明體", u"Tahoma"};

namespace {

constexpr unsigned kAllFound = (1u << CFontChooser::kCandidateCount) - 1;

int MatchFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) {
  auto* found = reinterpret_cast<unsigned*>(data);
  const auto* full = reinterpret_cast<const ENUMLOGFONTW*>(font)->elfFullName;
  for (int i = 0; i < CFontChooser::kCandidateCount; ++i)
    if (text::EqualsNoCase(full, CFontChooser::kCandidates[i])) *found |= 1u << i;
  return *found == kAllFound ? 0 : 1;
}

}  // namespace

CFontChooser::~CFontChooser() {
  if (font_) DeleteObject(font_);
}

HFONT CFontChooser::Choose() {
  if (chosen_) return font_;
  chosen_ = true;
  static const auto version = GetNtVersionNumbers();
  if (version && version->major > 5) {
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesW(screen, nullptr, &MatchFamily, reinterpret_cast<LPARAM>(&found_));
    ReleaseDC(nullptr, screen);
  } else {
    found_ = 0x08;
  }
  for (int i = 0; i < kCandidateCount; ++i) {
    if (found_ & (1u << i)) {
      family_ = kCandidates[i];
      break;
    }
  }
  if (family_.empty()) WriteLog(u"none of the interface font families is installed");
  font_ = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, FF_SWISS, family_.c_str());
  return font_;
}
