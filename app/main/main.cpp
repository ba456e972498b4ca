// Entry point of Uninstall.exe on the Linux machine backend.
//
// The uninstall roads (launcher, repair, uninstall) are not built yet. Until they are, a run
// does the start-up steps that exist -- locale, log, command line -- then unpacks and reads the
// project description embedded in this program and reports what it found. It changes nothing
// on the machine apart from its log.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "app/command_parser.h"
#include "base/log/log.h"
#include "base/log/smart_logger.h"
#include "base/threads/new_exception.h"
#include "config/resource_unpack.h"
#include "config/setup_config.h"
#include "platform/module.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/window.h"
#include "text/codepage.h"
#include "text/crt.h"

// Allocation never returns null in this program: it throws CNewException, which the thread
// bodies catch and which ends the process anywhere else. Only this program replaces the
// global operators; the libraries and their tests keep the standard ones.
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace {

constexpr win::WORD kSetupConfigResource = 209;

void Say(const std::u16string& line) {
  WriteLog(u"%s", line);
  std::printf("%s\n", text::Utf16ToUtf8(line).c_str());
}

// The archive library is loaded from the program's own folder, as the start-up check does it.
bool LoadArchiveLibrary() {
  win::WCHAR path[win::MAX_PATH] = {};
  if (win::GetModuleFileNameW(nullptr, path, win::MAX_PATH) == 0) return false;
  if (!win::PathRemoveFileSpecW(path) || !win::PathAppendW(path, u"7z.dll")) return false;
  return Load7zLibrary(path);
}

void ReportProject() {
  if (!LoadArchiveLibrary()) {
    Say(u"7z.dll could not be loaded from the program's folder");
    return;
  }
  CSetupConfig config;
  const win::HMODULE self = win::GetModuleHandleW(nullptr);
  if (!config.LoadFromResource(self, win::MAKEINTRESOURCEW(kSetupConfigResource), u"SETUPCONFIG", u"vanta.zvkprj")) {
    Say(u"project description: could not be loaded (see the log)");
    return;
  }
  win::WCHAR buffer[win::MAX_PATH] = {};
  config.GetMainApp(buffer, win::MAX_PATH);
  Say(text::FormatW(u"project description: main program %s", buffer));
  config.GetVersion(buffer, win::MAX_PATH);
  Say(text::FormatW(u"project description: version %s", buffer));
  config.GetRegAppPathSubKey(buffer, win::MAX_PATH);
  Say(text::FormatW(u"project description: registry entry HKLM\\%s", buffer));
  Say(text::FormatW(u"project description: %d programs to close, %d programs to call on uninstall",
                    config.GetCloseProgramCount(), config.GetUninstProgramCount()));
  IUninstallRootDirList* roots = config.GetRootDirList();
  for (int i = 0; i < roots->GetCount(); ++i) {
    RootDirItemRecord item{};
    if (roots->GetItem(i, &item))
      Say(text::FormatW(u"installation folder item: %s%s", item.name, item.isDir ? u"\\" : u""));
  }
}

}  // namespace

int main() {
  text::CrtSetLocale(u"chs");
  SetLogPathInTempFolder();
  CCommandParser* commandLine = CSingletonT<CCommandParser>::GetInstance();
  commandLine->Parse(win::GetCommandLineW());
  Say(text::FormatW(u"Uninstall.exe started: %s", win::GetCommandLineW()));
  Say(commandLine->IsSilent() ? u"silent run" : u"interactive run");
  ReportProject();
  Say(u"The uninstall roads are not built yet: nothing was removed.");
  return 0;
}
