// machine ps / machine run: the machine's processes, and starting a program inside the machine.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/error.h"
#include "platform/handle.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "text/codepage.h"
#include "tools/machine/tool.h"

namespace machine_tool {
namespace {

std::string ImagePath(win::DWORD pid) {
  win::UniqueHandle process(win::OpenProcess(win::PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return "?";
  win::WCHAR path[1024] = {};
  win::DWORD size = 1024;
  if (!win::QueryFullProcessImageNameW(process.get(), 0, path, &size)) return "?";
  return text::Utf16ToUtf8(std::u16string(path, size));
}

}  // namespace

int PsCommand(const Args& args) {
  if (!args.empty()) {
    Fail("ps takes no arguments");
    return 2;
  }
  if (!HaveMachine()) return 1;
  win::UniqueHandle snapshot(win::CreateToolhelp32Snapshot(win::TH32CS_SNAPPROCESS, 0));
  if (!snapshot) {
    Fail("cannot list the processes (error " + std::to_string(win::GetLastError()) + ")");
    return 1;
  }
  std::printf("%8s %8s  %s\n", "PID", "PARENT", "IMAGE");
  win::PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (bool more = win::Process32FirstW(snapshot.get(), &entry); more;
       more = win::Process32NextW(snapshot.get(), &entry)) {
    std::printf("%8u %8u  %s\n", entry.th32ProcessID, entry.th32ParentProcessID,
                ImagePath(entry.th32ProcessID).c_str());
  }
  return 0;
}

int RunCommand(const Args& args) {
  if (args.empty()) {
    Fail("run needs the Windows path of a program");
    return 2;
  }
  if (!HaveMachine()) return 1;
  const std::u16string program = text::Utf8ToUtf16(args[0]);
  std::u16string commandLine = win::QuoteCommandLineArgument(program);
  for (size_t i = 1; i < args.size(); ++i)
    commandLine += u" " + win::QuoteCommandLineArgument(text::Utf8ToUtf16(args[i]));
  std::vector<char16_t> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back(u'\0');
  win::STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  win::PROCESS_INFORMATION info{};
  if (!win::CreateProcessW(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &info)) {
    Fail("cannot start " + args[0] + " (error " + std::to_string(win::GetLastError()) + ")");
    return 1;
  }
  win::UniqueHandle process(info.hProcess);
  win::UniqueHandle thread(info.hThread);
  win::WaitForSingleObject(process.get(), win::INFINITE);
  win::DWORD exitCode = 0;
  win::GetExitCodeProcess(process.get(), &exitCode);
  std::printf("%s exited with %u\n", args[0].c_str(), exitCode);
  return exitCode == 0 ? 0 : 1;
}

}  // namespace machine_tool
