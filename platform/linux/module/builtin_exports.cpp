#include "platform/linux/module/builtin_exports.h"

#include <vector>

namespace win::backend {
namespace {

std::vector<BuiltinExport> Join(std::initializer_list<std::span<const BuiltinExport>> parts) {
  std::vector<BuiltinExport> all;
  for (auto part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace

std::span<const BuiltinExport> BuiltinExports(std::u16string_view name) {
  static const std::vector<BuiltinExport> ntdll = Join({OsInfoNtdllExports(), ProcessNtdllExports()});
  static const std::vector<BuiltinExport> kernel32 = Join({OsInfoKernel32Exports()});
  if (name == u"ntdll.dll" || name == u"ntdll") return ntdll;
  if (name == u"kernel32.dll" || name == u"kernel32") return kernel32;
  return {};
}

}  // namespace win::backend
