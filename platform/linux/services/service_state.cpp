#include "platform/linux/services/service_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <sstream>

#include "platform/linux/core/scoped_fd.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/process/process_records.h"
#include "text/codepage.h"

namespace win::backend {
namespace fs = std::filesystem;
namespace {

constexpr DWORD kStopped = 1;
constexpr DWORD kProcessAborted = 1067;

std::optional<fs::path> StateDir() {
  Machine* machine = Machine::Current();
  if (!machine) return std::nullopt;
  return machine->RunDir() / "services";
}

std::string FileName(const std::u16string& name) {
  std::u16string lower = name;
  for (auto& c : lower)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text::Utf16ToUtf8(lower);
}

bool Alive(DWORD pid, unsigned long long start) {
  auto now = ProcessStartTime(pid);
  return now && *now == start;
}

std::string Serialize(const ServiceRunState& s) {
  std::ostringstream out;
  out << "state " << s.state << "\naccepted " << s.controlsAccepted << "\nexit " << s.win32ExitCode << "\nspecific "
      << s.specificExitCode << "\ncheckpoint " << s.checkPoint << "\nwaithint " << s.waitHint << "\npid " << s.pid
      << "\npidstart " << s.pidStart << "\nchannel " << s.channel << "\ndevice " << text::Utf16ToUtf8(s.device)
      << "\nunload " << s.unload << "\nreleaseioctl " << s.releaseIoctl << "\nreleasekey " << s.releaseKey
      << "\nreleased " << (s.released ? 1 : 0) << "\nloads " << s.loadCount << "\n";
  for (const auto& [pid, holder] : s.holders)
    out << "holder " << pid << " " << holder.first << " " << holder.second << "\n";
  return out.str();
}

ServiceRunState Parse(const std::string& text) {
  ServiceRunState s;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const auto space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
    std::istringstream v(value);
    if (key == "state")
      v >> s.state;
    else if (key == "accepted")
      v >> s.controlsAccepted;
    else if (key == "exit")
      v >> s.win32ExitCode;
    else if (key == "specific")
      v >> s.specificExitCode;
    else if (key == "checkpoint")
      v >> s.checkPoint;
    else if (key == "waithint")
      v >> s.waitHint;
    else if (key == "pid")
      v >> s.pid;
    else if (key == "pidstart")
      v >> s.pidStart;
    else if (key == "channel")
      s.channel = value;
    else if (key == "device")
      s.device = text::Utf8ToUtf16(value);
    else if (key == "unload")
      s.unload = value;
    else if (key == "releaseioctl")
      v >> s.releaseIoctl;
    else if (key == "releasekey")
      s.releaseKey = value;
    else if (key == "released")
      s.released = value == "1";
    else if (key == "loads")
      v >> s.loadCount;
    else if (key == "holder") {
      DWORD pid = 0, count = 0;
      unsigned long long start = 0;
      if (v >> pid >> start >> count) s.holders[pid] = {start, count};
    }
  }
  return s;
}

// A process that ended without reporting SERVICE_STOPPED is seen stopped by the manager, as
// Windows sees a crashed service; handles of ended processes are closed with them.
bool ApplyEndedProcesses(ServiceRunState& s) {
  bool changed = false;
  if (s.pid && !Alive(s.pid, s.pidStart)) {
    if (s.state != kStopped) {
      s.state = kStopped;
      s.win32ExitCode = kProcessAborted;
    }
    s.controlsAccepted = 0;
    s.pid = 0;
    s.pidStart = 0;
    s.channel.clear();
    changed = true;
  }
  for (auto it = s.holders.begin(); it != s.holders.end();) {
    if (!Alive(it->first, it->second.first)) {
      it = s.holders.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  return changed;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

void WriteAll(int fd, const std::string& text) {
  if (::ftruncate(fd, 0) != 0) return;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

bool WithServiceState(const std::u16string& name, const std::function<bool(ServiceRunState&)>& change) {
  auto dir = StateDir();
  if (!dir) return false;
  std::error_code ec;
  fs::create_directories(*dir, ec);
  ScopedFd fd(::open((*dir / FileName(name)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (fd.get() < 0) return false;
  while (::flock(fd.get(), LOCK_EX) != 0)
    if (errno != EINTR) return false;
  ServiceRunState state = Parse(ReadAll(fd.get()));
  bool dirty = ApplyEndedProcesses(state);
  if (change(state)) dirty = true;
  if (dirty) WriteAll(fd.get(), Serialize(state));
  ::flock(fd.get(), LOCK_UN);
  return true;
}

std::optional<ServiceRunState> ReadServiceState(const std::u16string& name) {
  std::optional<ServiceRunState> out;
  if (!WithServiceState(name, [&](ServiceRunState& s) {
        out = s;
        return false;
      }))
    return std::nullopt;
  return out;
}

void RemoveServiceState(const std::u16string& name) {
  if (auto dir = StateDir()) {
    std::error_code ec;
    fs::remove(*dir / FileName(name), ec);
  }
}

std::vector<std::u16string> ServicesWithState() {
  std::vector<std::u16string> names;
  auto dir = StateDir();
  if (!dir) return names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(*dir, ec))
    names.push_back(text::Utf8ToUtf16(entry.path().filename().string()));
  return names;
}

DWORD OpenHandles(const ServiceRunState& state) {
  DWORD total = 0;
  for (const auto& [pid, holder] : state.holders) total += holder.second;
  return total;
}

}  // namespace win::backend
