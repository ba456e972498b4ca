#include "platform/linux/files/host_path.h"

#include <sys/stat.h>

#include <mutex>
#include <vector>

#include "platform/linux/machine/machine.h"
#include "text/codepage.h"
#include "text/crt.h"

namespace win::backend {
namespace fs = std::filesystem;
namespace {

std::mutex g_cwdLock;
std::u16string g_cwd;

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

std::vector<std::u16string> SplitComponents(std::u16string_view rest) {
  std::vector<std::u16string> parts;
  std::u16string current;
  auto flush = [&] {
    // Windows drops trailing dots and spaces from each component, except "." and "..".
    if (current != u"." && current != u"..") {
      while (!current.empty() && (current.back() == u'.' || current.back() == u' ')) current.pop_back();
    }
    if (current.empty()) return;
    if (current == u".") {
    } else if (current == u"..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(current);
    }
    current.clear();
  };
  for (char16_t c : rest) {
    if (IsSep(c))
      flush();
    else
      current.push_back(c);
  }
  flush();
  return parts;
}

bool InvalidNameChar(char16_t c) {
  return c < 32 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*' || c == u':';
}

}  // namespace

std::optional<std::u16string> FullWindowsPath(std::u16string_view path) {
  if (path.empty()) return std::nullopt;
  if (path.size() >= 4 && IsSep(path[0]) && IsSep(path[1]) && path[2] == u'?' && IsSep(path[3])) path.remove_prefix(4);
  std::u16string absolute;
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == u':') {
    if (path.size() >= 3 && IsSep(path[2])) {
      absolute = std::u16string(path);
    } else {
      // "C:name" is relative to the current directory of that drive; we keep one current directory.
      std::u16string cwd = CurrentDirectory();
      if (!cwd.empty() && text::OrdinalUpper(cwd[0]) == text::OrdinalUpper(path[0])) {
        absolute = cwd + u"\\" + std::u16string(path.substr(2));
      } else {
        absolute = std::u16string(path.substr(0, 2)) + u"\\" + std::u16string(path.substr(2));
      }
    }
  } else if (IsSep(path[0])) {
    if (path.size() >= 2 && IsSep(path[1])) return std::nullopt;  // UNC shares are not part of the machine
    const std::u16string cwd = CurrentDirectory();
    absolute = cwd.substr(0, 2) + std::u16string(path);
  } else {
    absolute = CurrentDirectory() + u"\\" + std::u16string(path);
  }
  const char16_t drive = text::OrdinalUpper(absolute[0]);
  std::u16string out;
  out.push_back(drive);
  out += u":";
  for (const auto& part : SplitComponents(std::u16string_view(absolute).substr(2))) {
    out += u"\\";
    out += part;
  }
  if (out.size() == 2) out += u"\\";
  return out;
}

std::optional<fs::path> ToHostPath(std::u16string_view windowsPath) {
  auto full = FullWindowsPath(windowsPath);
  if (!full) return std::nullopt;
  return HostPathOfFullPath(*full);
}

std::optional<fs::path> HostPathOfFullPath(std::u16string_view full) {
  Machine* machine = Machine::Current();
  if (!machine || full.size() < 3) return std::nullopt;
  const auto parts = SplitComponents(full.substr(2));
  fs::path host = machine->DriveDir(full[0]);
  // The common case: the path exists exactly as written, which one lstat settles.
  {
    std::string exact = host.native();
    for (const auto& part : parts) {
      exact += '/';
      exact += text::Utf16ToUtf8(part);
    }
    struct stat st {};
    if (::lstat(exact.c_str(), &st) == 0) return fs::path(std::move(exact));
  }
  bool exists = true;
  for (const auto& part : parts) {
    const std::string narrow = text::Utf16ToUtf8(part);
    if (exists) {
      std::error_code ec;
      if (fs::exists(fs::symlink_status(host / narrow, ec))) {
        host /= narrow;
        continue;
      }
      bool found = false;
      for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (text::EqualsNoCase(text::Utf8ToUtf16(name), part)) {
          host /= name;
          found = true;
          break;
        }
      }
      if (found) continue;
      exists = false;
    }
    host /= narrow;
  }
  return host;
}

std::optional<std::u16string> ToWindowsPath(const fs::path& hostPath) {
  Machine* machine = Machine::Current();
  if (!machine) return std::nullopt;
  const fs::path normal = fs::absolute(hostPath).lexically_normal();
  const fs::path rel = normal.lexically_relative(machine->Root());
  if (rel.empty() || rel.native().starts_with("..")) return std::nullopt;
  auto it = rel.begin();
  const std::string drive = it->string();
  if (drive.size() != 7 || !drive.starts_with("drive_") || drive[6] < 'a' || drive[6] > 'z') return std::nullopt;
  std::u16string out;
  out.push_back(static_cast<char16_t>(drive[6] - 'a' + 'A'));
  out += u":";
  for (++it; it != rel.end(); ++it) {
    if (it->empty() || *it == ".") continue;
    out += u"\\";
    out += text::Utf8ToUtf16(it->string());
  }
  if (out.size() == 2) out += u"\\";
  return out;
}

std::u16string CurrentDirectory() {
  std::lock_guard guard(g_cwdLock);
  if (g_cwd.empty()) {
    std::error_code ec;
    const fs::path exeDir = fs::read_symlink("/proc/self/exe", ec).parent_path();
    auto inside = ec ? std::nullopt : ToWindowsPath(exeDir);
    g_cwd = inside ? *inside : u"C:\\Windows\\System32";
  }
  return g_cwd;
}

bool SetCurrentDirectoryPath(std::u16string_view windowsPath) {
  auto full = FullWindowsPath(windowsPath);
  if (!full) return false;
  auto host = ToHostPath(*full);
  std::error_code ec;
  if (!host || !fs::is_directory(*host, ec)) return false;
  std::lock_guard guard(g_cwdLock);
  g_cwd = *full;
  return true;
}

DWORD ResolveMachinePath(std::u16string_view path, MachinePath& out) {
  if (path.empty()) return ERROR_PATH_NOT_FOUND;
  bool longForm = false;
  std::u16string_view body = path;
  if (body.size() >= 4 && IsSep(body[0]) && IsSep(body[1]) && body[2] == u'?' && IsSep(body[3])) {
    longForm = true;
    body.remove_prefix(4);
  }
  std::u16string_view names = body;
  if (names.size() >= 2 && names[1] == u':') names.remove_prefix(2);
  for (char16_t c : names) {
    if (InvalidNameChar(c)) return ERROR_INVALID_NAME;
  }
  if (!Machine::Current()) return ERROR_PATH_NOT_FOUND;
  auto full = FullWindowsPath(path);
  if (!full) return ERROR_PATH_NOT_FOUND;
  if (!longForm && full->size() >= MAX_PATH) return ERROR_PATH_NOT_FOUND;
  for (size_t start = 3; start < full->size();) {
    size_t end = full->find(u'\\', start);
    if (end == std::u16string::npos) end = full->size();
    if (end - start > 255) return ERROR_INVALID_NAME;
    start = end + 1;
  }
  // A drive the machine lacks needs no check of its own: its host folder is missing, so every
  // operation on it ends in ERROR_PATH_NOT_FOUND.
  auto host = HostPathOfFullPath(*full);
  if (!host) return ERROR_PATH_NOT_FOUND;
  out.windows = std::move(*full);
  out.host = std::move(*host);
  out.trailingSeparator = IsSep(path.back()) && out.windows.size() > 3;
  return ERROR_SUCCESS;
}

DWORD ResolveMachinePath(LPCWSTR path, MachinePath& out) {
  if (!path) return ERROR_PATH_NOT_FOUND;
  return ResolveMachinePath(std::u16string_view(path), out);
}

}  // namespace win::backend
