#pragma once
// The machine's services as the tool shows them.
#include <string>
#include <vector>

namespace machine_tool {

struct ServiceLine {
  std::string name;
  std::string state;  // STOPPED, RUNNING, ...
  std::string type;   // KERNEL_DRIVER, OWN_PROCESS, ...
  unsigned start = 0;
  bool markedForDeletion = false;
  std::string imagePath;
};

std::vector<ServiceLine> ListServiceLines();

}  // namespace machine_tool
