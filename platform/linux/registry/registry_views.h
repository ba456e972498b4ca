#pragma once
// Where a key path lands: WOW64 redirection of the 32-bit view and the merged classes root.
#include <string>
#include <vector>

namespace win::backend::reg {

using Path = std::vector<std::u16string>;

inline constexpr char16_t kMachineHive[] = u"HKEY_LOCAL_MACHINE";
inline constexpr char16_t kUsersHive[] = u"HKEY_USERS";

// Maps a physical path (from the hive name on) to the key the given view reaches on a machine
// of the given bitness. An explicit "WOW6432Node" step counts as the 32-bit view.
Path Redirect(const Path& path, bool view64, bool machine64);

// The two places a path below HKEY_CLASSES_ROOT may live: the user's classes, then the machine's.
Path UserClassesPath(const std::u16string& sid, const Path& below);
Path MachineClassesPath(const Path& below);

}  // namespace win::backend::reg
