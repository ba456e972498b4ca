#pragma once
// System libraries that the machine provides without a file of their own ("ntdll.dll",
// "kernel32.dll"): LoadLibrary of such a name gives a module whose GetProcAddress finds these.
#include <span>
#include <string_view>

namespace win::backend {

struct BuiltinExport {
  const char* name;
  void* address;
};

// Exports of a built-in library by its lower-case file name, empty when the name is not built in.
std::span<const BuiltinExport> BuiltinExports(std::u16string_view lowerCaseDllName);

// The pieces that contribute exports (each defined in its own file).
std::span<const BuiltinExport> OsInfoNtdllExports();     // version queries
std::span<const BuiltinExport> OsInfoKernel32Exports();  // bitness and WOW64 queries
std::span<const BuiltinExport> ProcessNtdllExports();    // process information queries

}  // namespace win::backend
