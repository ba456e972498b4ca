#include "platform/linux/services/service_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/linux/core/scoped_fd.h"

namespace win::backend {
namespace {

sockaddr_un Address(const std::string& name, socklen_t* length) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const size_t n = std::min(name.size(), sizeof(addr.sun_path) - 1);
  addr.sun_path[0] = '\0';  // abstract: gone with the program
  std::memcpy(addr.sun_path + 1, name.data(), n);
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return addr;
}

bool WaitFor(int fd, short events, DWORD timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, static_cast<int>(timeoutMs));
    if (n < 0 && errno == EINTR) continue;
    return n == 1 && (p.revents & events);
  }
}

}  // namespace

bool SendServiceControl(const std::string& channel, DWORD control, DWORD timeoutMs, DWORD* answer) {
  ScopedFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return false;
  socklen_t length = 0;
  const sockaddr_un addr = Address(channel, &length);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), length) != 0) return false;
  if (::send(fd.get(), &control, sizeof control, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof control)) return false;
  if (!WaitFor(fd.get(), POLLIN, timeoutMs)) return false;
  DWORD value = 0;
  if (::recv(fd.get(), &value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) return false;
  *answer = value;
  return true;
}

int ListenForControls(std::string* channel) {
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  std::random_device random;
  char name[64];
  std::snprintf(name, sizeof name, "orvy-service-%08x%08x", random(), random());
  socklen_t length = 0;
  const sockaddr_un addr = Address(name, &length);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  *channel = name;
  return fd;
}

bool ReceiveControl(int listener, int* peer, DWORD* control) {
  const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  if (!WaitFor(fd, POLLIN, 5000) || ::recv(fd, control, sizeof *control, 0) != static_cast<ssize_t>(sizeof *control)) {
    ::close(fd);
    return false;
  }
  *peer = fd;
  return true;
}

void AnswerControl(int peer, DWORD answer) {
  [[maybe_unused]] auto n = ::send(peer, &answer, sizeof answer, MSG_NOSIGNAL);
  ::close(peer);
}

}  // namespace win::backend
