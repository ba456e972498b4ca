#include "text/format.h"

#include <cstdio>

#include "text/codepage.h"
#include "text/crt.h"

namespace text {
namespace {

struct Spec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;
  enum class Len { None, Short, Char, Long, LongLong, Size } len = Len::None;
  char16_t type = 0;
};

std::u16string NarrowToWide(std::string_view s) {
  const unsigned cp = CrtCodePage();
  if (cp != 0) {
    if (auto w = BytesToUtf16(cp, s)) return *w;
  }
  std::u16string out;
  out.reserve(s.size());
  for (char c : s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

void Pad(std::u16string& out, const std::u16string& body, const Spec& spec, bool zeroAllowed) {
  const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
  if (body.size() >= width) {
    out += body;
    return;
  }
  const size_t fill = width - body.size();
  if (spec.left) {
    out += body;
    out.append(fill, u' ');
  } else if (spec.zero && zeroAllowed) {
    // Zeros go after any sign or 0x prefix.
    size_t prefix = 0;
    if (!body.empty() && (body[0] == u'-' || body[0] == u'+' || body[0] == u' ')) prefix = 1;
    if (body.size() >= prefix + 2 && body[prefix] == u'0' && (body[prefix + 1] == u'x' || body[prefix + 1] == u'X'))
      prefix += 2;
    out += body.substr(0, prefix);
    out.append(fill, u'0');
    out += body.substr(prefix);
  } else {
    out.append(fill, u' ');
    out += body;
  }
}

std::u16string Digits(unsigned long long v, unsigned base, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::u16string s;
  do {
    s.insert(s.begin(), static_cast<char16_t>(digits[v % base]));
    v /= base;
  } while (v);
  return s;
}

// Reads the argument as printf would read it for this length modifier: 32 bits unless
// the modifier asks for 64 (long is 32 bits on Windows).
unsigned long long AsUnsigned(const FormatArg& a, Spec::Len len) {
  const unsigned long long v = a.u;
  switch (len) {
    case Spec::Len::Char: return static_cast<unsigned char>(v);
    case Spec::Len::Short: return static_cast<unsigned short>(v);
    case Spec::Len::LongLong:
    case Spec::Len::Size: return v;
    default: return static_cast<unsigned int>(v);
  }
}

long long AsSigned(const FormatArg& a, Spec::Len len) {
  const unsigned long long v = a.u;
  switch (len) {
    case Spec::Len::Char: return static_cast<signed char>(v);
    case Spec::Len::Short: return static_cast<short>(v);
    case Spec::Len::LongLong:
    case Spec::Len::Size: return static_cast<long long>(v);
    default: return static_cast<int>(static_cast<unsigned int>(v));
  }
}

bool IsInteger(const FormatArg& a) {
  return a.kind == FormatArg::Kind::Signed || a.kind == FormatArg::Kind::Unsigned || a.kind == FormatArg::Kind::Char;
}

bool FormatInteger(std::u16string& out, const Spec& spec, const FormatArg& a) {
  if (!IsInteger(a)) return false;
  std::u16string body;
  std::u16string sign;
  unsigned long long magnitude = 0;
  unsigned base = 10;
  switch (spec.type) {
    case u'd':
    case u'i': {
      const long long v = AsSigned(a, spec.len);
      magnitude = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
      if (v < 0)
        sign = u"-";
      else if (spec.plus)
        sign = u"+";
      else if (spec.space)
        sign = u" ";
      break;
    }
    case u'u': magnitude = AsUnsigned(a, spec.len); break;
    case u'x':
    case u'X':
      magnitude = AsUnsigned(a, spec.len);
      base = 16;
      break;
    case u'o':
      magnitude = AsUnsigned(a, spec.len);
      base = 8;
      break;
    default: return false;
  }
  if (spec.precision == 0 && magnitude == 0) {
    body.clear();
  } else {
    body = Digits(magnitude, base, spec.type == u'X');
  }
  if (spec.precision > 0 && body.size() < static_cast<size_t>(spec.precision)) {
    body.insert(0, static_cast<size_t>(spec.precision) - body.size(), u'0');
  }
  if (spec.alt && magnitude != 0) {
    if (base == 16) body.insert(0, spec.type == u'X' ? u"0X" : u"0x");
    if (base == 8 && (body.empty() || body[0] != u'0')) body.insert(0, u"0");
  }
  Pad(out, sign + body, spec, spec.precision < 0);
  return true;
}

bool FormatFloat(std::u16string& out, const Spec& spec, const FormatArg& a) {
  double v = 0;
  if (a.kind == FormatArg::Kind::Float)
    v = a.d;
  else if (a.kind == FormatArg::Kind::Signed)
    v = static_cast<double>(a.i);
  else if (a.kind == FormatArg::Kind::Unsigned)
    v = static_cast<double>(a.u);
  else
    return false;
  std::string f = "%";
  if (spec.left) f += '-';
  if (spec.plus) f += '+';
  if (spec.space) f += ' ';
  if (spec.alt) f += '#';
  if (spec.zero) f += '0';
  if (spec.width > 0) f += std::to_string(spec.width);
  if (spec.precision >= 0) f += "." + std::to_string(spec.precision);
  f += static_cast<char>(spec.type);
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, f.c_str(), v);
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf) return false;
  for (int k = 0; k < n; ++k) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buf[k])));
  return true;
}

bool FormatText(std::u16string& out, const Spec& spec, const FormatArg& a) {
  std::u16string body;
  if (a.isNull) {
    body = u"(null)";
  } else if (a.kind == FormatArg::Kind::Wide) {
    body = std::u16string(a.wide);
  } else if (a.kind == FormatArg::Kind::Narrow) {
    body = NarrowToWide(a.narrow);
  } else {
    return false;
  }
  if (spec.precision >= 0 && body.size() > static_cast<size_t>(spec.precision))
    body.resize(static_cast<size_t>(spec.precision));
  Pad(out, body, spec, false);
  return true;
}

bool FormatChar(std::u16string& out, const Spec& spec, const FormatArg& a) {
  if (!IsInteger(a)) return false;
  std::u16string body(1, static_cast<char16_t>(a.u & 0xFFFF));
  if (a.kind == FormatArg::Kind::Char && a.u < 0x100 && a.u >= 0x80 &&
      (spec.type == u'C' || spec.len == Spec::Len::Short)) {
    body = NarrowToWide(std::string(1, static_cast<char>(a.u)));
  }
  Pad(out, body, spec, false);
  return true;
}

}  // namespace

std::optional<std::u16string> VFormat(std::u16string_view format, std::span<const FormatArg> args) {
  std::u16string out;
  out.reserve(format.size() + 16);
  size_t next = 0;
  auto take = [&](const FormatArg*& a) {
    if (next >= args.size()) return false;
    a = &args[next++];
    return true;
  };
  for (size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    if (c != u'%') {
      out.push_back(c);
      continue;
    }
    if (++i >= format.size()) return std::nullopt;
    if (format[i] == u'%') {
      out.push_back(u'%');
      continue;
    }
    Spec spec;
    for (;; ++i) {
      if (i >= format.size()) return std::nullopt;
      const char16_t f = format[i];
      if (f == u'-')
        spec.left = true;
      else if (f == u'+')
        spec.plus = true;
      else if (f == u' ')
        spec.space = true;
      else if (f == u'#')
        spec.alt = true;
      else if (f == u'0')
        spec.zero = true;
      else
        break;
    }
    const FormatArg* a = nullptr;
    if (format[i] == u'*') {
      if (!take(a) || !IsInteger(*a)) return std::nullopt;
      spec.width = static_cast<int>(a->i);
      if (spec.width < 0) {
        spec.left = true;
        spec.width = -spec.width;
      }
      ++i;
    } else {
      while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
        spec.width = spec.width * 10 + (format[i] - u'0');
        if (spec.width > 100000) return std::nullopt;
        ++i;
      }
    }
    if (i < format.size() && format[i] == u'.') {
      ++i;
      spec.precision = 0;
      if (i < format.size() && format[i] == u'*') {
        if (!take(a) || !IsInteger(*a)) return std::nullopt;
        spec.precision = a->i < 0 ? -1 : static_cast<int>(a->i);
        ++i;
      } else {
        while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
          spec.precision = spec.precision * 10 + (format[i] - u'0');
          if (spec.precision > 100000) return std::nullopt;
          ++i;
        }
      }
    }
    // Length modifiers.
    if (i < format.size()) {
      const std::u16string_view rest = format.substr(i);
      if (rest.starts_with(u"I64") || rest.starts_with(u"ll")) {
        spec.len = Spec::Len::LongLong;
        i += rest.starts_with(u"I64") ? 3 : 2;
      } else if (rest.starts_with(u"I32")) {
        spec.len = Spec::Len::Long;
        i += 3;
      } else if (rest.starts_with(u"hh")) {
        spec.len = Spec::Len::Char;
        i += 2;
      } else if (rest[0] == u'h') {
        spec.len = Spec::Len::Short;
        ++i;
      } else if (rest[0] == u'l' || rest[0] == u'w') {
        spec.len = Spec::Len::Long;
        ++i;
      } else if (rest[0] == u'z' || rest[0] == u'j' || rest[0] == u't' || rest[0] == u'I') {
        spec.len = Spec::Len::Size;
        ++i;
      } else if (rest[0] == u'L') {
        ++i;
      }
    }
    if (i >= format.size()) return std::nullopt;
    spec.type = format[i];
    if (!take(a)) return std::nullopt;
    bool ok = false;
    switch (spec.type) {
      case u'd':
      case u'i':
      case u'u':
      case u'x':
      case u'X':
      case u'o': ok = FormatInteger(out, spec, *a); break;
      case u'c':
      case u'C': ok = FormatChar(out, spec, *a); break;
      case u's':
      case u'S':
      case u'Z': ok = FormatText(out, spec, *a); break;
      case u'f':
      case u'F':
      case u'e':
      case u'E':
      case u'g':
      case u'G':
      case u'a':
      case u'A': ok = FormatFloat(out, spec, *a); break;
      case u'p': {
        if (a->kind != FormatArg::Kind::Pointer && !IsInteger(*a)) return std::nullopt;
        std::u16string body = Digits(a->u, 16, true);
        const size_t digits = sizeof(void*) * 2;
        if (body.size() < digits) body.insert(0, digits - body.size(), u'0');
        Pad(out, body, spec, false);
        ok = true;
        break;
      }
      default: ok = false;  // %n and unknown conversions are refused
    }
    if (!ok) return std::nullopt;
  }
  return out;
}

}  // namespace text
