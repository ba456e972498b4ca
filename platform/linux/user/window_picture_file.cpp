#include "platform/linux/user/window_picture_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include "platform/linux/machine/machine.h"

namespace win::backend::user {

struct PictureFileHeader {
  char magic[8];
  std::uint32_t sequence;  // odd while the owner writes
  std::uint32_t flags;
  std::int32_t left, top, right, bottom;
  std::int32_t width, height;  // of the picture that follows, 0 before the first
  std::uint64_t zStamp;
  std::uint64_t capacity;  // pixels the file has room for
  std::uint8_t reserved[8];
};

namespace {

using Header = PictureFileHeader;
static_assert(sizeof(Header) == 64);
constexpr char kMagic[8] = {'O', 'R', 'V', 'Y', 'W', 'P', 'I', '1'};
constexpr std::uint32_t kVisible = 1, kIconic = 2, kLayered = 4;

std::uint64_t MonotonicNanoseconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);  // one clock for every process of the host
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::uint32_t* PixelsOf(Header* h) { return reinterpret_cast<std::uint32_t*>(h + 1); }

}  // namespace

WindowPictureWriter::WindowPictureWriter(std::filesystem::path file) : file_(std::move(file)) {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    std::fprintf(stderr, "user32: cannot publish the window picture %s\n", file_.c_str());
    return;
  }
  if (!Reserve(0)) return;
  Header* h = static_cast<Header*>(map_);
  std::memcpy(h->magic, kMagic, sizeof kMagic);
}

WindowPictureWriter::~WindowPictureWriter() {
  if (map_) ::munmap(map_, mapSize_);
  if (fd_ >= 0) ::close(fd_);
}

bool WindowPictureWriter::Reserve(std::size_t pixels) {
  if (fd_ < 0) return false;
  const std::size_t needed = sizeof(Header) + pixels * 4;
  if (map_ && needed <= mapSize_) return true;
  // Only ever grows, so a reader's older, shorter mapping stays valid.
  if (::ftruncate(fd_, static_cast<off_t>(needed)) != 0) return false;
  void* fresh = map_ ? ::mremap(map_, mapSize_, needed, MREMAP_MAYMOVE)
                     : ::mmap(nullptr, needed, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (fresh == MAP_FAILED) {
    if (map_) ::munmap(map_, mapSize_);
    map_ = nullptr;
    mapSize_ = 0;
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  map_ = fresh;
  mapSize_ = needed;
  static_cast<Header*>(map_)->capacity = pixels;
  return true;
}

PictureFileHeader* WindowPictureWriter::Begin() {
  if (!map_) return nullptr;
  Header* h = static_cast<Header*>(map_);
  __atomic_store_n(&h->sequence, h->sequence + 1, __ATOMIC_RELAXED);
  std::atomic_thread_fence(std::memory_order_release);
  return h;
}

void WindowPictureWriter::End(PictureFileHeader* h) {
  __atomic_store_n(&h->sequence, h->sequence + 1, __ATOMIC_RELEASE);
}

void WindowPictureWriter::SetPlace(const RECT& rect) {
  if (Header* h = Begin()) {
    h->left = rect.left;
    h->top = rect.top;
    h->right = rect.right;
    h->bottom = rect.bottom;
    End(h);
  }
}

void WindowPictureWriter::SetVisible(bool visible, bool iconic) {
  if (Header* h = Begin()) {
    h->flags = (h->flags & ~(kVisible | kIconic)) | (visible ? kVisible : 0) | (iconic ? kIconic : 0);
    if (visible && !iconic) h->zStamp = MonotonicNanoseconds();
    End(h);
  }
}

void WindowPictureWriter::Raise() {
  if (Header* h = Begin()) {
    h->zStamp = MonotonicNanoseconds();
    End(h);
  }
}

void WindowPictureWriter::SetPicture(const std::uint32_t* pixels, int width, int height, bool layered) {
  if (width <= 0 || height <= 0 || !pixels) return;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // Grow before the write begins: mremap may move the mapping.
  if (!map_ || static_cast<Header*>(map_)->capacity < count) {
    if (!Reserve(count)) return;
  }
  if (Header* h = Begin()) {
    h->width = width;
    h->height = height;
    h->flags = (h->flags & ~kLayered) | (layered ? kLayered : 0);
    std::memcpy(PixelsOf(h), pixels, count * 4);
    End(h);
  }
}

void WindowPictureWriter::Withdraw() {
  std::error_code ec;
  std::filesystem::remove(file_, ec);
}

std::optional<SharedWindowState> ReadWindowPictureFile(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<SharedWindowState> result;
  void* map = nullptr;
  std::size_t mapSize = 0;
  for (int attempt = 0; attempt < 2000 && !result; ++attempt) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) < sizeof(Header)) break;
    if (static_cast<std::size_t>(st.st_size) != mapSize) {
      if (map) ::munmap(map, mapSize);
      mapSize = static_cast<std::size_t>(st.st_size);
      map = ::mmap(nullptr, mapSize, PROT_READ, MAP_SHARED, fd, 0);
      if (map == MAP_FAILED) {
        map = nullptr;
        break;
      }
    }
    const Header* h = static_cast<const Header*>(map);
    const std::uint32_t before = __atomic_load_n(&h->sequence, __ATOMIC_ACQUIRE);
    if (before & 1) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      continue;
    }
    Header copy;
    std::memcpy(&copy, h, sizeof copy);
    if (std::memcmp(copy.magic, kMagic, sizeof kMagic) != 0) break;
    const std::size_t count = static_cast<std::size_t>(std::max(copy.width, 0)) * std::max(copy.height, 0);
    if (sizeof(Header) + count * 4 > mapSize) continue;  // grown meanwhile: map it again
    SharedWindowState s;
    s.visible = copy.flags & kVisible;
    s.iconic = copy.flags & kIconic;
    s.layered = copy.flags & kLayered;
    s.rect = RECT{copy.left, copy.top, copy.right, copy.bottom};
    s.zStamp = copy.zStamp;
    s.width = count ? copy.width : 0;
    s.height = count ? copy.height : 0;
    s.pixels.assign(reinterpret_cast<const std::uint32_t*>(h + 1),
                    reinterpret_cast<const std::uint32_t*>(h + 1) + count);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (__atomic_load_n(&h->sequence, __ATOMIC_RELAXED) == before) result = std::move(s);
  }
  if (map) ::munmap(map, mapSize);
  ::close(fd);
  return result;
}

std::optional<std::filesystem::path> WindowPicturePath(HWND hwnd) {
  auto* m = Machine::Current();
  if (!m) return std::nullopt;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.pic",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(hwnd)));
  return m->RunDir() / "windows" / name;
}

}  // namespace win::backend::user
