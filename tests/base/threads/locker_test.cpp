#include "base/threads/locker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class CountingLocker : public _BaseModule::ILocker {
 public:
  win::BOOL Lock() override {
    ++locks;
    return TRUE;
  }
  win::BOOL Unlock() override {
    ++unlocks;
    return TRUE;
  }
  int locks = 0;
  int unlocks = 0;
};

TEST(LockerTest, AutoLockerPairsLockWithUnlock) {
  CountingLocker locker;
  {
    _BaseModule::CAutoLocker hold(&locker);
    EXPECT_EQ(locker.locks, 1);
    EXPECT_EQ(locker.unlocks, 0);
  }
  EXPECT_EQ(locker.unlocks, 1);
  { _BaseModule::CAutoLocker none(nullptr); }  // a null locker is allowed and ignored
}

TEST(LockerTest, CriticalSectionIsReentrantAndExcludesOtherThreads) {
  _BaseModule::CCriticalSection section;
  EXPECT_EQ(section.Lock(), TRUE);
  EXPECT_EQ(section.Lock(), TRUE);  // the owner may enter again
  EXPECT_EQ(section.Unlock(), TRUE);
  EXPECT_EQ(section.Unlock(), TRUE);

  // A read-modify-write that is only correct under mutual exclusion.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        _BaseModule::CAutoLocker hold(&section);
        _BaseModule::CAutoLocker again(&section);
        const long seen = counter;
        counter = seen + 1;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 4 * 20000);
}

}  // namespace
