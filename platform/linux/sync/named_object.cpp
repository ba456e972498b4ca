#include "platform/linux/sync/named_object.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/error.h"
#include "platform/linux/machine/machine.h"
#include "text/codepage.h"

namespace win::backend {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t kMagic = 0x4F4E4F42;  // "BONO"
constexpr std::size_t kMapSize = 4096;

bool SetLock(int fd, short type, off_t start, bool wait) {
  struct flock lock = {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// A file name for an object name: names are case-sensitive and may hold any character, so
// everything but plain letters and digits is escaped; very long names are shortened with a hash.
std::string FileNameFor(std::u16string_view name) {
  const std::string utf8 = text::Utf16ToUtf8(std::u16string(name));
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : utf8) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('_');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  if (out.size() > 200) {
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : utf8) h = (h ^ c) * 1099511628211ull;
    std::string tail;
    for (int i = 0; i < 16; ++i) tail.push_back(hex[(h >> (60 - 4 * i)) & 15]);
    out = out.substr(0, 180) + "~" + tail;
  }
  return out;
}

struct Entry {
  std::weak_ptr<KernelObject> object;
  NamedKind kind;
};

}  // namespace

class NamedTable {
 public:
  static NamedTable& Get() {
    static auto* table = new NamedTable;
    return *table;
  }

  std::shared_ptr<KernelObject> Open(std::u16string_view name, NamedKind kind, bool create, const MakeNamed& make) {
    if (name.size() > MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return nullptr;
    }
    if (name.starts_with(u"Local\\")) name.remove_prefix(6);
    Machine* machine = Machine::Current();
    if (!machine) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return nullptr;
    }
    const fs::path dir = machine->RunDir() / "objects";
    const std::string key = (dir / FileNameFor(name)).string();

    std::lock_guard guard(lock_);
    if (auto it = entries_.find(key); it != entries_.end()) {
      if (auto live = it->second.object.lock()) {
        if (it->second.kind != kind) {
          SetLastError(ERROR_INVALID_HANDLE);
          return nullptr;
        }
        SetLastError(ERROR_ALREADY_EXISTS);
        return live;
      }
      entries_.erase(it);
    }

    std::error_code ec;
    fs::create_directories(dir, ec);
    const int fd = open(key.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
    if (fd < 0) {
      SetLastError(errno == ENOENT && !create ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
      return nullptr;
    }
    bool created = false;
    if (SetLock(fd, F_WRLCK, 0, false)) {
      // Nobody holds the name: the file is left over (or new). Only a creator may revive it.
      if (!create || ftruncate(fd, kMapSize) != 0) {
        close(fd);
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
      }
      created = true;
    } else if (!SetLock(fd, F_RDLCK, 0, true)) {  // waits while a creator initialises
      close(fd);
      SetLastError(ERROR_PATH_NOT_FOUND);
      return nullptr;
    }
    void* map = mmap(nullptr, kMapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
      close(fd);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    auto* state = static_cast<SharedObjectState*>(map);
    if (created) {
      *state = SharedObjectState{};
      state->kind = static_cast<std::uint32_t>(kind);
    } else {
      const std::uint32_t magic = std::atomic_ref(state->magic).load();
      const std::uint32_t storedKind = std::atomic_ref(state->kind).load();
      if (magic != kMagic || storedKind != static_cast<std::uint32_t>(kind)) {
        munmap(map, kMapSize);
        close(fd);
        SetLastError(magic == kMagic ? ERROR_INVALID_HANDLE : ERROR_INVALID_DATA);
        return nullptr;
      }
    }
    std::shared_ptr<NamedSlot> slot(new NamedSlot(fd, state));
    auto object = make(slot, created);
    if (created) {
      std::atomic_ref(state->magic).store(kMagic);
      SetLock(fd, F_RDLCK, 0, false);  // lets others in; converting our own lock cannot fail
    }
    if (!object) return nullptr;
    entries_[key] = Entry{object, kind};
    SetLastError(created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return object;
  }

 private:
  std::mutex lock_;
  std::map<std::string, Entry> entries_;
};

NamedSlot::~NamedSlot() {
  munmap(state_, kMapSize);
  close(fd_);  // drops both the name lock and any ownership lock
}

bool NamedSlot::TryLockOwnership() { return SetLock(fd_, F_WRLCK, 1, false); }
void NamedSlot::UnlockOwnership() { SetLock(fd_, F_UNLCK, 1, false); }

std::shared_ptr<KernelObject> OpenNamedObject(std::u16string_view name, NamedKind kind, bool create,
                                              const MakeNamed& make) {
  return NamedTable::Get().Open(name, kind, create, make);
}

}  // namespace win::backend
