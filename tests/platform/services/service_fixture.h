#pragma once
// A machine carrying the test service program and a driver stand-in, with helpers to make and
// read services.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry.h"
#include "platform/services.h"
#include "platform/thread.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace services_test {

namespace fs = std::filesystem;
using namespace win;

inline const std::u16string kServiceExe = u"C:\\Program Files\\Orvy\\orvysvc.exe";
inline const std::u16string kServicesKey = u"SYSTEM\\CurrentControlSet\\Services\\";
// The release request the stand-in below expects.
inline constexpr DWORD kReleaseIoctl = 0x222004;
inline const std::string kReleaseKey = "6f72767972656c65617365";  // "orvyrelease"

// Closes a service handle at the end of a scope.
class ScHandle {
 public:
  explicit ScHandle(SC_HANDLE h = nullptr) : h_(h) {}
  ~ScHandle() { reset(); }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  SC_HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void reset(SC_HANDLE h = nullptr) {
    if (h_) CloseServiceHandle(h_);
    h_ = h;
  }

 private:
  SC_HANDLE h_;
};

class ServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(machine_.Host(u"C:\\Program Files\\Orvy"));
    fs::create_directories(machine_.Host(u"C:\\Windows\\System32\\drivers"));
    fs::copy_file(fs::path(ORVY_BIN_DIR) / "orvy_service", machine_.Host(kServiceExe));
    manager_.reset(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    ASSERT_TRUE(manager_) << GetLastError();
  }

  std::string LogPath() const { return (machine_.Root() / "service.log").string(); }
  std::string Log() const {
    std::ifstream in(LogPath());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // An own-process service running the test program with `arguments`.
  SC_HANDLE CreateOwnProcess(const std::u16string& name, const std::u16string& arguments = u"",
                             DWORD start = SERVICE_DEMAND_START) {
    const std::u16string line = u"\"" + kServiceExe + u"\" log \"" + text::Utf8ToUtf16(LogPath()) + u"\" " + arguments;
    return CreateServiceW(manager_.get(), name.c_str(), nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, start,
                          SERVICE_ERROR_NORMAL, line.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // A kernel driver whose image is a stand-in with the given JSON.
  SC_HANDLE CreateDriver(const std::u16string& name, const std::string& standIn) {
    const std::u16string image = u"System32\\drivers\\" + name + u".sys";
    std::ofstream(machine_.Host(u"C:\\Windows\\" + image)) << standIn;
    return CreateServiceW(manager_.get(), name.c_str(), nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                          SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr, nullptr, nullptr,
                          nullptr);
  }

  static std::string ReleaseDriver(const std::string& device) {
    return R"({"standInDriver": 1, "device": ")" + device + R"(", "unload": "afterRelease", "releaseIoctl": )" +
           std::to_string(kReleaseIoctl) + R"(, "releaseKey": ")" + kReleaseKey + R"("})";
  }

  static bool KeyExists(const std::u16string& name) {
    HKEY key = nullptr;
    const std::u16string path = kServicesKey + name;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
      return false;
    RegCloseKey(key);
    return true;
  }

  static DWORD State(SC_HANDLE service) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) return 0;
    return status.dwCurrentState;
  }

  // Waits until the service reaches `state`.
  static bool WaitState(SC_HANDLE service, DWORD state, DWORD timeoutMs = 10000) {
    for (DWORD waited = 0; waited < timeoutMs; waited += 10) {
      if (State(service) == state) return true;
      Sleep(10);
    }
    return false;
  }

  testing_support::TempMachine machine_;
  ScHandle manager_;
};

}  // namespace services_test
