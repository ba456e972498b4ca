#pragma once
// printf-style formatting into UTF-16, with the conversions of the Windows wide printf
// family (%s wide, %S narrow, %d %i %u %x %X %o %c %p %f %e %g %%, flags, widths,
// precisions, '*', and the h/l/ll/I64/z length modifiers). The arguments are captured with
// their real types, so a mismatched argument is rendered by what it is, never misread:
// a text argument given to %d, or a missing argument, makes the whole format fail.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace text {

struct FormatArg {
  enum class Kind { Signed, Unsigned, Char, Wide, Narrow, Float, Pointer };
  Kind kind;
  long long i = 0;
  unsigned long long u = 0;
  double d = 0;
  std::u16string_view wide;
  std::string_view narrow;
  bool isNull = false;  // a null text pointer, printed as "(null)"
  const void* ptr = nullptr;
};

std::optional<std::u16string> VFormat(std::u16string_view format, std::span<const FormatArg> args);

namespace detail {

template <typename T>
FormatArg MakeArg(const T& v) {
  FormatArg a{};
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, char16_t> || std::is_same_v<D, char> || std::is_same_v<D, wchar_t>) {
    a.kind = FormatArg::Kind::Char;
    a.u = static_cast<unsigned long long>(static_cast<std::make_unsigned_t<D>>(v));
    a.i = static_cast<long long>(a.u);
  } else if constexpr (std::is_same_v<D, bool>) {
    a.kind = FormatArg::Kind::Signed;
    a.i = v ? 1 : 0;
    a.u = static_cast<unsigned long long>(a.i);
  } else if constexpr (std::is_enum_v<D>) {
    a.kind = FormatArg::Kind::Signed;
    a.i = static_cast<long long>(v);
    a.u = static_cast<unsigned long long>(a.i);
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    a.kind = FormatArg::Kind::Signed;
    a.i = v;
    a.u = static_cast<unsigned long long>(v);
  } else if constexpr (std::is_integral_v<D>) {
    a.kind = FormatArg::Kind::Unsigned;
    a.u = v;
    a.i = static_cast<long long>(v);
  } else if constexpr (std::is_floating_point_v<D>) {
    a.kind = FormatArg::Kind::Float;
    a.d = static_cast<double>(v);
  } else if constexpr (std::is_same_v<D, const char16_t*> || std::is_same_v<D, char16_t*>) {
    a.kind = FormatArg::Kind::Wide;
    if (v)
      a.wide = std::u16string_view(v);
    else
      a.isNull = true;
  } else if constexpr (std::is_same_v<D, std::u16string> || std::is_same_v<D, std::u16string_view>) {
    a.kind = FormatArg::Kind::Wide;
    a.wide = std::u16string_view(v);
  } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    a.kind = FormatArg::Kind::Narrow;
    if (v)
      a.narrow = std::string_view(v);
    else
      a.isNull = true;
  } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
    a.kind = FormatArg::Kind::Narrow;
    a.narrow = std::string_view(v);
  } else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<D>) {
    a.kind = FormatArg::Kind::Pointer;
    a.ptr = static_cast<const void*>(v);
    a.u = reinterpret_cast<std::uintptr_t>(a.ptr);
  } else {
    static_assert(sizeof(T) == 0, "type cannot be formatted");
  }
  return a;
}

// Character arrays (string literals) decay to pointers.
template <typename T, size_t N>
FormatArg MakeArg(const T (&v)[N]) {
  return MakeArg(static_cast<const T*>(v));
}

}  // namespace detail

// The formatted text, or nullopt when the format cannot be carried out.
template <typename... Args>
std::optional<std::u16string> TryFormat(std::u16string_view format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return VFormat(format, {});
  } else {
    const FormatArg list[] = {detail::MakeArg(args)...};
    return VFormat(format, list);
  }
}

// As TryFormat, empty text on failure.
template <typename... Args>
std::u16string FormatW(std::u16string_view format, const Args&... args) {
  auto r = TryFormat(format, args...);
  return r ? std::move(*r) : std::u16string();
}

// _vsnwprintf with a count: nullopt when formatting fails or the result needs more than
// maxUnits UTF-16 units.
template <typename... Args>
std::optional<std::u16string> FormatBounded(size_t maxUnits, std::u16string_view format, const Args&... args) {
  auto r = TryFormat(format, args...);
  if (!r || r->size() > maxUnits) return std::nullopt;
  return r;
}

}  // namespace text
