// machine services: every service with its state.
#include <cstdio>

#include "platform/linux/services/service_registry.h"
#include "platform/linux/services/service_state.h"
#include "platform/services.h"
#include "text/codepage.h"
#include "tools/machine/service_list.h"
#include "tools/machine/tool.h"

namespace machine_tool {
namespace {

std::string StateName(win::DWORD state) {
  switch (state) {
    case win::SERVICE_STOPPED: return "STOPPED";
    case win::SERVICE_START_PENDING: return "START_PENDING";
    case win::SERVICE_STOP_PENDING: return "STOP_PENDING";
    case win::SERVICE_RUNNING: return "RUNNING";
    case win::SERVICE_CONTINUE_PENDING: return "CONTINUE_PENDING";
    case win::SERVICE_PAUSE_PENDING: return "PAUSE_PENDING";
    case win::SERVICE_PAUSED: return "PAUSED";
    default: return "STATE_" + std::to_string(state);
  }
}

std::string TypeName(win::DWORD type) {
  switch (type & 0x3F) {
    case win::SERVICE_KERNEL_DRIVER: return "KERNEL_DRIVER";
    case win::SERVICE_FILE_SYSTEM_DRIVER: return "FILE_SYSTEM_DRIVER";
    case win::SERVICE_WIN32_OWN_PROCESS: return "OWN_PROCESS";
    default: return "SHARE_PROCESS";
  }
}

}  // namespace

std::vector<ServiceLine> ListServiceLines() {
  std::vector<ServiceLine> lines;
  for (const auto& name : win::backend::ListServices()) {
    auto config = win::backend::ReadServiceConfig(name);
    if (!config) continue;  // a key the manager does not take for a service
    auto state = win::backend::ReadServiceState(name);
    lines.push_back({text::Utf16ToUtf8(config->name), StateName(state ? state->state : win::SERVICE_STOPPED),
                     TypeName(config->type), config->start, config->deleteFlag, text::Utf16ToUtf8(config->imagePath)});
  }
  return lines;
}

int ServicesCommand(const Args& args) {
  if (!args.empty()) {
    Fail("services takes no arguments");
    return 2;
  }
  if (!HaveMachine()) return 1;
  for (const auto& s : ListServiceLines()) {
    std::printf("%s\t%s\t%s\tstart=%u%s\t%s\n", s.name.c_str(), s.state.c_str(), s.type.c_str(), s.start,
                s.markedForDeletion ? "\tmarked for deletion" : "", s.imagePath.c_str());
  }
  return 0;
}

}  // namespace machine_tool
