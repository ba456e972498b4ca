#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/process.h"
#include "platform/registry.h"
#include "platform/sync.h"
#include "tests/platform/services/service_fixture.h"
#include "tests/support/self_child.h"

namespace services_test {
namespace {

constexpr DWORD kSentinel = 0xdeadbeef;

bool ProgramRuns(const std::u16string& image) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry))
    if (std::u16string(entry.szExeFile) == image) found = true;
  CloseHandle(snapshot);
  return found;
}

TEST_F(ServiceTest, OwnProcessServiceRunsAsAMachineProgramAndStopsThroughItsHandler) {
  ScHandle service(CreateOwnProcess(u"OrvyTestSvc"));
  ASSERT_TRUE(service) << GetLastError();
  EXPECT_EQ(State(service.get()), SERVICE_STOPPED);
  EXPECT_FALSE(ProgramRuns(u"orvysvc.exe"));

  ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
  ASSERT_TRUE(WaitState(service.get(), SERVICE_RUNNING));
  EXPECT_TRUE(ProgramRuns(u"orvysvc.exe"));
  SERVICE_STATUS status;
  std::memset(&status, 0xEF, sizeof status);
  ASSERT_TRUE(QueryServiceStatus(service.get(), &status));
  EXPECT_EQ(status.dwServiceType, SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(status.dwControlsAccepted, SERVICE_ACCEPT_STOP);
  EXPECT_EQ(status.dwWin32ExitCode, 0u);

  SetLastError(kSentinel);
  EXPECT_FALSE(StartServiceW(service.get(), 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);

  std::memset(&status, 0xEF, sizeof status);
  ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) << GetLastError();
  EXPECT_TRUE(status.dwCurrentState == SERVICE_STOP_PENDING || status.dwCurrentState == SERVICE_STOPPED)
      << status.dwCurrentState;
  ASSERT_TRUE(WaitState(service.get(), SERVICE_STOPPED));
  for (int i = 0; i < 500 && ProgramRuns(u"orvysvc.exe"); ++i) Sleep(10);
  EXPECT_FALSE(ProgramRuns(u"orvysvc.exe"));
  EXPECT_EQ(Log(), "main\ncontrol 1\nend\n");

  // Stopped, it can be started again.
  ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
  ASSERT_TRUE(WaitState(service.get(), SERVICE_RUNNING));
  ASSERT_TRUE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
  EXPECT_TRUE(WaitState(service.get(), SERVICE_STOPPED));
}

TEST_F(ServiceTest, ControlsOnAStoppedOrRefusingServiceFailWithTheLatestStatus) {
  ScHandle service(CreateOwnProcess(u"Stubborn", u"refuse"));
  ASSERT_TRUE(service);
  SERVICE_STATUS status;
  std::memset(&status, 0xEF, sizeof status);
  SetLastError(kSentinel);
  EXPECT_FALSE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);

  ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
  ASSERT_TRUE(WaitState(service.get(), SERVICE_RUNNING));
  std::memset(&status, 0xEF, sizeof status);
  EXPECT_FALSE(ControlService(service.get(), SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
  EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
  EXPECT_EQ(status.dwControlsAccepted, 0u);
  // Interrogation needs no accept flag and reaches the program.
  EXPECT_TRUE(ControlService(service.get(), SERVICE_CONTROL_INTERROGATE, &status)) << GetLastError();
  EXPECT_FALSE(ControlService(service.get(), 7, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // A service whose program dies is seen stopped, with the exit code Windows gives a crash.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD pid = 0;
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry))
    if (std::u16string(entry.szExeFile) == u"orvysvc.exe") pid = entry.th32ProcessID;
  CloseHandle(snapshot);
  ASSERT_NE(pid, 0u);
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
  ASSERT_TRUE(TerminateProcess(process, 9));
  WaitForSingleObject(process, 10000);
  CloseHandle(process);
  ASSERT_TRUE(WaitState(service.get(), SERVICE_STOPPED));
  ASSERT_TRUE(QueryServiceStatus(service.get(), &status));
  EXPECT_EQ(status.dwWin32ExitCode, ERROR_PROCESS_ABORTED);
  // The stop never reached the program: the manager refused it for the missing accept flag.
  EXPECT_EQ(Log(), "main\ncontrol 4\n");
}

TEST_F(ServiceTest, StartFailuresLeaveTheServiceStopped) {
  struct Case {
    const char* what;
    std::u16string imagePath;
    DWORD start;
    DWORD error;
  };
  const Case cases[] = {
      {"missing program", u"C:\\Program Files\\Orvy\\gone.exe", SERVICE_DEMAND_START, ERROR_FILE_NOT_FOUND},
      {"program that never connects", u"\"" + kServiceExe + u"\" noconnect", SERVICE_DEMAND_START,
       ERROR_SERVICE_REQUEST_TIMEOUT},
      {"disabled", u"\"" + kServiceExe + u"\"", SERVICE_DISABLED, ERROR_SERVICE_DISABLED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string name = u"Svc" + text::Utf8ToUtf16(std::to_string(c.error));
    ScHandle service(CreateServiceW(manager_.get(), name.c_str(), nullptr, SERVICE_ALL_ACCESS,
                                    SERVICE_WIN32_OWN_PROCESS, c.start, SERVICE_ERROR_NORMAL, c.imagePath.c_str(),
                                    nullptr, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(service) << GetLastError();
    SetLastError(kSentinel);
    EXPECT_FALSE(StartServiceW(service.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(State(service.get()), SERVICE_STOPPED);
  }
}

TEST_F(ServiceTest, ProgramNotStartedByTheManagerCannotConnect) {
  SERVICE_TABLE_ENTRYW table[] = {{nullptr, [](DWORD, LPWSTR*) {}}, {nullptr, nullptr}};
  SetLastError(kSentinel);
  EXPECT_FALSE(StartServiceCtrlDispatcherW(table));
  EXPECT_EQ(GetLastError(), ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
}

TEST_F(ServiceTest, CreateAndOpenRefuseWhatWindowsRefuses) {
  ScHandle first(CreateServiceW(manager_.get(), u"Alpha", u"Alpha Display", SERVICE_ALL_ACCESS,
                                SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"C:\\x.exe",
                                nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(first) << GetLastError();
  struct Case {
    const char* what;
    const char16_t* name;
    const char16_t* display;
    DWORD type;
    DWORD start;
    DWORD error;
  };
  const Case cases[] = {
      {"same name in other case", u"ALPHA", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
       ERROR_SERVICE_EXISTS},
      {"display name of another", u"Beta", u"alpha display", SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
       ERROR_DUPLICATE_SERVICE_NAME},
      {"display name is another's name", u"Beta", u"Alpha", SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
       ERROR_DUPLICATE_SERVICE_NAME},
      {"name with a backslash", u"a\\b", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, ERROR_INVALID_NAME},
      {"empty name", u"", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, ERROR_INVALID_NAME},
      {"unknown type", u"Beta", nullptr, 0x40, SERVICE_DEMAND_START, ERROR_INVALID_PARAMETER},
      {"boot start for a program", u"Beta", nullptr, SERVICE_WIN32_OWN_PROCESS, SERVICE_BOOT_START,
       ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(kSentinel);
    EXPECT_EQ(CreateServiceW(manager_.get(), c.name, c.display, SERVICE_ALL_ACCESS, c.type, c.start,
                             SERVICE_ERROR_NORMAL, u"C:\\x.exe", nullptr, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_FALSE(KeyExists(u"Beta"));

  SetLastError(kSentinel);
  EXPECT_EQ(OpenServiceW(manager_.get(), u"Gamma", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_EQ(OpenServiceW(reinterpret_cast<SC_HANDLE>(first.get()), u"Alpha", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  ScHandle queryOnly(OpenServiceW(manager_.get(), u"alpha", SERVICE_QUERY_STATUS));
  ASSERT_TRUE(queryOnly);
  EXPECT_FALSE(StartServiceW(queryOnly.get(), 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(DeleteService(queryOnly.get()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  int notAHandle = 0;
  EXPECT_FALSE(CloseServiceHandle(reinterpret_cast<SC_HANDLE>(&notAHandle)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

  // What the key holds.
  DWORD type = 0, size = sizeof type;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, (kServicesKey + u"Alpha").c_str(), u"Type", 0x18 /*RRF_RT_REG_DWORD*/,
                         nullptr, &type, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, SERVICE_WIN32_OWN_PROCESS);
}

TEST_F(ServiceTest, AKeyWithoutAValidTypeIsNoService) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kServicesKey + u"Broken").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t text[] = u"16";
  RegSetValueExW(key, u"Type", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  RegCloseKey(key);
  SetLastError(kSentinel);
  EXPECT_EQ(OpenServiceW(manager_.get(), u"Broken", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
}

TEST_F(ServiceTest, DeleteWaitsForTheStopAndTheLastHandle) {
  ScHandle service(CreateOwnProcess(u"Doomed"));
  ASSERT_TRUE(service);
  ASSERT_TRUE(StartServiceW(service.get(), 0, nullptr)) << GetLastError();
  ASSERT_TRUE(WaitState(service.get(), SERVICE_RUNNING));
  ScHandle second(OpenServiceW(manager_.get(), u"Doomed", SERVICE_ALL_ACCESS));
  ASSERT_TRUE(second);

  ASSERT_TRUE(DeleteService(service.get())) << GetLastError();
  DWORD flag = 0, size = sizeof flag;
  EXPECT_EQ(
      RegGetValueW(HKEY_LOCAL_MACHINE, (kServicesKey + u"Doomed").c_str(), u"DeleteFlag", 0x18, nullptr, &flag, &size),
      ERROR_SUCCESS);
  EXPECT_EQ(flag, 1u);
  SetLastError(kSentinel);
  EXPECT_FALSE(DeleteService(second.get()));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
  EXPECT_EQ(CreateOwnProcess(u"doomed"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);

  service.reset();  // still running, one handle open
  EXPECT_TRUE(KeyExists(u"Doomed"));
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(second.get(), SERVICE_CONTROL_STOP, &status)) << GetLastError();
  ASSERT_TRUE(WaitState(second.get(), SERVICE_STOPPED));
  EXPECT_TRUE(KeyExists(u"Doomed"));  // stopped, but a handle is open
  EXPECT_FALSE(StartServiceW(second.get(), 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
  second.reset();
  EXPECT_FALSE(KeyExists(u"Doomed"));
}

// Holds a handle to the service "Shared" until the event "CloseShared" is signalled.
TEST(ServiceChild, DISABLED_HoldsAHandle) {
  if (!testing_support::InTestChild()) GTEST_SKIP();
  ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  ASSERT_TRUE(manager);
  ScHandle service(OpenServiceW(manager.get(), u"Shared", SERVICE_QUERY_STATUS));
  ASSERT_TRUE(service);
  HANDLE opened = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"SharedOpened");
  HANDLE close = CreateEventW(nullptr, TRUE, FALSE, u"CloseShared");
  ASSERT_TRUE(opened && close);
  SetEvent(opened);
  ASSERT_EQ(WaitForSingleObject(close, 20000), WAIT_OBJECT_0);
}

TEST_F(ServiceTest, AHandleInAnotherProcessKeepsADeletedServiceUntilClosed) {
  ScHandle service(CreateOwnProcess(u"Shared"));
  ASSERT_TRUE(service);
  HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, u"SharedOpened");
  HANDLE close = CreateEventW(nullptr, TRUE, FALSE, u"CloseShared");
  testing_support::TestChild child("ServiceChild.DISABLED_HoldsAHandle", {{"ORVY_MACHINE", machine_.Root().string()}});
  ASSERT_EQ(WaitForSingleObject(opened, 20000), WAIT_OBJECT_0);
  ASSERT_TRUE(DeleteService(service.get()));
  service.reset();
  EXPECT_TRUE(KeyExists(u"Shared"));
  SetEvent(close);
  EXPECT_EQ(child.Wait(), 0) << child.Stderr();
  // The child's handle closed with its end: the manager removes the service when next asked.
  SetLastError(kSentinel);
  EXPECT_EQ(OpenServiceW(manager_.get(), u"Shared", SERVICE_QUERY_STATUS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
  EXPECT_FALSE(KeyExists(u"Shared"));
  CloseHandle(opened);
  CloseHandle(close);
}

class UnelevatedServiceTest : public testing::Test {
 protected:
  static win::backend::MachineConfig Config() {
    win::backend::MachineConfig config;
    config.elevated = false;
    return config;
  }
  testing_support::TempMachine machine_{Config()};
};

TEST_F(UnelevatedServiceTest, OnlyQueriesAreGranted) {
  SetLastError(kSentinel);
  EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  ASSERT_TRUE(manager) << GetLastError();
  EXPECT_EQ(
      CreateServiceW(manager.get(), u"X", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                     SERVICE_ERROR_NORMAL, u"C:\\x.exe", nullptr, nullptr, nullptr, nullptr, nullptr),
      nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
}  // namespace services_test
