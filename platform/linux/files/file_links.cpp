#include "platform/linux/files/file_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/files/file_errors.h"
#include "platform/linux/files/host_path.h"
#include "platform/linux/machine/machine.h"
#include "text/codepage.h"

namespace win {
namespace backend {

std::optional<DWORD> LinkAttributes(const std::filesystem::path& host) {
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  char target[4096];
  const ssize_t n = ::readlink(host.c_str(), target, sizeof target);
  bool folder = n > 0 && target[n - 1] == '/';
  struct stat resolved {};
  if (!folder && ::stat(host.c_str(), &resolved) == 0) folder = S_ISDIR(resolved.st_mode);
  return FILE_ATTRIBUTE_REPARSE_POINT | (folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
}

}  // namespace backend

BOOLEAN CreateSymbolicLinkW(LPCWSTR symlinkFileName, LPCWSTR targetFileName, DWORD flags) {
  auto fail = [](DWORD error) {
    SetLastError(error);
    return BOOLEAN{0};
  };
  if (!targetFileName || !*targetFileName ||
      (flags & ~(SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)))
    return fail(ERROR_INVALID_PARAMETER);
  backend::Machine* machine = backend::Machine::Current();
  // Making links takes SeCreateSymbolicLinkPrivilege, which only an elevated administrator holds.
  if (!machine || !machine->Config().elevated) return fail(ERROR_PRIVILEGE_NOT_HELD);
  backend::MachinePath link;
  if (DWORD error = backend::ResolveMachinePath(symlinkFileName, link)) return fail(error);
  if (link.trailingSeparator || link.windows.size() <= 3) return fail(ERROR_INVALID_NAME);
  std::string hostTarget;
  const std::u16string_view target(targetFileName);
  const bool absolute = target.size() >= 3 && target[1] == u':' && (target[2] == u'\\' || target[2] == u'/');
  if (absolute) {
    backend::MachinePath resolved;
    if (DWORD error = backend::ResolveMachinePath(targetFileName, resolved)) return fail(error);
    // Relative on the host, so that the machine's folder may move.
    hostTarget = resolved.host.lexically_relative(link.host.parent_path()).string();
  } else {
    if (target.starts_with(u"\\") || target.find(u':') != std::u16string_view::npos) return fail(ERROR_INVALID_NAME);
    hostTarget = text::Utf16ToUtf8(target);
    for (auto& c : hostTarget)
      if (c == '\\') c = '/';
  }
  while (hostTarget.size() > 1 && hostTarget.back() == '/') hostTarget.pop_back();
  if (flags & SYMBOLIC_LINK_FLAG_DIRECTORY) hostTarget += '/';
  if (::symlink(hostTarget.c_str(), link.host.c_str()) != 0) {
    if (errno == EEXIST) return fail(ERROR_ALREADY_EXISTS);
    if (errno == ENOENT || errno == ENOTDIR) return fail(ERROR_PATH_NOT_FOUND);
    return fail(backend::FileErrorFromErrno(errno));
  }
  SetLastError(ERROR_SUCCESS);
  return 1;
}

}  // namespace win
