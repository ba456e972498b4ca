#include "platform/linux/files/file_paths.h"

#include "platform/linux/files/host_path.h"
#include "platform/linux/machine/machine.h"

namespace win::backend {
namespace {

bool IsSep(char16_t c) { return c == u'\\' || c == u'/'; }

bool InvalidNameChar(char16_t c) {
  return c < 32 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*' || c == u':';
}

}  // namespace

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
