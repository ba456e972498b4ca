// Top-level windows seen from other processes of the machine: a table of files under
// run/windows (one per window) and one datagram socket per thread queue, through which
// PostMessageW reaches a window of another process.
#include <cjson/cJSON.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/error.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/user/published_windows.h"
#include "platform/linux/user/user_internal.h"
#include "text/codepage.h"

namespace win::backend::user {

void InjectMouseEvent(UINT message, POINT screen, HWND target);
void InjectKeyEvent(int vk, bool down, bool alt);

namespace {
namespace fs = std::filesystem;

struct Datagram {
  std::uint64_t hwnd;
  std::uint32_t message;
  std::uint32_t kind;  // 0: a posted message; kInputDatagram: input from outside the process
  std::uint64_t wParam;
  std::int64_t lParam;
};

struct Entry {
  DWORD pid = 0;
  DWORD tid = 0;
  std::u16string cls;
  std::u16string title;
  std::string socket;
};

std::optional<fs::path> TableDir() {
  auto* m = Machine::Current();
  if (!m) return std::nullopt;
  return m->RunDir() / "windows";
}

std::string FileName(HWND hwnd) {
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.win",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(hwnd)));
  return name;
}

constexpr std::uint32_t kInputDatagram = 0x54504E49;

bool IsKeyMessage(UINT message) { return message >= WM_KEYDOWN && message <= WM_SYSKEYUP; }

bool ProcessAlive(DWORD pid) { return pid && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

std::optional<Entry> ReadEntry(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  cJSON* json = cJSON_Parse(text.str().c_str());
  if (!json) return std::nullopt;
  Entry e;
  auto str = [&](const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(json, key);
    return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
  };
  auto num = [&](const char* key) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(json, key);
    return cJSON_IsNumber(item) ? static_cast<DWORD>(item->valuedouble) : 0u;
  };
  e.pid = num("pid");
  e.tid = num("tid");
  e.cls = text::Utf8ToUtf16(str("class"));
  e.title = text::Utf8ToUtf16(str("title"));
  e.socket = str("socket");
  cJSON_Delete(json);
  return e;
}

std::optional<Entry> EntryOf(HWND hwnd) {
  auto dir = TableDir();
  if (!dir) return std::nullopt;
  auto e = ReadEntry(*dir / FileName(hwnd));
  if (!e || e->pid != ProcessOfHwnd(hwnd) || !ProcessAlive(e->pid)) return std::nullopt;
  return e;
}

sockaddr_un AbstractAddress(const std::string& name, socklen_t* length) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const size_t n = std::min(name.size(), sizeof(addr.sun_path) - 1);
  addr.sun_path[0] = '\0';  // abstract: nothing on disk, gone with the process
  std::memcpy(addr.sun_path + 1, name.data(), n);
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return addr;
}

}  // namespace

void EnsureQueueSocket(ThreadQueue& q) {
  if (q.socketFd >= 0) return;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  std::random_device rd;
  char name[80];
  std::snprintf(name, sizeof name, "orvy-user32/%u/%u/%08x", CurrentProcessId(), q.threadId, rd());
  socklen_t length;
  sockaddr_un addr = AbstractAddress(name, &length);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), length) != 0) {
    std::fprintf(stderr,
                 "user32: cannot open the message socket of thread %u (errno %d); other processes cannot post to it\n",
                 q.threadId, errno);
    ::close(fd);
    return;
  }
  q.socketName = name;
  q.socketFd = fd;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = fd;
  ::epoll_ctl(q.waitFd, EPOLL_CTL_ADD, fd, &ev);
}

void ReceiveDatagrams(ThreadQueue& q) {
  for (;;) {
    Datagram d;
    const ssize_t n = ::recv(q.socketFd, &d, sizeof d, 0);
    if (n < 0) return;
    if (n != sizeof d) continue;  // not one of ours
    if (d.kind == kInputDatagram) {
      // As if this process's display had seen it: routed by capture, point or focus.
      if (IsKeyMessage(d.message)) {
        InjectKeyEvent(static_cast<int>(d.wParam), d.message == WM_KEYDOWN || d.message == WM_SYSKEYDOWN,
                       d.message == WM_SYSKEYDOWN || d.message == WM_SYSKEYUP);
      } else if (d.message >= WM_MOUSEFIRST && d.message <= WM_MOUSELAST) {
        InjectMouseEvent(d.message, POINT{static_cast<LONG>(d.wParam), static_cast<LONG>(d.lParam)}, nullptr);
      }
      continue;
    }
    if (d.kind != 0) continue;
    HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(d.hwnd));
    auto& g = Global();
    std::lock_guard guard(g.lock);
    auto w = FindLocked(hwnd);
    if (!w || w->queue.get() != &q) continue;  // the window went away meanwhile
    PostLocked(
        q, MSG{hwnd, d.message, static_cast<WPARAM>(d.wParam), static_cast<LPARAM>(d.lParam), TickCount(), g.cursor});
  }
}

void PublishWindow(const Window& w, ThreadQueue& q) {
  auto dir = TableDir();
  if (!dir) return;
  std::error_code ec;
  fs::create_directories(*dir, ec);
  cJSON* json = cJSON_CreateObject();
  cJSON_AddNumberToObject(json, "pid", CurrentProcessId());
  cJSON_AddNumberToObject(json, "tid", w.threadId);
  std::u16string cls, title;
  {
    // Called with or without the lock; the fields read here change only on the owner thread.
    cls = w.cls->name;
    title = w.text;
  }
  cJSON_AddStringToObject(json, "class", text::Utf16ToUtf8(cls).c_str());
  cJSON_AddStringToObject(json, "title", text::Utf16ToUtf8(title).c_str());
  cJSON_AddStringToObject(json, "socket", q.socketName.c_str());
  char* printed = cJSON_PrintUnformatted(json);
  cJSON_Delete(json);
  const fs::path file = *dir / FileName(w.hwnd);
  const fs::path temp = file.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (printed) out << printed;
  }
  cJSON_free(printed);
  fs::rename(temp, file, ec);  // readers never see half an entry
}

void UnpublishWindow(HWND hwnd) {
  auto dir = TableDir();
  if (!dir) return;
  std::error_code ec;
  fs::remove(*dir / FileName(hwnd), ec);
}

HWND FindForeignWindow(const std::u16string* className, const std::u16string* title) {
  auto dir = TableDir();
  if (!dir) return nullptr;
  std::error_code ec;
  std::vector<std::pair<fs::file_time_type, fs::path>> files;
  for (auto it = fs::directory_iterator(*dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != ".win") continue;
    files.emplace_back(it->last_write_time(ec), it->path());
  }
  std::sort(files.begin(), files.end(), [](auto& a, auto& b) { return a.first > b.first; });  // newest first
  for (auto& [time, path] : files) {
    const std::string stem = path.stem().string();
    char* end = nullptr;
    const unsigned long long value = std::strtoull(stem.c_str(), &end, 16);
    if (stem.empty() || *end || !value) continue;  // not an entry of ours
    HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
    if (IsLocalHwnd(hwnd)) continue;
    auto e = ReadEntry(path);
    if (!e || e->pid != ProcessOfHwnd(hwnd)) continue;  // damaged or not ours
    if (!ProcessAlive(e->pid)) {
      // Left by a process that died, with the picture it published.
      fs::remove(path, ec);
      fs::remove(fs::path(path).replace_extension(".pic"), ec);
      continue;
    }
    if (className && UpperName(e->cls) != *className) continue;
    if (title && e->title != *title) continue;
    return hwnd;
  }
  return nullptr;
}

bool IsForeignWindowAlive(HWND hwnd) { return EntryOf(hwnd).has_value(); }

DWORD ForeignWindowThread(HWND hwnd) {
  auto e = EntryOf(hwnd);
  return e ? e->tid : 0;
}

namespace {

// Sends one datagram to the queue socket of the window's thread; the error as GetLastError gives it.
DWORD SendDatagram(HWND hwnd, const Datagram& d) {
  auto e = EntryOf(hwnd);
  if (!e || e->socket.empty()) return ERROR_INVALID_WINDOW_HANDLE;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ERROR_NOT_ENOUGH_MEMORY;
  socklen_t length;
  sockaddr_un addr = AbstractAddress(e->socket, &length);
  const ssize_t sent = ::sendto(fd, &d, sizeof d, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&addr), length);
  const int err = errno;
  ::close(fd);
  if (sent == sizeof d) return ERROR_SUCCESS;
  return err == EAGAIN ? ERROR_NOT_ENOUGH_QUOTA : ERROR_INVALID_WINDOW_HANDLE;
}

}  // namespace

BOOL PostForeign(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const DWORD error =
      SendDatagram(hwnd, Datagram{reinterpret_cast<std::uintptr_t>(hwnd), msg, 0, static_cast<std::uint64_t>(wParam),
                                  static_cast<std::int64_t>(lParam)});
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

bool SendOutsideInput(HWND hwnd, UINT message, std::int32_t a, std::int32_t b) {
  const Datagram d{reinterpret_cast<std::uintptr_t>(hwnd), message, kInputDatagram,
                   static_cast<std::uint64_t>(static_cast<std::int64_t>(a)), b};
  return SendDatagram(hwnd, d) == ERROR_SUCCESS;
}

std::vector<PublishedWindow> ListPublishedWindows() {
  std::vector<PublishedWindow> list;
  auto dir = TableDir();
  if (!dir) return list;
  std::error_code ec;
  for (auto it = fs::directory_iterator(*dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != ".win") continue;
    const std::string stem = it->path().stem().string();
    char* end = nullptr;
    const unsigned long long value = std::strtoull(stem.c_str(), &end, 16);
    if (stem.empty() || *end || !value) continue;
    HWND hwnd = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
    auto e = ReadEntry(it->path());
    if (!e || e->pid != ProcessOfHwnd(hwnd) || !ProcessAlive(e->pid)) continue;
    list.push_back(PublishedWindow{hwnd, e->pid, e->tid, e->cls, e->title});
  }
  return list;
}

}  // namespace win::backend::user
