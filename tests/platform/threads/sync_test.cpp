// Events, mutexes, critical sections and the waits that join them, across threads.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/linux/sync/wait.h"
#include "platform/sync.h"
#include "tests/support/temp_machine.h"

namespace {

using namespace win;

struct Handle {
  HANDLE h;
  explicit Handle(HANDLE v) : h(v) {}
  ~Handle() {
    if (h) CloseHandle(h);
  }
  operator HANDLE() const { return h; }
};

TEST(Events, ResetModesDecideHowManyWaitsASignalSatisfies) {
  struct Case {
    BOOL manual;
    BOOL initial;
    DWORD first, second;
  };
  const Case cases[] = {
      {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},
      {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},
      {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "manual=" << c.manual << " initial=" << c.initial);
    Handle e(CreateEventW(nullptr, c.manual, c.initial, nullptr));
    ASSERT_NE(e.h, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), c.first);
    EXPECT_EQ(WaitForSingleObject(e, 0), c.second);
    ASSERT_TRUE(SetEvent(e));
    ASSERT_TRUE(SetEvent(e));  // setting twice still counts once
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), c.manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    ASSERT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  }
}

TEST(Events, AutoResetSignalReleasesExactlyOneWaiter) {
  Handle e(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  Handle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      HANDLE both[] = {stop, e};
      while (WaitForMultipleObjects(2, both, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) ++woken;
    });
  for (int round = 1; round <= 5; ++round) {
    SetEvent(e);
    while (woken.load() < round) std::this_thread::yield();
    Sleep(20);  // a second waiter must not slip through on the same signal
    EXPECT_EQ(woken.load(), round);
  }
  SetEvent(stop);
  for (auto& t : waiters) t.join();
}

TEST(Waits, WaitAnyReportsTheLowestSignalledIndex) {
  Handle a(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Handle b(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  Handle c(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  HANDLE all[] = {a, b, c};
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
  SetEvent(a);
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0);
}

TEST(Waits, WaitAllTakesNothingUntilEverythingIsSignalled) {
  Handle autoEvent(CreateEventW(nullptr, FALSE, TRUE, nullptr));
  Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  Handle gate(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE all[] = {autoEvent, mutex, gate};
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 30), WAIT_TIMEOUT);
  // The failed attempt gave back what it had taken: another thread can take both.
  std::thread other([&] {
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    SetEvent(autoEvent);
    ReleaseMutex(mutex);
  });
  other.join();

  std::thread opener([&] {
    Sleep(30);
    SetEvent(gate);
  });
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 5000), WAIT_OBJECT_0);
  opener.join();
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);  // consumed by the wait
  EXPECT_TRUE(ReleaseMutex(mutex));                            // owned through the wait
}

TEST(Waits, BadArgumentsFailWithTheWindowsErrors) {
  Handle e(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE bogus = reinterpret_cast<HANDLE>(0x7ffc);
  HANDLE twice[] = {e, e};
  HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
  for (auto& h : many) h = e;
  struct Case {
    const char* what;
    DWORD result;
    DWORD error;
  };
  const Case cases[] = {
      {"unknown handle", WaitForSingleObject(bogus, 0), ERROR_INVALID_HANDLE},
      {"no handles", WaitForMultipleObjects(0, twice, FALSE, 0), ERROR_INVALID_PARAMETER},
      {"too many", WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, 0), ERROR_INVALID_PARAMETER},
      {"duplicate in wait-all", WaitForMultipleObjects(2, twice, TRUE, 0), ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result, WAIT_FAILED);
  }
  // Errors are per call; check each right after its call.
  EXPECT_EQ(WaitForSingleObject(bogus, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Wait-any accepts the same handle twice.
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Waits, TimeoutIsHonouredAndNotCutShort) {
  Handle e(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(e, 60), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
}

TEST(Waits, ExtraDescriptorEndsTheWaitAfterTheObjects) {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  ASSERT_GE(fd, 0);
  Handle e(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE list[] = {e};
  EXPECT_EQ(backend::WaitForObjectsEx(list, false, 0, fd), WAIT_TIMEOUT);
  EXPECT_EQ(backend::WaitForObjectsEx({}, false, 0, fd), WAIT_TIMEOUT);

  std::thread poster([&] {
    Sleep(20);
    const std::uint64_t one = 1;
    ASSERT_EQ(write(fd, &one, sizeof one), 8);
  });
  EXPECT_EQ(backend::WaitForObjectsEx(list, false, INFINITE, fd), WAIT_OBJECT_0 + 1);
  poster.join();
  EXPECT_EQ(backend::WaitForObjectsEx({}, false, INFINITE, fd), WAIT_OBJECT_0);  // not consumed
  SetEvent(e);
  EXPECT_EQ(backend::WaitForObjectsEx(list, false, 0, fd), WAIT_OBJECT_0);  // objects come first
  close(fd);
}

TEST(Mutexes, OwnershipIsPerThreadAndCounted) {
  Handle m(CreateMutexW(nullptr, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // re-entrant: count 2
  std::thread other([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
  });
  other.join();
  EXPECT_TRUE(ReleaseMutex(m));
  std::thread stillHeld([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT); });
  stillHeld.join();
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));

  std::thread waiter([&] {
    EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_OBJECT_0);
    ReleaseMutex(m);
  });
  waiter.join();
}

TEST(Mutexes, ThreadEndingWhileOwningAbandonsIt) {
  Handle m(CreateMutexW(nullptr, FALSE, nullptr));
  Handle started(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::thread owner([&] {
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    SetEvent(started);
  });
  WaitForSingleObject(started, INFINITE);
  owner.join();
  Handle gate(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  HANDLE list[] = {gate, m};
  EXPECT_EQ(WaitForMultipleObjects(2, list, TRUE, 1000), WAIT_ABANDONED_0 + 1);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // abandonment is reported once
  ReleaseMutex(m);
}

DWORD ReturnParameter(void* p) {
  Sleep(10);
  return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(p));
}
unsigned ReturnSeven(void*) { return 7; }

TEST(Threads, HandlesSignalAtExitAndKeepTheExitCode) {
  DWORD id = 0;
  Handle t(CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<void*>(42), 0, &id));
  ASSERT_NE(t.h, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_EQ(GetThreadId(t), id);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);  // stays signalled
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);

  unsigned crtId = 0;
  Handle crt(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ReturnSeven, nullptr, 0, &crtId)));
  ASSERT_NE(crt.h, nullptr);
  EXPECT_EQ(WaitForSingleObject(crt, 5000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(crt, &code));
  EXPECT_EQ(code, 7u);
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
  Handle t(CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<void*>(5), CREATE_SUSPENDED, nullptr));
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 5u);
}

TEST(CriticalSections, ReentrantAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  std::thread probe([&] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); });
  probe.join();
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);

  long counter = 0;  // guarded only by the critical section; ThreadSanitizer checks the claim
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([&] {
      for (int n = 0; n < 1000; ++n) {
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
      }
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(counter, 4000);
  DeleteCriticalSection(&cs);
}

TEST(Interlocked, CompareExchangeReturnsTheInitialValue) {
  volatile LONG v = 5;
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4), 5);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 5), 5);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedExchange(&v, 1), 9);
  EXPECT_EQ(InterlockedIncrement(&v), 2);
  EXPECT_EQ(InterlockedDecrement(&v), 1);
}

// Named objects in one process: the machine-wide namespace.
TEST(NamedObjects, CreateOpensExistingAndTheNameDiesWithTheLastHandle) {
  testing_support::TempMachine machine;
  Handle first(CreateEventW(nullptr, TRUE, FALSE, u"Orvy.Test.Event"));
  ASSERT_NE(first.h, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  Handle second(CreateEventW(nullptr, FALSE, TRUE, u"Orvy.Test.Event"));  // modes of the first win
  ASSERT_NE(second.h, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  Handle opened(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"Orvy.Test.Event"));
  ASSERT_NE(opened.h, nullptr);
  SetEvent(opened);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);  // manual reset: still set

  EXPECT_EQ(OpenEventW(EVENT_MODIFY_STATE, FALSE, u"orvy.test.event"), nullptr);  // case matters
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"Orvy.Test.Event"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  CloseHandle(first.h), first.h = nullptr;
  CloseHandle(second.h), second.h = nullptr;
  CloseHandle(opened.h), opened.h = nullptr;
  EXPECT_EQ(OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Orvy.Test.Event"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  Handle fresh(CreateEventW(nullptr, TRUE, FALSE, u"Orvy.Test.Event"));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);  // no state left over
}

TEST(NamedObjects, NamedMutexOwnershipAndNameLifetime) {
  testing_support::TempMachine machine;
  const char16_t* name = u"Orvy\x58F0Mutex";  // names are Unicode
  Handle held(CreateMutexW(nullptr, TRUE, name));
  ASSERT_NE(held.h, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  std::thread other([&] {
    Handle again(CreateMutexW(nullptr, TRUE, name));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_TIMEOUT);  // the initial ownership was not granted
  });
  other.join();
  EXPECT_TRUE(ReleaseMutex(held));
  CloseHandle(held.h), held.h = nullptr;
  Handle next(CreateMutexW(nullptr, TRUE, name));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(ReleaseMutex(next));
}

TEST(NamedObjects, SignalFromAnotherThreadWakesANamedWait) {
  testing_support::TempMachine machine;
  Handle e(CreateEventW(nullptr, FALSE, FALSE, u"Local\\Orvy.Wake"));
  std::thread setter([] {
    Sleep(20);
    Handle opened(OpenEventW(EVENT_MODIFY_STATE, FALSE, u"Orvy.Wake"));  // "Local\" is the default
    EXPECT_NE(opened.h, nullptr);
    SetEvent(opened);
  });
  EXPECT_EQ(WaitForSingleObject(e, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  setter.join();
}

TEST(Clock, SystemTimeIsUtcNow) {
  SYSTEMTIME st{};
  GetSystemTime(&st);
  const auto now = std::chrono::system_clock::now();
  const auto days = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day ymd(days);
  EXPECT_EQ(st.wYear, static_cast<int>(ymd.year()));
  EXPECT_EQ(st.wMonth, static_cast<unsigned>(ymd.month()));
  EXPECT_EQ(st.wDay, static_cast<unsigned>(ymd.day()));
  EXPECT_EQ(st.wDayOfWeek, std::chrono::weekday(days).c_encoding());
  const ULONGLONG a = GetTickCount64();
  Sleep(15);
  EXPECT_GE(GetTickCount64() - a, 15u);
}

}  // namespace

namespace {

TEST(NamedObjects, BadNamesAndWrongHandlesAreRefused) {
  testing_support::TempMachine machine;
  const std::u16string tooLong(MAX_PATH + 1, u'x');
  Handle m(CreateMutexW(nullptr, FALSE, nullptr));
  // Each call runs right before its error is read.
  auto check = [](const char* what, bool ok, DWORD error) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(ok);
    EXPECT_EQ(GetLastError(), error);
  };
  check("name too long", CreateEventW(nullptr, TRUE, FALSE, tooLong.c_str()) != nullptr, ERROR_FILENAME_EXCED_RANGE);
  check("open without a name", OpenEventW(EVENT_ALL_ACCESS, FALSE, nullptr) != nullptr, ERROR_INVALID_PARAMETER);
  check("open a missing mutex", OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Orvy.None") != nullptr, ERROR_FILE_NOT_FOUND);
  check("set a mutex", SetEvent(m) != FALSE, ERROR_INVALID_HANDLE);
  check("release an event", ReleaseMutex(reinterpret_cast<HANDLE>(0x7ff4)) != FALSE, ERROR_INVALID_HANDLE);
  // An empty name makes an unnamed object, as on Windows.
  Handle unnamed(CreateEventW(nullptr, TRUE, TRUE, u""));
  EXPECT_NE(unnamed.h, nullptr);
  EXPECT_EQ(WaitForSingleObject(unnamed, 0), WAIT_OBJECT_0);
}

}  // namespace
