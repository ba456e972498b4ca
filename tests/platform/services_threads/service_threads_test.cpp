// The service state machine under callers on many threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/services/service_fixture.h"

namespace services_test {
namespace {

constexpr int kThreads = 8;

TEST_F(ServiceTest, ConcurrentStartsOfOneServiceLetExactlyOneThrough) {
  ScHandle driver(CreateDriver(u"racer", R"({"standInDriver": 1, "device": "Racer"})"));
  ASSERT_TRUE(driver);
  std::atomic<int> started{0}, alreadyRunning{0}, other{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      ScHandle own(OpenServiceW(manager_.get(), u"racer", SERVICE_START));
      if (StartServiceW(own.get(), 0, nullptr))
        ++started;
      else if (GetLastError() == ERROR_SERVICE_ALREADY_RUNNING)
        ++alreadyRunning;
      else
        ++other;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(started, 1);
  EXPECT_EQ(alreadyRunning, kThreads - 1);
  EXPECT_EQ(other, 0);
}

TEST_F(ServiceTest, ConcurrentStopsOfAProgramServiceStopItOnce) {
  ScHandle service(CreateOwnProcess(u"Racer", u"slowstop 200"));
  ASSERT_TRUE(service);
  ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
  ASSERT_TRUE(WaitState(service.get(), SERVICE_RUNNING));
  std::atomic<int> stopped{0}, refusedWhilePending{0}, other{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      SERVICE_STATUS status{};
      if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status))
        ++stopped;
      else if (GetLastError() == ERROR_SERVICE_CANNOT_ACCEPT_CTRL || GetLastError() == ERROR_SERVICE_NOT_ACTIVE)
        ++refusedWhilePending;
      else
        ++other;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_GE(stopped, 1);
  EXPECT_EQ(other, 0);
  ASSERT_TRUE(WaitState(service.get(), SERVICE_STOPPED));
  // The program saw the stop, and a second one only if it came before the first was answered.
  EXPECT_NE(Log().find("control 1\n"), std::string::npos);
  EXPECT_NE(Log().find("end\n"), std::string::npos);
}

TEST_F(ServiceTest, DeletedServiceGoesWithTheLastOfManyHandlesClosedOnManyThreads) {
  ScHandle service(CreateOwnProcess(u"Crowd"));
  ASSERT_TRUE(service);
  std::vector<SC_HANDLE> handles(kThreads * 4);
  for (auto& h : handles) {
    h = OpenServiceW(manager_.get(), u"Crowd", SERVICE_QUERY_STATUS);
    ASSERT_NE(h, nullptr);
  }
  ASSERT_TRUE(DeleteService(service.get()));
  // A lost update of the shared handle count shows as a key removed too early or never.
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 4; ++i) EXPECT_TRUE(CloseServiceHandle(handles[static_cast<size_t>(t * 4 + i)]));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(KeyExists(u"Crowd"));
  service.reset();
  EXPECT_FALSE(KeyExists(u"Crowd"));
}

}  // namespace
}  // namespace services_test
