#include "platform/linux/process/program.h"

#include <cstdlib>
#include <mutex>

#include "platform/linux/files/host_path.h"
#include "text/codepage.h"

namespace win::backend {
namespace fs = std::filesystem;
namespace {

std::mutex g_lock;
std::u16string g_path;

bool NamesThisProgram(const char* given) {
  if (!given || !*given) return false;
  std::error_code ec;
  auto host = ToHostPath(text::Utf8ToUtf16(given));
  return host && fs::equivalent(*host, ProgramHostPath(), ec);
}

}  // namespace

bool StartedThroughLayer() {
  static const bool started = NamesThisProgram(std::getenv(kProgramPathEnvVar));
  return started;
}

fs::path ProgramHostPath() {
  std::error_code ec;
  static const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return self;
}

std::u16string ProgramWindowsPath() {
  std::lock_guard guard(g_lock);
  if (!g_path.empty()) return g_path;
  const fs::path self = ProgramHostPath();
  if (StartedThroughLayer()) return g_path = text::Utf8ToUtf16(std::getenv(kProgramPathEnvVar));
  if (auto inside = ToWindowsPath(self)) return g_path = *inside;
  return g_path = u"C:\\" + text::Utf8ToUtf16(self.filename().string());
}

void SetProgramWindowsPath(std::u16string path) {
  std::lock_guard guard(g_lock);
  g_path = std::move(path);
}

}  // namespace win::backend
