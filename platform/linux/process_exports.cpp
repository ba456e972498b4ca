#include "platform/linux/builtin_exports.h"

namespace win::backend {

std::span<const BuiltinExport> ProcessNtdllExports() { return {}; }

}  // namespace win::backend
