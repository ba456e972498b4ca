#include "platform/linux/builtin_exports.h"

namespace win::backend {

std::span<const BuiltinExport> OsInfoNtdllExports() { return {}; }
std::span<const BuiltinExport> OsInfoKernel32Exports() { return {}; }

}  // namespace win::backend
