#include <algorithm>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/linux/machine/machine.h"
#include "platform/shell_folders.h"
#include "text/codepage.h"

namespace win {
namespace {

std::optional<std::u16string> FolderFor(int csidl) {
  auto* machine = backend::Machine::Current();
  if (!machine) return std::nullopt;
  const auto& config = machine->Config();
  const std::u16string profile = u"C:\\Users\\" + text::Utf8ToUtf16(config.userName);
  const std::u16string roaming = profile + u"\\AppData\\Roaming";
  const std::u16string local = profile + u"\\AppData\\Local";
  const std::u16string startMenu = roaming + u"\\Microsoft\\Windows\\Start Menu";
  const std::u16string commonStartMenu = u"C:\\ProgramData\\Microsoft\\Windows\\Start Menu";
  // What a 32-bit program is shown.
  const std::u16string programFiles = config.is64Bit ? u"C:\\Program Files (x86)" : u"C:\\Program Files";
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return profile + u"\\Desktop";
    case CSIDL_PROGRAMS: return startMenu + u"\\Programs";
    case CSIDL_PERSONAL: return profile + u"\\Documents";
    case CSIDL_STARTUP: return startMenu + u"\\Programs\\Startup";
    case CSIDL_STARTMENU: return startMenu;
    case CSIDL_FONTS: return u"C:\\Windows\\Fonts";
    case CSIDL_TEMPLATES: return roaming + u"\\Microsoft\\Windows\\Templates";
    case CSIDL_COMMON_STARTMENU: return commonStartMenu;
    case CSIDL_COMMON_PROGRAMS: return commonStartMenu + u"\\Programs";
    case CSIDL_COMMON_STARTUP: return commonStartMenu + u"\\Programs\\Startup";
    case CSIDL_COMMON_DESKTOPDIRECTORY: return u"C:\\Users\\Public\\Desktop";
    case CSIDL_APPDATA: return roaming;
    case CSIDL_LOCAL_APPDATA: return local;
    case CSIDL_INTERNET_CACHE: return local + u"\\Microsoft\\Windows\\INetCache";
    case CSIDL_COOKIES: return local + u"\\Microsoft\\Windows\\INetCookies";
    case CSIDL_HISTORY: return local + u"\\Microsoft\\Windows\\History";
    case CSIDL_COMMON_APPDATA: return u"C:\\ProgramData";
    case CSIDL_WINDOWS: return u"C:\\Windows";
    case CSIDL_SYSTEM: return u"C:\\Windows\\system32";
    case CSIDL_SYSTEMX86: return config.is64Bit ? u"C:\\Windows\\SysWOW64" : u"C:\\Windows\\system32";
    case CSIDL_PROGRAM_FILES:
    case CSIDL_PROGRAM_FILESX86: return programFiles;
    case CSIDL_PROGRAM_FILES_COMMON:
    case CSIDL_PROGRAM_FILES_COMMONX86: return programFiles + u"\\Common Files";
    case CSIDL_MYPICTURES: return profile + u"\\Pictures";
    case CSIDL_PROFILE: return profile;
    case CSIDL_COMMON_DOCUMENTS: return u"C:\\Users\\Public\\Documents";
    default: return std::nullopt;
  }
}

}  // namespace

HRESULT SHGetFolderPathW(void*, int csidl, void*, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  path[0] = 0;
  const auto folder = FolderFor(csidl & ~CSIDL_FLAG_MASK);
  if (!folder) return E_INVALIDARG;
  if (!(csidl & CSIDL_FLAG_DONT_VERIFY)) {
    const DWORD attributes = GetFileAttributesW(folder->c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!exists) {
      if (!(csidl & CSIDL_FLAG_CREATE)) return E_FAIL;
      const int created = SHCreateDirectoryExW(nullptr, folder->c_str(), nullptr);
      if (created != static_cast<int>(ERROR_SUCCESS) && created != static_cast<int>(ERROR_ALREADY_EXISTS)) {
        return HRESULT_FROM_WIN32(static_cast<DWORD>(created));
      }
    }
  }
  std::copy(folder->begin(), folder->end(), path);
  path[folder->size()] = 0;
  return S_OK;
}

BOOL SHGetSpecialFolderPathW(void* hwnd, LPWSTR path, int csidl, BOOL create) {
  return SUCCEEDED(SHGetFolderPathW(hwnd, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, SHGFP_TYPE_CURRENT, path))
             ? TRUE
             : FALSE;
}

}  // namespace win
