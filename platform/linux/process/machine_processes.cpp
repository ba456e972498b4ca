#include "platform/linux/process/machine_processes.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/linux/files/host_path.h"
#include "platform/linux/process/process_ids.h"
#include "platform/linux/process/process_object.h"
#include "platform/linux/process/process_records.h"
#include "platform/linux/process/program.h"

namespace win::backend {
namespace fs = std::filesystem;
namespace {

DWORD CountThreads(DWORD pid) {
  std::error_code ec;
  DWORD n = 0;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && it != end; it.increment(ec))
    ++n;
  return n ? n : 1;
}

std::string StripDeleted(std::string path) {
  constexpr std::string_view suffix = " (deleted)";
  if (path.ends_with(suffix)) path.resize(path.size() - suffix.size());
  return path;
}

}  // namespace

std::optional<MachineProcess> DescribeMachineProcess(DWORD pid) {
  bool zombie = false;
  if (!ProcessStartTime(pid, &zombie) || zombie) return std::nullopt;
  MachineProcess process;
  process.pid = pid;
  if (pid == static_cast<DWORD>(getpid())) {
    process.image = ProgramWindowsPath();
  } else if (auto record = ReadProcessRecord(pid)) {
    process.image = record->image;
  } else {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (ec) return std::nullopt;
    auto windows = ToWindowsPath(StripDeleted(exe.string()));
    if (!windows) return std::nullopt;
    process.image = *windows;
  }
  process.parentPid = ParentProcessIdOf(pid).value_or(0);
  process.threads = CountThreads(pid);
  return process;
}

bool IsForeignProcess(DWORD pid) {
  bool zombie = false;
  return ProcessStartTime(pid, &zombie) && !zombie && !DescribeMachineProcess(pid);
}

std::vector<MachineProcess> ListMachineProcesses() {
  ReapEndedChildren();
  std::vector<MachineProcess> out;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    DWORD pid = 0;
    auto [ptr, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (err != std::errc() || ptr != name.data() + name.size()) continue;
    if (auto process = DescribeMachineProcess(pid)) out.push_back(std::move(*process));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  return out;
}

std::vector<ProcessModule> ListProcessModules(const MachineProcess& process) {
  std::ifstream maps("/proc/" + std::to_string(process.pid) + "/maps");
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/" + std::to_string(process.pid) + "/exe", ec);
  const std::string exePath = ec ? std::string() : StripDeleted(exe.string());

  struct Range {
    std::uintptr_t start = ~std::uintptr_t{0}, end = 0;
    bool executable = false;
    std::size_t order = 0;
  };
  std::map<std::string, Range> files;
  std::string line;
  std::size_t order = 0;
  while (std::getline(maps, line)) {
    std::istringstream in(line);
    std::string range, perms, offset, device, inode, path;
    if (!(in >> range >> perms >> offset >> device >> inode)) continue;
    std::getline(in >> std::ws, path);
    if (path.empty() || path[0] != '/') continue;
    path = StripDeleted(path);
    const auto dash = range.find('-');
    std::uintptr_t start = 0, end = 0;
    std::from_chars(range.data(), range.data() + dash, start, 16);
    std::from_chars(range.data() + dash + 1, range.data() + range.size(), end, 16);
    auto [it, fresh] = files.try_emplace(path);
    if (fresh) it->second.order = order++;
    it->second.start = std::min(it->second.start, start);
    it->second.end = std::max(it->second.end, end);
    it->second.executable |= perms.find('x') != std::string::npos;
  }

  std::vector<ProcessModule> out;
  if (auto it = files.find(exePath); it != files.end())
    out.push_back({process.image, it->second.start, it->second.end - it->second.start});
  else
    out.push_back({process.image, 0, 0});
  std::vector<std::pair<std::size_t, ProcessModule>> libraries;
  for (const auto& [path, range] : files) {
    if (path == exePath || !range.executable) continue;
    auto windows = ToWindowsPath(path);
    if (!windows) continue;  // host libraries are not part of the machine
    libraries.push_back({range.order, {*windows, range.start, range.end - range.start}});
  }
  std::sort(libraries.begin(), libraries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [unused, module] : libraries) out.push_back(std::move(module));
  return out;
}

}  // namespace win::backend
