#include "base/threads/new_exception.h"

#include <cstdlib>

void* AllocateOrThrow(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw CNewException();
  return block;
}
