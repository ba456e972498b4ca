#include "text/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace text {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsCont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes one UTF-8 sequence at s[i]; returns the code point or -1 and advances i past
// what was consumed (at least one byte).
long DecodeUtf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  long cp = 0;
  long min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
    min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
    min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
    min = 0x10000;
  } else {
    ++i;
    return -1;
  }
  size_t j = i + 1;
  for (int k = 1; k < len; ++k, ++j) {
    if (j >= s.size() || !IsCont(static_cast<unsigned char>(s[j]))) {
      i = j;  // a broken sequence is replaced once, then decoding resumes at the offending byte
      return -1;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
  }
  i = j;
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

void AppendUtf16(std::u16string& out, long cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

std::optional<std::u16string> Utf8Decode(std::string_view utf8, bool strict) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const long cp = DecodeUtf8(utf8, i);
    if (cp < 0) {
      if (strict) return std::nullopt;
      out.push_back(kReplacement);
    } else {
      AppendUtf16(out, cp);
    }
  }
  return out;
}

const char* IconvName(unsigned codePage) {
  switch (codePage) {
    case 936: return "GBK";
    case 1252: return "WINDOWS-1252";
    case 437: return "CP437";
    case 1200: return "UTF-16LE";
    case 28591: return "ISO-8859-1";
    case 20127: return "ASCII";
    case 950: return "BIG5";
    case 932: return "SHIFT_JIS";
    case 949: return "CP949";
    default: return nullptr;
  }
}

// One converter run; iconv_t is not thread-safe, so each call opens its own.
std::optional<std::string> RunIconv(const char* to, const char* from, std::string_view in,
                                    std::string_view substitute) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.resize(in.size() * 2 + 16);
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  size_t used = 0;
  bool ok = true;
  while (inLeft > 0) {
    char* outPtr = out.data() + used;
    size_t outLeft = out.size() - used;
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    used = static_cast<size_t>(outPtr - out.data());
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else if (errno == EILSEQ || errno == EINVAL) {
      if (substitute.empty()) {
        ok = false;
        break;
      }
      // Skip one input unit (two bytes for UTF-16 input, one otherwise) and emit the substitute.
      const size_t unit = std::string_view(from) == "UTF-16LE" ? 2 : 1;
      const size_t skip = inLeft < unit ? inLeft : unit;
      inPtr += skip;
      inLeft -= skip;
      if (out.size() - used < substitute.size()) out.resize(out.size() * 2 + substitute.size());
      out.replace(used, substitute.size(), substitute);
      used += substitute.size();
    } else {
      ok = false;
      break;
    }
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  out.resize(used);
  return out;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) { return *Utf8Decode(utf8, false); }

std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view utf8) { return Utf8Decode(utf8, true); }

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3);
  for (size_t i = 0; i < utf16.size(); ++i) {
    unsigned long cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

unsigned AnsiCodePage() { return kCodePageGbk; }

std::optional<std::u16string> BytesToUtf16(unsigned codePage, std::string_view bytes) {
  if (codePage == kCodePageAnsi) codePage = AnsiCodePage();
  if (codePage == kCodePageUtf8) return Utf8ToUtf16(bytes);
  const char* name = IconvName(codePage);
  if (!name) return std::nullopt;
  // U+FFFD in UTF-16LE for undecodable bytes.
  auto wide = RunIconv("UTF-16LE", name, bytes, std::string_view("\xFD\xFF", 2));
  if (!wide) return std::nullopt;
  std::u16string out(wide->size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<unsigned char>((*wide)[2 * i]) |
                                   (static_cast<unsigned char>((*wide)[2 * i + 1]) << 8));
  }
  return out;
}

std::optional<std::string> Utf16ToBytes(unsigned codePage, std::u16string_view text) {
  if (codePage == kCodePageAnsi) codePage = AnsiCodePage();
  if (codePage == kCodePageUtf8) return Utf16ToUtf8(text);
  const char* name = IconvName(codePage);
  if (!name) return std::nullopt;
  std::string le(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    le[2 * i] = static_cast<char>(text[i] & 0xFF);
    le[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return RunIconv(name, "UTF-16LE", le, "?");
}

}  // namespace text
