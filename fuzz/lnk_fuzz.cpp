// Any bytes as a .lnk file: the reader must refuse or answer, never crash, and what it reads must
// survive being written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/linux/shell/lnk_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  auto link = win::backend::ParseLink(std::span<const std::uint8_t>(data, size), error);
  if (!link) return 0;
  auto again = win::backend::ParseLink(win::backend::WriteLink(*link), error);
  if (!again || again->arguments != link->arguments.substr(0, 0xFFFF) || again->iconIndex != link->iconIndex)
    std::abort();
  return 0;
}
