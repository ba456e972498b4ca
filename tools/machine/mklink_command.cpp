// machine mklink: a symbolic link inside the machine, as Windows' mklink makes one.
#include <cstdio>

#include "platform/error.h"
#include "platform/files.h"
#include "text/codepage.h"
#include "tools/machine/tool.h"

namespace machine_tool {

int MklinkCommand(const Args& args) {
  const bool folder = !args.empty() && (args[0] == "/d" || args[0] == "/D" || args[0] == "/j" || args[0] == "/J");
  const size_t first = folder ? 1 : 0;
  if (args.size() != first + 2) {
    Fail("mklink [/d | /j] <link> <target>");
    return 2;
  }
  if (!HaveMachine()) return 1;
  const std::u16string link = text::Utf8ToUtf16(args[first]);
  const std::u16string target = text::Utf8ToUtf16(args[first + 1]);
  if (!win::CreateSymbolicLinkW(link.c_str(), target.c_str(), folder ? win::SYMBOLIC_LINK_FLAG_DIRECTORY : 0)) {
    Fail("mklink: " + args[first] + " (error " + std::to_string(win::GetLastError()) + ")");
    return 1;
  }
  std::printf("%s link created for %s <<===>> %s\n", folder ? "folder" : "file", args[first].c_str(),
              args[first + 1].c_str());
  return 0;
}

}  // namespace machine_tool
