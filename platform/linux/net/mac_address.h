#pragma once
// Hardware addresses as machine.json writes them ("00-1A-2B-3C-4D-5E"; ":" is taken as well).
#include <array>
#include <optional>
#include <string_view>

#include "platform/types.h"

namespace win::backend {

std::optional<std::array<BYTE, 6>> ParseMacAddress(std::string_view text);

}  // namespace win::backend
