// Every display also publishes each top-level window under the machine's run folder, so other
// processes (the machine tool, a test) can list the windows and see their pictures.
#include <mutex>
#include <unordered_map>

#include "platform/linux/user/display.h"
#include "platform/linux/user/window_picture_file.h"

namespace win::backend {
namespace {

class PublishingDisplay final : public DisplayBackend {
 public:
  explicit PublishingDisplay(std::unique_ptr<DisplayBackend> inner) : inner_(std::move(inner)) {}

  const char* Name() const override { return inner_->Name(); }
  void Show(HWND hwnd, const RECT& rect, bool layered) override {
    inner_->Show(hwnd, rect, layered);
    With(hwnd, [&](user::WindowPictureWriter& w) {
      w.SetPlace(rect);
      w.SetVisible(true, false);
    });
  }
  void Hide(HWND hwnd) override {
    inner_->Hide(hwnd);
    With(hwnd, [](user::WindowPictureWriter& w) { w.SetVisible(false, false); });
  }
  void Minimize(HWND hwnd) override {
    inner_->Minimize(hwnd);
    With(hwnd, [](user::WindowPictureWriter& w) { w.SetVisible(true, true); });
  }
  void Move(HWND hwnd, const RECT& rect) override {
    inner_->Move(hwnd, rect);
    With(hwnd, [&](user::WindowPictureWriter& w) { w.SetPlace(rect); });
  }
  void Present(HWND hwnd, const RECT& rect, const std::uint32_t* pixels, int width, int height, bool layered) override {
    inner_->Present(hwnd, rect, pixels, width, height, layered);
    With(hwnd, [&](user::WindowPictureWriter& w) {
      w.SetPlace(rect);
      w.SetPicture(pixels, width, height, layered);
    });
  }
  void Destroy(HWND hwnd) override {
    inner_->Destroy(hwnd);
    std::lock_guard guard(lock_);
    auto it = writers_.find(Key(hwnd));
    if (it == writers_.end()) return;
    it->second->Withdraw();
    writers_.erase(it);
  }
  void Raise(HWND hwnd) override {
    inner_->Raise(hwnd);
    With(hwnd, [](user::WindowPictureWriter& w) { w.Raise(); });
  }
  void SetCursorShape(HWND hwnd, int cursorId) override { inner_->SetCursorShape(hwnd, cursorId); }
  void Grab(HWND hwnd, bool on) override { inner_->Grab(hwnd, on); }
  std::uint64_t NativeId(HWND hwnd) override { return inner_->NativeId(hwnd); }
  bool Connected() override { return inner_->Connected(); }

 private:
  static std::uintptr_t Key(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }

  template <typename F>
  void With(HWND hwnd, F&& change) {
    std::lock_guard guard(lock_);
    auto it = writers_.find(Key(hwnd));
    if (it == writers_.end()) {
      auto path = user::WindowPicturePath(hwnd);
      if (!path) return;  // no machine: nobody outside to show it to
      it = writers_.emplace(Key(hwnd), std::make_unique<user::WindowPictureWriter>(*path)).first;
    }
    change(*it->second);
  }

  std::unique_ptr<DisplayBackend> inner_;
  std::mutex lock_;
  std::unordered_map<std::uintptr_t, std::unique_ptr<user::WindowPictureWriter>> writers_;
};

}  // namespace

std::unique_ptr<DisplayBackend> MakePublishingDisplay(std::unique_ptr<DisplayBackend> inner) {
  return std::make_unique<PublishingDisplay>(std::move(inner));
}

}  // namespace win::backend
