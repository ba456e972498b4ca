// Entry point of Uninstall.exe on the Linux machine backend.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/threads/new_exception.h"

// Allocation never returns null in this program: it throws CNewException, which the thread
// bodies catch and which ends the process anywhere else. Only this program replaces the
// global operators; the libraries and their tests keep the standard ones.
void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

int main(int argc, char** argv) {
  std::printf("Uninstall.exe: the uninstall roads are not built yet; nothing was changed.\n");
  return 0;
}
