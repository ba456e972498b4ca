// Damaged archives whose header figures would make a decoder ask for gigabytes: the library must
// refuse them without asking, and still read honest archives.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/config/archive/allocation_watch.h"
#include "tests/config/archive/memory_streams.h"

namespace {

using namespace sevenzip;
using archive_test::CollectingCallback;
using archive_test::MemoryInStream;

template <typename T>
struct Ref {
  T* p;
  explicit Ref(T* q) : p(q) {}
  ~Ref() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  T* get() const { return p; }
};

// The engine's own buffers stay below this; the damaged figures below ask for 1.5 GiB and more.
constexpr size_t kLimit = 64u << 20;

struct Outcome {
  bool opened = false;
  bool extracted = false;
  size_t largest = 0;
};

Outcome OpenAndExtract(const std::string& fixture) {
  Outcome outcome;
  Ref<IInArchive> reader(archive_test::CreateReader());
  if (!reader.get()) return outcome;
  Ref<MemoryInStream> stream(new MemoryInStream(archive_test::ReadFixture(fixture)));
  archive_test::ResetLargestAllocation();
  outcome.opened = reader->Open(stream.get(), nullptr, nullptr) == win::S_OK;
  if (outcome.opened) {
    Ref<CollectingCallback> callback(new CollectingCallback());
    outcome.extracted =
        reader->Extract(nullptr, kAllItems, 0, callback.get()) == win::S_OK &&
        std::all_of(callback->results.begin(), callback->results.end(), [](Int32 r) { return r == kOperationOk; });
  }
  outcome.largest = archive_test::LargestAllocation();
  return outcome;
}

TEST(SevenZipMemory, DamagedSizesAreRefusedWithoutAskingForThem) {
  // A folder count of 33 million in a 110-byte header; an LZMA, LZMA2 or PPMd coder declaring a
  // dictionary or model of 1.5 to 4 GiB for 18 bytes; the same for the coder of a packed header;
  // a zeroed start header, which sends the engine looking for a header of its own choosing.
  for (const char* fixture : {"sevenzip-oom-303b.7z", "lzma-dict-bomb.7z", "lzma2-dict-bomb.7z", "ppmd-mem-bomb.7z",
                              "header-dict-bomb.7z", "zeroed-start-header.7z"}) {
    const Outcome outcome = OpenAndExtract(fixture);
    EXPECT_FALSE(outcome.extracted) << fixture;
    EXPECT_LT(outcome.largest, kLimit) << fixture;
  }
}

TEST(SevenZipMemory, HonestArchivesStillGetTheirDictionary) {
  // tree.7z was written with an 8 MiB LZMA dictionary for 170 KB, as writers other than 7-Zip do;
  // seeing that request also shows the watch reaches the engine's allocations.
  const Outcome outcome = OpenAndExtract("tree.7z");
  EXPECT_TRUE(outcome.extracted);
  EXPECT_GE(outcome.largest, size_t{8} << 20);
  EXPECT_LT(outcome.largest, kLimit);
}

}  // namespace
