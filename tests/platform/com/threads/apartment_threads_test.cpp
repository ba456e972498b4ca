#include <gtest/gtest.h>

#include <thread>

#include "platform/com.h"
#include "platform/shell_link.h"
#include "tests/support/temp_machine.h"

namespace {
using namespace win;

HRESULT CreateLink() {
  IShellLinkW* link = nullptr;
  const HRESULT hr = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                      reinterpret_cast<void**>(&link));
  if (link) link->Release();
  return hr;
}

TEST(ApartmentThreads, EachThreadChoosesItsOwnApartment) {
  testing_support::TempMachine machine;
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  HRESULT other = E_FAIL;
  std::thread([&] {
    other = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CoUninitialize();
  }).join();
  EXPECT_EQ(other, S_OK);  // not S_FALSE nor RPC_E_CHANGED_MODE: the apartment is per thread
  CoUninitialize();
}

TEST(ApartmentThreads, AThreadWithoutInitUsesTheMultithreadedApartmentOnlyWhileItExists) {
  testing_support::TempMachine machine;
  HRESULT beforeAny = S_OK;
  std::thread([&] { beforeAny = CreateLink(); }).join();
  EXPECT_EQ(beforeAny, CO_E_NOTINITIALIZED);

  // A single-threaded apartment elsewhere does not help a thread that never initialised.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  HRESULT withSta = S_OK;
  std::thread([&] { withSta = CreateLink(); }).join();
  EXPECT_EQ(withSta, CO_E_NOTINITIALIZED);
  CoUninitialize();

  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  HRESULT withMta = E_FAIL;
  std::thread([&] { withMta = CreateLink(); }).join();
  EXPECT_EQ(withMta, S_OK);
  CoUninitialize();

  HRESULT after = S_OK;
  std::thread([&] { after = CreateLink(); }).join();
  EXPECT_EQ(after, CO_E_NOTINITIALIZED);
}

}  // namespace
