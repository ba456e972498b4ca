#pragma once
// The machine's wallpaper as Windows keeps it: the registry values under HKCU\Control Panel\Desktop
// (read at logon), the session's own copy of the current wallpaper (in run/wallpaper.json, shared
// by the machine's processes, reset from the registry at restart), the last path applied through
// the Active Desktop, the Windows 10 transcoded copy under the user's Themes folder, and a journal
// of every applied change (run/wallpaper.journal), for tests and snapshots.
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace win::backend::wallpaper {

// The registry's "Wallpaper" value and the WPSTYLE_* its style values stand for.
struct RegistryWallpaper {
  std::u16string path;
  DWORD style = 0;
};
RegistryWallpaper ReadRegistry();

std::u16string SessionWallpaper();
std::u16string LastApplied();

struct Change {
  std::u16string path;
  std::optional<DWORD> style;  // WPSTYLE_*; none keeps the registry's
  bool save = false;           // write the registry values too
  bool lastApplied = false;    // an Active Desktop apply: remembered as the last applied
  std::string source;          // who applied it, for the journal
  DWORD flags = 0;
};
void Apply(const Change& change);

// At restart: the session takes the registry's wallpaper again.
void ResetSessionFromRegistry();
// One line per applied change, oldest first.
std::vector<std::string> Journal();

}  // namespace win::backend::wallpaper
