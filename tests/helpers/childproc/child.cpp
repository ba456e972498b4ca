// A machine program for the process tests. It runs its arguments as a list of commands:
//   exit <code>              end with that exit code (through ExitProcess)
//   sleep <ms>
//   report <host file>       write what it knows about itself, one "key=value" per line
//   mutex <name>             create the named mutex asking for ownership; the next report
//                            says "mutex=created|exists|failed"
//   set <event name>         open the named event and signal it
//   wait <event name> <ms>   wait for a named event (creating it); exit 1 on timeout
//   load <windows path>      load a library
//   spawn <command line>     start another program and leave it running
//   arg <anything>           ignored (a spare argument for splitting tests)
//   debug <text>             OutputDebugStringW(text)
//   env <name>               the next report says "env.<name>=<value>" or "env.<name> unset"
//   die                      kill itself with SIGKILL
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/debug.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/winternl.h"
#include "text/codepage.h"

namespace {

using namespace win;

std::string U8(const std::u16string& s) { return text::Utf16ToUtf8(s); }
std::u16string U16(const char* s) { return text::Utf8ToUtf16(s); }

std::string g_report;
std::string g_notes;  // lines for the next report

void Append(const std::string& line) { g_notes += line + "\n"; }

void Report(int argc, char** argv) {
  std::ofstream out(g_report, std::ios::trunc);
  out << "pid=" << GetCurrentProcessId() << "\n";
  out << "cmdline=" << U8(GetCommandLineW()) << "\n";
  for (int i = 0; i < argc; ++i) out << "argv" << i << "=" << argv[i] << "\n";
  WCHAR path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  out << "program=" << U8(path) << "\n";
  STARTUPINFOW si;
  GetStartupInfoW(&si);
  out << "show=" << ((si.dwFlags & STARTF_USESHOWWINDOW) ? std::to_string(si.wShowWindow) : "none") << "\n";
  char cwd[4096];
  out << "hostcwd=" << (getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
  HMODULE ntdll = LoadLibraryW(u"ntdll.dll");
  auto query = GetProcAddressAs<NtQueryInformationProcessFn>(ntdll, "NtQueryInformationProcess");
  PROCESS_BASIC_INFORMATION info{};
  if (query && query(GetCurrentProcess(), ProcessBasicInformation, &info, sizeof info, nullptr) == STATUS_SUCCESS)
    out << "parent=" << info.InheritedFromUniqueProcessId << "\n";
  out << g_notes << "end=1\n";
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string command = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (command == "exit") {
      ExitProcess(static_cast<UINT>(std::strtoul(next(), nullptr, 10)));
    } else if (command == "sleep") {
      Sleep(static_cast<DWORD>(std::atoi(next())));
    } else if (command == "report") {
      g_report = next();
      Report(argc, argv);
    } else if (command == "mutex") {
      HANDLE m = CreateMutexW(nullptr, TRUE, U16(next()).c_str());
      Append(std::string("mutex=") + (!m ? "failed" : GetLastError() == ERROR_ALREADY_EXISTS ? "exists" : "created"));
    } else if (command == "set") {
      HANDLE e = OpenEventW(EVENT_MODIFY_STATE, FALSE, U16(next()).c_str());
      if (!e || !SetEvent(e)) return 2;
      CloseHandle(e);
    } else if (command == "wait") {
      HANDLE e = CreateEventW(nullptr, TRUE, FALSE, U16(next()).c_str());
      const DWORD ms = static_cast<DWORD>(std::atoi(next()));
      if (!e || WaitForSingleObject(e, ms) != WAIT_OBJECT_0) return 1;
    } else if (command == "load") {
      if (!LoadLibraryW(U16(next()).c_str())) return 3;
    } else if (command == "spawn") {
      std::u16string line = U16(next());
      STARTUPINFOW si{};
      si.cb = sizeof si;
      PROCESS_INFORMATION pi{};
      if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 4;
      Append("spawned=" + std::to_string(pi.dwProcessId));
    } else if (command == "arg") {
      next();
    } else if (command == "debug") {
      OutputDebugStringW(U16(next()).c_str());
    } else if (command == "env") {
      const std::string name = next();
      const char* value = std::getenv(name.c_str());
      Append(value ? "env." + name + "=" + value : "env." + name + " unset");
    } else if (command == "die") {
      kill(getpid(), SIGKILL);
    }
  }
  return 0;
}
