#include "platform/linux/program.h"

#include <cstdlib>
#include <mutex>

#include "base/text/codepage.h"
#include "platform/linux/host_path.h"

namespace win::backend {
namespace fs = std::filesystem;
namespace {

std::mutex g_lock;
std::u16string g_path;

}  // namespace

fs::path ProgramHostPath() {
  std::error_code ec;
  static const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return self;
}

std::u16string ProgramWindowsPath() {
  std::lock_guard guard(g_lock);
  if (!g_path.empty()) return g_path;
  const fs::path self = ProgramHostPath();
  if (const char* given = std::getenv(kProgramPathEnvVar); given && *given) {
    const std::u16string windows = text::Utf8ToUtf16(given);
    std::error_code ec;
    auto host = ToHostPath(windows);
    if (host && fs::equivalent(*host, self, ec)) return g_path = windows;
  }
  if (auto inside = ToWindowsPath(self)) return g_path = *inside;
  return g_path = u"C:\\" + text::Utf8ToUtf16(self.filename().string());
}

void SetProgramWindowsPath(std::u16string path) {
  std::lock_guard guard(g_lock);
  g_path = std::move(path);
}

}  // namespace win::backend
