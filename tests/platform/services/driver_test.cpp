// Kernel drivers: a run state without a process, and the device a running driver exposes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/device.h"
#include "platform/files.h"
#include "tests/platform/services/service_fixture.h"

namespace services_test {
namespace {

constexpr DWORD kSentinel = 0xdeadbeef;

HANDLE OpenDevice(const char16_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Sends the release request with `key` as input; the last error when it fails, else 0.
DWORD SendRelease(HANDLE device, std::string key) {
  DWORD returned = kSentinel;
  SetLastError(kSentinel);
  if (!DeviceIoControl(device, kReleaseIoctl, key.data(), static_cast<DWORD>(key.size()), nullptr, 0, &returned,
                       nullptr))
    return GetLastError();
  EXPECT_EQ(returned, 0u);
  return 0;
}

TEST_F(ServiceTest, DriverAcceptsTheStopOnlyAfterTheReleaseThroughItsDevice) {
  ScHandle driver(CreateDriver(u"dozdrv", ReleaseDriver("DozDev")));
  ASSERT_TRUE(driver) << GetLastError();
  SetLastError(kSentinel);
  EXPECT_EQ(OpenDevice(u"\\\\.\\DozDev"), INVALID_HANDLE_VALUE);  // not loaded yet
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(StartServiceW(driver.get(), 0, nullptr)) << GetLastError();
  SERVICE_STATUS status;
  std::memset(&status, 0xEF, sizeof status);
  ASSERT_TRUE(QueryServiceStatus(driver.get(), &status));
  EXPECT_EQ(status.dwServiceType, SERVICE_KERNEL_DRIVER);
  EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
  EXPECT_EQ(status.dwControlsAccepted, 0u);

  // Before the release the stop is refused and the driver stays.
  SetLastError(kSentinel);
  EXPECT_FALSE(ControlService(driver.get(), SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
  EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);

  HANDLE device = OpenDevice(u"\\\\.\\dozdev");  // device names ignore case
  ASSERT_NE(device, INVALID_HANDLE_VALUE) << GetLastError();
  struct Case {
    const char* what;
    DWORD code;
    std::string input;
    DWORD error;
  };
  const Case refused[] = {
      {"wrong key", kReleaseIoctl, "orvyrelease!", ERROR_ACCESS_DENIED},
      {"no input", kReleaseIoctl, "", ERROR_ACCESS_DENIED},
      {"other control code", kReleaseIoctl + 4, "orvyrelease", ERROR_INVALID_FUNCTION},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    DWORD returned = kSentinel;
    std::string input = c.input;
    SetLastError(kSentinel);
    EXPECT_FALSE(DeviceIoControl(device, c.code, input.data(), static_cast<DWORD>(input.size()), nullptr, 0, &returned,
                                 nullptr));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(returned, kSentinel);
  }
  EXPECT_FALSE(ControlService(driver.get(), SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);

  EXPECT_EQ(SendRelease(device, "orvyrelease"), 0u);
  ASSERT_TRUE(QueryServiceStatus(driver.get(), &status));
  EXPECT_EQ(status.dwControlsAccepted, SERVICE_ACCEPT_STOP);
  ASSERT_TRUE(ControlService(driver.get(), SERVICE_CONTROL_STOP, &status)) << GetLastError();
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);

  // The device went with the driver.
  EXPECT_EQ(SendRelease(device, "orvyrelease"), ERROR_DEVICE_NOT_CONNECTED);
  CloseHandle(device);
  EXPECT_EQ(OpenDevice(u"\\\\.\\DozDev"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // A new load needs a new release.
  ASSERT_TRUE(StartServiceW(driver.get(), 0, nullptr)) << GetLastError();
  EXPECT_FALSE(ControlService(driver.get(), SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
}

TEST_F(ServiceTest, DeletedDriverThatCannotStopWaitsForTheRestart) {
  ScHandle driver(CreateDriver(u"sticky", R"({"standInDriver": 1, "device": "Sticky", "unload": "never"})"));
  ASSERT_TRUE(driver);
  ASSERT_TRUE(StartServiceW(driver.get(), 0, nullptr)) << GetLastError();
  SERVICE_STATUS status{};
  EXPECT_FALSE(ControlService(driver.get(), SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
  ASSERT_TRUE(DeleteService(driver.get()));
  driver.reset();
  EXPECT_TRUE(KeyExists(u"sticky"));
  ScHandle again(OpenServiceW(manager_.get(), u"sticky", SERVICE_QUERY_STATUS));
  ASSERT_TRUE(again);
  EXPECT_EQ(State(again.get()), SERVICE_RUNNING);
}

TEST_F(ServiceTest, DriverWithUnloadStopsAndIsRemovedWhenDeleted) {
  ScHandle driver(CreateDriver(u"plain", R"({"standInDriver": 1})"));
  ASSERT_TRUE(driver);
  ASSERT_TRUE(StartServiceW(driver.get(), 0, nullptr)) << GetLastError();
  ASSERT_TRUE(DeleteService(driver.get()));
  SERVICE_STATUS status{};
  ASSERT_TRUE(ControlService(driver.get(), SERVICE_CONTROL_STOP, &status)) << GetLastError();
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  EXPECT_TRUE(KeyExists(u"plain"));  // its handle is still open
  driver.reset();
  EXPECT_FALSE(KeyExists(u"plain"));
}

TEST_F(ServiceTest, DriverImagesThatCannotLoadFailTheStart) {
  struct Case {
    const char* what;
    const char* content;  // null: no file
    DWORD error;
  };
  const Case cases[] = {
      {"missing image", nullptr, ERROR_FILE_NOT_FOUND},
      {"not a stand-in", "MZ\x90\x00 binary", ERROR_BAD_EXE_FORMAT},
      {"bad unload", R"({"standInDriver": 1, "unload": "sometimes"})", ERROR_BAD_EXE_FORMAT},
      {"release without key", R"({"standInDriver": 1, "device": "D", "unload": "afterRelease", "releaseIoctl": 4})",
       ERROR_BAD_EXE_FORMAT},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string name = u"drv" + text::Utf8ToUtf16(std::to_string(n++));
    ScHandle driver(CreateDriver(name, c.content ? c.content : ""));
    ASSERT_TRUE(driver);
    if (!c.content) fs::remove(machine_.Host(u"C:\\Windows\\System32\\drivers\\" + name + u".sys"));
    SetLastError(kSentinel);
    EXPECT_FALSE(StartServiceW(driver.get(), 0, nullptr));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(State(driver.get()), SERVICE_STOPPED);
  }
}

TEST_F(ServiceTest, DeviceIoControlOnOtherHandlesIsRefused) {
  const auto file = machine_.Host(u"C:\\f.txt");
  std::ofstream(file) << "x";
  HANDLE handle = CreateFileW(u"C:\\f.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  DWORD returned = kSentinel;
  SetLastError(kSentinel);
  EXPECT_FALSE(DeviceIoControl(handle, kReleaseIoctl, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FUNCTION);
  CloseHandle(handle);
  EXPECT_FALSE(DeviceIoControl(handle, kReleaseIoctl, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(returned, kSentinel);
}

}  // namespace
}  // namespace services_test
