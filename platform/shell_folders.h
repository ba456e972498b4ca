#pragma once
// The shell's special folders (CSIDL), where Windows Vista and later put them. The program is a
// 32-bit one: on 64-bit Windows CSIDL_PROGRAM_FILES is "C:\Program Files (x86)".
#include "platform/types.h"

namespace win {

inline constexpr int CSIDL_DESKTOP = 0x0000;
inline constexpr int CSIDL_PROGRAMS = 0x0002;
inline constexpr int CSIDL_PERSONAL = 0x0005;
inline constexpr int CSIDL_STARTUP = 0x0007;
inline constexpr int CSIDL_STARTMENU = 0x000b;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
inline constexpr int CSIDL_FONTS = 0x0014;
inline constexpr int CSIDL_TEMPLATES = 0x0015;
inline constexpr int CSIDL_COMMON_STARTMENU = 0x0016;
inline constexpr int CSIDL_COMMON_PROGRAMS = 0x0017;
inline constexpr int CSIDL_COMMON_STARTUP = 0x0018;
inline constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 0x0019;
inline constexpr int CSIDL_APPDATA = 0x001a;
inline constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
inline constexpr int CSIDL_INTERNET_CACHE = 0x0020;
inline constexpr int CSIDL_COOKIES = 0x0021;
inline constexpr int CSIDL_HISTORY = 0x0022;
inline constexpr int CSIDL_COMMON_APPDATA = 0x0023;
inline constexpr int CSIDL_WINDOWS = 0x0024;
inline constexpr int CSIDL_SYSTEM = 0x0025;
inline constexpr int CSIDL_PROGRAM_FILES = 0x0026;
inline constexpr int CSIDL_MYPICTURES = 0x0027;
inline constexpr int CSIDL_PROFILE = 0x0028;
inline constexpr int CSIDL_SYSTEMX86 = 0x0029;
inline constexpr int CSIDL_PROGRAM_FILESX86 = 0x002a;
inline constexpr int CSIDL_PROGRAM_FILES_COMMON = 0x002b;
inline constexpr int CSIDL_PROGRAM_FILES_COMMONX86 = 0x002c;
inline constexpr int CSIDL_COMMON_DOCUMENTS = 0x002e;

inline constexpr int CSIDL_FLAG_DONT_VERIFY = 0x4000;  // return the path without looking at it
inline constexpr int CSIDL_FLAG_CREATE = 0x8000;       // create the folder (and parents) if missing
inline constexpr int CSIDL_FLAG_MASK = 0xFF00;

inline constexpr DWORD SHGFP_TYPE_CURRENT = 0;
inline constexpr DWORD SHGFP_TYPE_DEFAULT = 1;

// S_OK with the path in `path` (MAX_PATH characters); E_FAIL when the folder does not exist and
// was not to be created; E_INVALIDARG for a CSIDL this machine does not know. The token and
// type are ignored (one user).
HRESULT SHGetFolderPathW(void* hwnd, int csidl, void* token, DWORD flags, LPWSTR path);
BOOL SHGetSpecialFolderPathW(void* hwnd, LPWSTR path, int csidl, BOOL create);

}  // namespace win
