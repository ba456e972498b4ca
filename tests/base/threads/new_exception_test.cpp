#include "base/threads/new_exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedMalloc = true;  // their allocators abort on impossible sizes
#else
constexpr bool kSanitizedMalloc = false;
#endif

TEST(NewExceptionTest, ImpossibleAllocationThrowsInsteadOfReturningNull) {
  void* small = AllocateOrThrow(0);
  EXPECT_NE(small, nullptr);
  std::free(small);
  if (kSanitizedMalloc) GTEST_SKIP() << "the sanitizer's allocator reports the failure itself";
  EXPECT_THROW(AllocateOrThrow(SIZE_MAX - 4096), CNewException);
}

}  // namespace
