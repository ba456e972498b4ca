// The Active Desktop object: a wallpaper and its options, pending until ApplyChanges.
#include <algorithm>
#include <new>

#include "platform/linux/com/com_object.h"
#include "platform/linux/wallpaper/wallpaper_state.h"
#include "platform/wallpaper.h"

namespace win::backend {
namespace {

HRESULT CopyOut(const std::u16string& text, PWSTR buffer, UINT chars) {
  if (buffer == nullptr || chars == 0) return E_INVALIDARG;
  const std::size_t n = std::min<std::size_t>(text.size(), chars - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  return S_OK;
}

class ActiveDesktop final : public com::ComObject<IActiveDesktop> {
 public:
  // The object starts from what the desktop shows now.
  ActiveDesktop() : wallpaper_(wallpaper::SessionWallpaper()), style_(wallpaper::ReadRegistry().style) {}

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (Offer<IActiveDesktop>(riid, IID_IUnknown, this, object) ||
        Offer<IActiveDesktop>(riid, IID_IActiveDesktop, this, object))
      return S_OK;
    return NoInterface(object);
  }

  HRESULT ApplyChanges(DWORD flags) override {
    // Nothing changed and no force: nothing to do.
    if (!changed_ && (flags & AD_APPLY_FORCE) == 0) return S_OK;
    if ((flags & (AD_APPLY_SAVE | AD_APPLY_REFRESH | AD_APPLY_FORCE)) == 0) return S_OK;
    wallpaper::Change change;
    change.path = wallpaper_;
    change.style = style_;
    change.save = (flags & AD_APPLY_SAVE) != 0;
    change.lastApplied = true;
    change.source = "ActiveDesktop";
    change.flags = flags;
    wallpaper::Apply(change);
    changed_ = false;
    return S_OK;
  }
  HRESULT GetWallpaper(PWSTR wallpaper, UINT chars, DWORD flags) override {
    return CopyOut(flags & AD_GETWP_LAST_APPLIED ? wallpaper::LastApplied() : wallpaper_, wallpaper, chars);
  }
  HRESULT SetWallpaper(PCWSTR wallpaper, DWORD) override {
    if (wallpaper == nullptr) return E_INVALIDARG;
    wallpaper_ = wallpaper;
    changed_ = true;
    return S_OK;
  }
  HRESULT GetWallpaperOptions(LPWALLPAPEROPT options, DWORD) override {
    if (options == nullptr || options->dwSize != sizeof(WALLPAPEROPT)) return E_INVALIDARG;
    options->dwStyle = style_;
    return S_OK;
  }
  HRESULT SetWallpaperOptions(LPCWALLPAPEROPT options, DWORD) override {
    if (options == nullptr || options->dwSize != sizeof(WALLPAPEROPT) || options->dwStyle > WPSTYLE_SPAN)
      return E_INVALIDARG;
    style_ = options->dwStyle;
    changed_ = true;
    return S_OK;
  }
  HRESULT GetPattern(PWSTR pattern, UINT chars, DWORD) override { return CopyOut(u"(None)", pattern, chars); }
  HRESULT SetPattern(PCWSTR, DWORD) override { return E_NOTIMPL; }
  // Desktop items (web content on the desktop) do not exist on this machine.
  HRESULT GetDesktopItemOptions(LPCOMPONENTSOPT, DWORD) override { return E_NOTIMPL; }
  HRESULT SetDesktopItemOptions(LPCCOMPONENTSOPT, DWORD) override { return E_NOTIMPL; }
  HRESULT AddDesktopItem(LPCCOMPONENT, DWORD) override { return E_NOTIMPL; }
  HRESULT AddDesktopItemWithUI(HWND, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
  HRESULT ModifyDesktopItem(LPCCOMPONENT, DWORD) override { return E_NOTIMPL; }
  HRESULT RemoveDesktopItem(LPCCOMPONENT, DWORD) override { return E_NOTIMPL; }
  HRESULT GetDesktopItemCount(int* count, DWORD) override {
    if (count == nullptr) return E_INVALIDARG;
    *count = 0;
    return S_OK;
  }
  HRESULT GetDesktopItem(int, LPCOMPONENT, DWORD) override { return E_INVALIDARG; }
  HRESULT GetDesktopItemByID(ULONG_PTR, LPCOMPONENT, DWORD) override { return E_INVALIDARG; }
  HRESULT GenerateDesktopItemHtml(PCWSTR, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
  HRESULT AddUrl(HWND, PCWSTR, LPCOMPONENT, DWORD) override { return E_NOTIMPL; }
  HRESULT GetDesktopItemBySource(PCWSTR, LPCOMPONENT, DWORD) override { return E_INVALIDARG; }

 private:
  std::u16string wallpaper_;
  DWORD style_;
  bool changed_ = false;
};

}  // namespace

namespace com {
IUnknown* CreateActiveDesktop() {
  IActiveDesktop* desktop = new (std::nothrow) ActiveDesktop();
  return desktop;
}
}  // namespace com

}  // namespace win::backend
