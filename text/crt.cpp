#include "text/crt.h"

#include <locale.h>
#include <wctype.h>

#include <atomic>
#include <climits>

#include "text/codepage.h"

namespace text {
namespace {

std::atomic<unsigned> g_crtCodePage{0};

// Unicode case and class tables come from glibc's C.UTF-8 locale, opened once and never freed.
locale_t UnicodeLocale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

template <typename Char>
int ParseInt(std::basic_string_view<Char> s, bool (*isSpace)(Char)) {
  size_t i = 0;
  while (i < s.size() && isSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  long long value = 0;
  bool overflow = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (!overflow) {
      value = value * 10 + (s[i] - '0');
      if (value > static_cast<long long>(INT_MAX) + 1) overflow = true;
    }
  }
  if (negative) {
    if (overflow || -value < INT_MIN) return INT_MIN;
    return static_cast<int>(-value);
  }
  if (overflow || value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

bool NarrowSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool WideSpace(char16_t c) { return CrtIsSpace(c); }

}  // namespace

bool CrtSetLocale(std::u16string_view name) {
  const std::u16string upper = OrdinalUpper(name);
  if (upper == u"C" || upper.empty()) {
    g_crtCodePage = 0;
    return true;
  }
  if (upper == u"CHS" || upper == u"CHINESE" || upper == u"CHINESE-SIMPLIFIED" || upper == u"CHINESE_CHINA.936" ||
      upper == u"ZH-CN" || upper == u".936" || upper == u".ACP") {
    g_crtCodePage = kCodePageGbk;
    return true;
  }
  if (upper == u".UTF8" || upper == u".UTF-8") {
    g_crtCodePage = kCodePageUtf8;
    return true;
  }
  return false;
}

unsigned CrtCodePage() { return g_crtCodePage; }

char16_t CrtToUpper(char16_t c) {
  // The "C" locale changes only a-z.
  if (g_crtCodePage == 0) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  return OrdinalUpper(c);
}

char16_t CrtToLower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c < 0x80 || g_crtCodePage == 0 || IsSurrogate(c)) return c;
  const wint_t l = towlower_l(c, UnicodeLocale());
  return l <= 0xFFFF ? static_cast<char16_t>(l) : c;
}

std::u16string CrtUpper(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = CrtToUpper(c);
  return out;
}

bool CrtIsSpace(char16_t c) {
  if (c == u' ' || (c >= u'\t' && c <= u'\r')) return true;
  if (c < 0x80 || IsSurrogate(c)) return false;
  return iswspace_l(c, UnicodeLocale()) != 0 || c == 0x00A0;
}

std::u16string TrimSpace(std::u16string_view s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && CrtIsSpace(s[b])) ++b;
  while (e > b && CrtIsSpace(s[e - 1])) --e;
  return std::u16string(s.substr(b, e - b));
}

int WToI(std::u16string_view s) { return ParseInt<char16_t>(s, WideSpace); }
int AToI(std::string_view s) { return ParseInt<char>(s, NarrowSpace); }

char16_t OrdinalUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  if (c < 0x80 || IsSurrogate(c)) return c;
  const wint_t u = towupper_l(c, UnicodeLocale());
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

std::u16string OrdinalUpper(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = OrdinalUpper(c);
  return out;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = OrdinalUpper(a[i]);
    const char16_t y = OrdinalUpper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace text
