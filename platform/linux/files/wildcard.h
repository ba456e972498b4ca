#pragma once
// File-name patterns as FindFirstFileW matches them, without regard to case.
#include <string_view>

namespace win::backend {

bool MatchesFilePattern(std::u16string_view name, std::u16string_view pattern);
bool HasWildcards(std::u16string_view text);

}  // namespace win::backend
