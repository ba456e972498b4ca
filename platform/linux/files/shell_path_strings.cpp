// The shell's path-string helpers: pure string work on MAX_PATH buffers.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/path.h"

namespace win {
namespace {

size_t Length(LPCWSTR s) { return std::char_traits<char16_t>::length(s); }

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool HasDrive(std::u16string_view s) { return s.size() >= 2 && IsDriveLetter(s[0]) && s[1] == u':'; }
bool IsUnc(std::u16string_view s) { return s.size() >= 2 && s[0] == u'\\' && s[1] == u'\\'; }

void Store(LPWSTR dest, const std::u16string& s) {
  std::copy(s.begin(), s.end(), dest);
  dest[s.size()] = 0;
}

std::u16string Canonical(std::u16string_view in) {
  std::u16string root;
  std::u16string_view rest = in;
  if (HasDrive(in)) {
    root = std::u16string(in.substr(0, 2)) + u"\\";
    rest.remove_prefix(2);
  } else if (IsUnc(in)) {
    root = u"\\\\";
    rest.remove_prefix(2);
  } else if (!in.empty() && in[0] == u'\\') {
    root = u"\\";
  }
  std::vector<std::u16string_view> parts;
  bool trailing = false;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(u'\\', start);
    if (end == std::u16string_view::npos) end = rest.size();
    const std::u16string_view part = rest.substr(start, end - start);
    if (part == u"." || part == u"..") trailing = false;
    if (part == u"..") {
      if (!parts.empty())
        parts.pop_back();
      else if (root.empty())
        root = u"\\";  // "..\a" cannot go above its start: it becomes "\a"
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
      trailing = end < rest.size();
    }
    start = end + 1;
  }
  std::u16string out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += u'\\';
    out += parts[i];
  }
  if (trailing && !parts.empty()) out += u'\\';
  if (out.empty()) out = u"\\";
  return out;
}

// The part of `dir` that a file beginning with one backslash is joined to.
std::u16string RootOf(std::u16string_view dir) {
  if (HasDrive(dir)) return std::u16string(dir.substr(0, 2));
  if (IsUnc(dir)) {
    size_t server = dir.find(u'\\', 2);
    if (server == std::u16string_view::npos) return std::u16string(dir);
    size_t share = dir.find(u'\\', server + 1);
    return std::u16string(dir.substr(0, share));
  }
  return {};
}

std::u16string Combine(std::u16string_view dir, std::u16string_view file) {
  if (dir.empty() && file.empty()) return u"\\";
  if (file.empty()) return Canonical(dir);
  if (HasDrive(file) || IsUnc(file)) return Canonical(file);
  if (file[0] == u'\\') return Canonical(RootOf(dir) + std::u16string(file));
  if (dir.empty()) return Canonical(file);
  std::u16string joined(dir);
  if (joined.back() != u'\\') joined += u'\\';
  joined += file;
  return Canonical(joined);
}

}  // namespace

BOOL PathCanonicalizeW(LPWSTR dest, LPCWSTR path) {
  if (!dest || !path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string out = Canonical(path);
  if (out.size() >= MAX_PATH) {
    dest[0] = 0;
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  Store(dest, out);
  return TRUE;
}

LPWSTR PathCombineW(LPWSTR dest, LPCWSTR dir, LPCWSTR file) {
  if (!dest) return nullptr;
  const std::u16string out = Combine(dir ? std::u16string_view(dir) : u"", file ? std::u16string_view(file) : u"");
  if (out.size() >= MAX_PATH) {
    dest[0] = 0;
    return nullptr;
  }
  Store(dest, out);
  return dest;
}

BOOL PathAppendW(LPWSTR path, LPCWSTR more) {
  if (!path || !more) return FALSE;
  std::u16string_view tail(more);
  if (!IsUnc(tail)) {
    while (!tail.empty() && tail[0] == u'\\') tail.remove_prefix(1);
  }
  const std::u16string out = Combine(path, tail);
  if (out.size() >= MAX_PATH) return FALSE;
  Store(path, out);
  return TRUE;
}

BOOL PathRemoveFileSpecW(LPWSTR path) {
  if (!path) return FALSE;
  std::u16string s(path);
  const size_t slash = s.rfind(u'\\');
  if (slash == std::u16string::npos) {
    if (HasDrive(s)) {
      if (s.size() == 2) return FALSE;
      s.resize(2);
    } else {
      if (s.empty()) return FALSE;
      s.clear();
    }
  } else if (slash == 2 && HasDrive(s)) {
    if (s.size() == 3) return FALSE;  // "C:\" stays
    s.resize(3);
  } else if (slash == 0 || (slash == 1 && IsUnc(s))) {
    if (s.size() == slash + 1) return FALSE;  // "\" or "\\" stays
    s.resize(slash + 1);
  } else {
    s.resize(slash);
  }
  Store(path, s);
  return TRUE;
}

LPWSTR PathFindFileNameW(LPCWSTR path) {
  if (!path) return nullptr;
  LPCWSTR name = path;
  for (LPCWSTR p = path; *p; ++p) {
    if ((*p == u'\\' || *p == u':' || *p == u'/') && p[1] && p[1] != u'\\' && p[1] != u'/') name = p + 1;
  }
  return const_cast<LPWSTR>(name);
}

LPWSTR PathFindExtensionW(LPCWSTR path) {
  if (!path) return nullptr;
  LPCWSTR dot = nullptr;
  LPCWSTR p = path;
  for (; *p; ++p) {
    if (*p == u'.')
      dot = p;
    else if (*p == u'\\' || *p == u' ')
      dot = nullptr;
  }
  return const_cast<LPWSTR>(dot ? dot : p);
}

LPWSTR PathAddBackslashW(LPWSTR path) {
  if (!path) return nullptr;
  size_t n = Length(path);
  if (n > 0 && path[n - 1] == u'\\') return path + n;
  if (n + 1 >= MAX_PATH) return nullptr;
  path[n] = u'\\';
  path[n + 1] = 0;
  return path + n + 1;
}

BOOL PathIsRelativeW(LPCWSTR path) {
  if (!path || !*path) return TRUE;
  return !(path[0] == u'\\' || HasDrive(path));
}

BOOL PathRenameExtensionW(LPWSTR path, LPCWSTR extension) {
  if (!path || !extension) return FALSE;
  LPWSTR dot = PathFindExtensionW(path);
  const size_t keep = static_cast<size_t>(dot - path);
  const size_t extra = Length(extension);
  if (keep + extra >= MAX_PATH) return FALSE;
  std::copy(extension, extension + extra, dot);
  dot[extra] = 0;
  return TRUE;
}

void PathRemoveExtensionW(LPWSTR path) {
  if (!path) return;
  *PathFindExtensionW(path) = 0;
}

}  // namespace win
