#pragma once
// Watches the largest single memory request of the whole process, the archive engine's included,
// so a test can tell how much a damaged archive made the library ask for.
#include <cstddef>

namespace archive_test {

// Forgets what was seen so far.
void ResetLargestAllocation();
// The largest request since the last reset, in bytes.
std::size_t LargestAllocation();

}  // namespace archive_test
