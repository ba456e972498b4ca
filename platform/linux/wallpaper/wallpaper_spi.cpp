// SystemParametersInfoW's wallpaper actions, answered for user32 through its hook.
#include <algorithm>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/wallpaper/wallpaper_state.h"
#include "platform/wallpaper.h"

namespace win::backend {

bool OtherSystemParametersInfo(UINT action, UINT uiParam, void* pvParam, UINT winIni, BOOL* result) {
  switch (action) {
    case SPI_GETDESKWALLPAPER: {
      auto* buffer = static_cast<LPWSTR>(pvParam);
      const std::u16string path = wallpaper::SessionWallpaper();
      if (buffer == nullptr || uiParam == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        *result = FALSE;
        return true;
      }
      const std::size_t n = std::min<std::size_t>(path.size(), uiParam - 1);
      std::copy_n(path.data(), n, buffer);
      buffer[n] = 0;
      *result = TRUE;
      return true;
    }
    case SPI_SETDESKWALLPAPER: {
      const auto* text = static_cast<LPCWSTR>(pvParam);
      const std::u16string path = text != nullptr ? std::u16string(text) : std::u16string();
      // An empty path removes the wallpaper; any other must name a picture that is there.
      if (!path.empty() && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        *result = FALSE;
        return true;
      }
      wallpaper::Change change;
      change.path = path;
      change.save = (winIni & SPIF_UPDATEINIFILE) != 0;
      change.source = "SystemParametersInfo";
      change.flags = winIni;
      wallpaper::Apply(change);
      *result = TRUE;
      return true;
    }
    default: return false;
  }
}

}  // namespace win::backend
