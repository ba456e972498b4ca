#pragma once
// A top-level window as other processes see it: run/windows/<hwnd>.pic, a file the owning process
// keeps mapped and rewrites on every change (place, visibility, z-order, picture), and that any
// other process reads without asking the owner. A sequence number, odd while the owner writes,
// lets a reader tell a whole picture from a torn one.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/window.h"

namespace win::backend::user {

struct SharedWindowState {
  bool visible = false;
  bool iconic = false;
  bool layered = false;
  RECT rect{};               // on the screen
  std::uint64_t zStamp = 0;  // when it was last shown or raised; the highest is on top
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // BGRA premultiplied, top-down; empty before the first picture
};

struct PictureFileHeader;

// The owner's side; one per window, used under the caller's lock.
class WindowPictureWriter {
 public:
  explicit WindowPictureWriter(std::filesystem::path file);
  ~WindowPictureWriter();
  WindowPictureWriter(const WindowPictureWriter&) = delete;
  WindowPictureWriter& operator=(const WindowPictureWriter&) = delete;

  void SetPlace(const RECT& rect);
  void SetVisible(bool visible, bool iconic);
  void Raise();
  void SetPicture(const std::uint32_t* pixels, int width, int height, bool layered);
  // Removes the file.
  void Withdraw();

 private:
  PictureFileHeader* Begin();
  void End(PictureFileHeader* h);
  bool Reserve(std::size_t pixels);

  std::filesystem::path file_;
  int fd_ = -1;
  void* map_ = nullptr;
  std::size_t mapSize_ = 0;
};

std::optional<SharedWindowState> ReadWindowPictureFile(const std::filesystem::path& file);
// The file of a window under the machine's run folder.
std::optional<std::filesystem::path> WindowPicturePath(HWND hwnd);

}  // namespace win::backend::user
