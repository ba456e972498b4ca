#include <cstdio>

#include "platform/linux/draw/font_substitutes.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/registry/registry_store.h"
#include "tools/machine/tool.h"

namespace machine_tool {

int CreateCommand(const Args& args) {
  std::string prefix;
  win::backend::MachineConfig config;
  for (const auto& a : args) {
    if (a == "--windows-32bit") {
      config.is64Bit = false;
    } else if (a == "--standard-user") {
      config.elevated = false;
    } else if (!a.empty() && a[0] != '-' && prefix.empty()) {
      prefix = a;
    } else {
      Fail("create: unexpected argument \"" + a + "\"");
      return 2;
    }
  }
  if (prefix.empty()) {
    Fail("create: which folder? (machine create <prefix>)");
    return 2;
  }
  std::string error;
  if (!win::backend::Machine::Create(prefix, config, error)) {
    Fail(error);
    return 1;
  }
  if (!UseMachine(prefix)) return 1;
  // The registry is made now so that the new machine is complete on disk.
  if (!win::backend::reg::Store::ForCurrentMachine(&error)) {
    Fail(error);
    return 1;
  }
  // Programs look their fonts up by the Windows family names, which only these mappings provide.
  if (!win::backend::WriteFontSubstitutes(win::backend::StandardFontSubstitutes())) {
    Fail("create: the font substitutes cannot be written");
    return 1;
  }
  std::printf("created machine %s\n", win::backend::Machine::Current()->Root().c_str());
  return 0;
}

}  // namespace machine_tool
