// Prints, for each "type/name" argument, what FindResourceW finds in this program itself:
// "<size> <bytes as text>" or "error <code>". Numbers are passed as "#n".
#include <cstdio>
#include <string>

#include "platform/error.h"
#include "platform/module.h"
#include "platform/resource.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t slash = arg.find('/');
    const std::u16string type(arg.begin(), arg.begin() + static_cast<long>(slash));
    const std::u16string name(arg.begin() + static_cast<long>(slash) + 1, arg.end());
    win::HMODULE self = i % 2 ? nullptr : win::GetModuleHandleW(nullptr);  // both ways name the program
    win::HRSRC found = win::FindResourceW(self, name.c_str(), type.c_str());
    if (!found) {
      std::printf("error %u\n", win::GetLastError());
      continue;
    }
    const win::DWORD size = win::SizeofResource(self, found);
    const char* bytes = static_cast<const char*>(win::LockResource(win::LoadResource(self, found)));
    std::printf("%u %.*s\n", size, static_cast<int>(size), bytes);
  }
  return 0;
}
