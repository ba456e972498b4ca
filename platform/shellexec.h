#pragma once
// Opening a program (or a web address) the way the shell does.
#include "platform/error.h"
#include "platform/handle.h"
#include "platform/module.h"
#include "platform/types.h"

namespace win {

inline constexpr DWORD SEE_MASK_DEFAULT = 0x00000000;
inline constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x00000040;
inline constexpr DWORD SEE_MASK_FLAG_NO_UI = 0x00000400;
inline constexpr DWORD SEE_MASK_NOASYNC = 0x00000100;

// hInstApp results (> 32 is success).
inline constexpr std::intptr_t SE_ERR_FNF = 2;
inline constexpr std::intptr_t SE_ERR_PNF = 3;
inline constexpr std::intptr_t SE_ERR_ACCESSDENIED = 5;
inline constexpr std::intptr_t SE_ERR_NOASSOC = 31;

struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  DWORD fMask;
  void* hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCWSTR lpClass;
  void* hkeyClass;
  DWORD dwHotKey;
  HANDLE hIconOrMonitor;
  HANDLE hProcess;  // with SEE_MASK_NOCLOSEPROCESS: the started program, for the caller to close
};

// The verbs "open" (or none) and "runas" start a program of the machine (".exe" or ".com") with
// lpParameters as its arguments, lpDirectory as its current directory and nShow as its show
// command. An "http:" or "https:" address is handed to the machine's browser: it is appended as
// one line to <run>/browser.log. Anything else fails with ERROR_NO_ASSOCIATION.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);
// The older form: a value above 32 means success.
HINSTANCE ShellExecuteW(void* hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show);

}  // namespace win
