#pragma once
// The desktop wallpaper: SystemParametersInfoW's wallpaper actions (declared in window.h) and the
// shell's Active Desktop object.
#include <cstdint>

#include "platform/com.h"
#include "platform/window.h"

namespace win {

inline constexpr UINT SPI_SETDESKWALLPAPER = 0x0014;
inline constexpr UINT SPI_GETDESKWALLPAPER = 0x0073;
inline constexpr UINT SPIF_UPDATEINIFILE = 0x1;
inline constexpr UINT SPIF_SENDWININICHANGE = 0x2;
inline constexpr UINT SPIF_SENDCHANGE = SPIF_SENDWININICHANGE;

inline constexpr CLSID CLSID_ActiveDesktop = {
    0x75048700, 0xEF1F, 0x11D0, {0x98, 0x88, 0x00, 0x60, 0x97, 0xDE, 0xAC, 0xF9}};
inline constexpr IID IID_IActiveDesktop = {
    0xF490EB00, 0x1240, 0x11D1, {0x98, 0x88, 0x00, 0x60, 0x97, 0xDE, 0xAC, 0xF9}};

// IActiveDesktop::ApplyChanges
inline constexpr DWORD AD_APPLY_SAVE = 0x1;
inline constexpr DWORD AD_APPLY_HTMLGEN = 0x2;
inline constexpr DWORD AD_APPLY_REFRESH = 0x4;
inline constexpr DWORD AD_APPLY_ALL = AD_APPLY_SAVE | AD_APPLY_HTMLGEN | AD_APPLY_REFRESH;
inline constexpr DWORD AD_APPLY_FORCE = 0x8;
inline constexpr DWORD AD_APPLY_BUFFERED_REFRESH = 0x10;
inline constexpr DWORD AD_APPLY_DYNAMICREFRESH = 0x20;
// IActiveDesktop::GetWallpaper
inline constexpr DWORD AD_GETWP_BMP = 0x0;
inline constexpr DWORD AD_GETWP_IMAGE = 0x1;
inline constexpr DWORD AD_GETWP_LAST_APPLIED = 0x2;

// WALLPAPEROPT::dwStyle
inline constexpr DWORD WPSTYLE_CENTER = 0;
inline constexpr DWORD WPSTYLE_TILE = 1;
inline constexpr DWORD WPSTYLE_STRETCH = 2;
inline constexpr DWORD WPSTYLE_KEEPASPECT = 3;
inline constexpr DWORD WPSTYLE_CROPTOFIT = 4;
inline constexpr DWORD WPSTYLE_SPAN = 5;

struct WALLPAPEROPT {
  DWORD dwSize;
  DWORD dwStyle;
};
using LPWALLPAPEROPT = WALLPAPEROPT*;
using LPCWALLPAPEROPT = const WALLPAPEROPT*;
struct COMPONENTSOPT;
struct COMPONENT;
using LPCOMPONENTSOPT = COMPONENTSOPT*;
using LPCCOMPONENTSOPT = const COMPONENTSOPT*;
using LPCOMPONENT = COMPONENT*;
using LPCCOMPONENT = const COMPONENT*;
using ULONG_PTR = std::uintptr_t;
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;

struct IActiveDesktop : IUnknown {
  virtual HRESULT ApplyChanges(DWORD flags) = 0;
  virtual HRESULT GetWallpaper(PWSTR wallpaper, UINT chars, DWORD flags) = 0;
  virtual HRESULT SetWallpaper(PCWSTR wallpaper, DWORD reserved) = 0;
  virtual HRESULT GetWallpaperOptions(LPWALLPAPEROPT options, DWORD reserved) = 0;
  virtual HRESULT SetWallpaperOptions(LPCWALLPAPEROPT options, DWORD reserved) = 0;
  virtual HRESULT GetPattern(PWSTR pattern, UINT chars, DWORD reserved) = 0;
  virtual HRESULT SetPattern(PCWSTR pattern, DWORD reserved) = 0;
  virtual HRESULT GetDesktopItemOptions(LPCOMPONENTSOPT options, DWORD reserved) = 0;
  virtual HRESULT SetDesktopItemOptions(LPCCOMPONENTSOPT options, DWORD reserved) = 0;
  virtual HRESULT AddDesktopItem(LPCCOMPONENT component, DWORD reserved) = 0;
  virtual HRESULT AddDesktopItemWithUI(HWND hwnd, LPCOMPONENT component, DWORD reserved) = 0;
  virtual HRESULT ModifyDesktopItem(LPCCOMPONENT component, DWORD flags) = 0;
  virtual HRESULT RemoveDesktopItem(LPCCOMPONENT component, DWORD reserved) = 0;
  virtual HRESULT GetDesktopItemCount(int* count, DWORD reserved) = 0;
  virtual HRESULT GetDesktopItem(int index, LPCOMPONENT component, DWORD reserved) = 0;
  virtual HRESULT GetDesktopItemByID(ULONG_PTR id, LPCOMPONENT component, DWORD reserved) = 0;
  virtual HRESULT GenerateDesktopItemHtml(PCWSTR fileName, LPCOMPONENT component, DWORD reserved) = 0;
  virtual HRESULT AddUrl(HWND hwnd, PCWSTR source, LPCOMPONENT component, DWORD flags) = 0;
  virtual HRESULT GetDesktopItemBySource(PCWSTR source, LPCOMPONENT component, DWORD reserved) = 0;

 protected:
  ~IActiveDesktop() = default;
};

}  // namespace win
