#include "base/threads/singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/thread.h"

namespace {

std::atomic<int> g_constructions{0};

class SlowService : public CSingletonT<SlowService> {
 public:
  SlowService() {
    ++g_constructions;
    win::Sleep(50);  // keep the other callers arriving while this one builds
  }
  int value = 42;
};

class OtherService : public CSingletonT<OtherService> {};

class EarlyService : public CSingletonT<EarlyService> {};
// Asked for while the test program's statics are still being initialised.
EarlyService* const g_early = EarlyService::GetInstance();

TEST(SingletonTest, FirstCallsFromManyThreadsBuildOneObject) {
  std::atomic<bool> go{false};
  std::vector<SlowService*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = SlowService::GetInstance();
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  ASSERT_NE(seen[0], nullptr);
  for (SlowService* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(g_constructions, 1);
  EXPECT_EQ(SlowService::GetInstance()->value, 42);
}

TEST(SingletonTest, WorksDuringStaticInitialisation) {
  ASSERT_NE(g_early, nullptr);
  EXPECT_EQ(EarlyService::GetInstance(), g_early);
}

TEST(SingletonTest, EachTypeHasItsOwnInstance) {
  OtherService* a = OtherService::GetInstance();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(OtherService::GetInstance(), a);
  EXPECT_NE(static_cast<void*>(a), static_cast<void*>(SlowService::GetInstance()));
}

}  // namespace
