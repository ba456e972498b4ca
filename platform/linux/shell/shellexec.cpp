#include "platform/shellexec.h"

#include <fstream>
#include <string>

#include "platform/linux/machine/machine.h"
#include "platform/process.h"
#include "text/codepage.h"

namespace win {
namespace {

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsProgram(std::u16string_view file) {
  const auto dot = file.find_last_of(u".\\");
  if (dot == std::u16string_view::npos || file[dot] != u'.') return true;  // no extension: ".exe" is tried
  const auto ext = file.substr(dot);
  return EqualsNoCase(ext, u".exe") || EqualsNoCase(ext, u".com");
}

HINSTANCE Result(std::intptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

std::intptr_t ShellCodeOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY: return SE_ERR_PNF;
    case ERROR_NO_ASSOCIATION: return SE_ERR_NOASSOC;
    default: return SE_ERR_ACCESSDENIED;
  }
}

bool OpenAddress(std::u16string_view address) {
  backend::Machine* machine = backend::Machine::Current();
  if (!machine) return false;
  std::ofstream log(machine->RunDir() / "browser.log", std::ios::app);
  log << text::Utf16ToUtf8(std::u16string(address)) << "\n";
  return static_cast<bool>(log.flush());
}

}  // namespace

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) {
  if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW) || !info->lpFile || !*info->lpFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->hProcess = nullptr;
  const std::u16string_view verb = info->lpVerb ? info->lpVerb : u"";
  std::u16string_view file = info->lpFile;
  if (file.size() >= 2 && file.front() == u'"' && file.back() == u'"') file = file.substr(1, file.size() - 2);
  auto fail = [&](DWORD error) {
    info->hInstApp = Result(ShellCodeOf(error));
    SetLastError(error);
    return FALSE;
  };
  const bool open = verb.empty() || EqualsNoCase(verb, u"open");
  if (open && (StartsWithNoCase(file, u"http:") || StartsWithNoCase(file, u"https:"))) {
    if (!OpenAddress(file)) return fail(ERROR_ACCESS_DENIED);
    info->hInstApp = Result(42);
    return TRUE;
  }
  if ((!open && !EqualsNoCase(verb, u"runas")) || !IsProgram(file)) return fail(ERROR_NO_ASSOCIATION);

  std::u16string line = u"\"" + std::u16string(file) + u"\"";
  if (info->lpParameters && *info->lpParameters) line += u" " + std::u16string(info->lpParameters);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(info->nShow);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, info->lpDirectory, &startup, &process))
    return fail(GetLastError());
  CloseHandle(process.hThread);
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS)
    info->hProcess = process.hProcess;
  else
    CloseHandle(process.hProcess);
  info->hInstApp = Result(42);
  return TRUE;
}

HINSTANCE ShellExecuteW(void* hwnd, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = hwnd;
  info.lpVerb = verb;
  info.lpFile = file;
  info.lpParameters = parameters;
  info.lpDirectory = directory;
  info.nShow = show;
  ShellExecuteExW(&info);
  return info.hInstApp;
}

}  // namespace win
