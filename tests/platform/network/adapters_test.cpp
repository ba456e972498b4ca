#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/error.h"
#include "platform/iphlpapi.h"
#include "platform/wininet.h"
#include "tests/support/temp_machine.h"

namespace {

using namespace win;
using testing_support::TempMachine;

backend::MachineConfig TwoAdapters() {
  backend::MachineConfig config;
  config.adapters = {
      {"Wired", "00-11-22-33-44-55", 6, "192.168.1.20", "", "{AAAAAAAA-0000-0000-0000-000000000001}"},
      {"Wireless", "66:77:88:99:AA:BB", 71, "10.0.0.5", "10.0.0.1", "{AAAAAAAA-0000-0000-0000-000000000002}"}};
  return config;
}

TEST(Adapters, TooSmallABufferAsksForTheWholeList) {
  TempMachine machine(TwoAdapters());
  ULONG size = 648;
  std::vector<BYTE> small(size, 0xCC);
  EXPECT_EQ(GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(small.data()), &size), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, 2 * sizeof(IP_ADAPTER_INFO));
  EXPECT_EQ(small[0], 0xCC) << "nothing written into a buffer that is too small";
  ULONG none = 0;
  EXPECT_EQ(GetAdaptersInfo(nullptr, &none), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(none, size);
  EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(Adapters, ListCarriesNamesAddressesTypesAndGateways) {
  TempMachine machine(TwoAdapters());
  ULONG size = 2 * sizeof(IP_ADAPTER_INFO) + 16;
  std::vector<BYTE> buffer(size, 0xCC);
  auto* list = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  ASSERT_EQ(GetAdaptersInfo(list, &size), ERROR_SUCCESS);
  EXPECT_EQ(buffer[buffer.size() - 1], 0xCC) << "guard bytes after the list";
  const IP_ADAPTER_INFO* first = list;
  const IP_ADAPTER_INFO* second = first->Next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Next, nullptr);
  EXPECT_STREQ(first->AdapterName, "{AAAAAAAA-0000-0000-0000-000000000001}");
  EXPECT_STREQ(first->Description, "Wired");
  EXPECT_EQ(first->Type, MIB_IF_TYPE_ETHERNET);
  EXPECT_EQ(second->Type, IF_TYPE_IEEE80211);
  ASSERT_EQ(first->AddressLength, 6u);
  const BYTE wired[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  const BYTE wireless[6] = {0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB};
  EXPECT_EQ(std::memcmp(first->Address, wired, 6), 0);
  EXPECT_EQ(std::memcmp(second->Address, wireless, 6), 0);
  EXPECT_STREQ(first->IpAddressList.IpAddress.String, "192.168.1.20");
  EXPECT_STREQ(first->GatewayList.IpAddress.String, "");
  EXPECT_STREQ(second->GatewayList.IpAddress.String, "10.0.0.1");
}

TEST(Adapters, NoAdaptersIsNoData) {
  backend::MachineConfig config;
  config.adapters.clear();
  TempMachine machine(config);
  ULONG size = 0;
  EXPECT_EQ(GetAdaptersInfo(nullptr, &size), ERROR_NO_DATA);
}

TEST(Connectivity, FollowsTheMachine) {
  for (const bool connected : {true, false}) {
    backend::MachineConfig config;
    config.connected = connected;
    TempMachine machine(config);
    DWORD flags = 0xdeadbeef;
    EXPECT_EQ(InternetGetConnectedState(&flags, 0), connected ? TRUE : FALSE);
    EXPECT_EQ((flags & (INTERNET_CONNECTION_MODEM | INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_PROXY)) != 0,
              connected);
    EXPECT_EQ(InternetGetConnectedState(nullptr, 0), connected ? TRUE : FALSE);
  }
}

}  // namespace
