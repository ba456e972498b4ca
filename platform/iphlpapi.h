#pragma once
// IP Helper's adapter list, answered from the machine's description.
#include <ctime>

#include "platform/types.h"

namespace win {

inline constexpr DWORD ERROR_NO_DATA = 232;  // ERROR_BUFFER_OVERFLOW is in platform/types.h

inline constexpr UINT MIB_IF_TYPE_ETHERNET = 6;
inline constexpr UINT IF_TYPE_IEEE80211 = 71;
inline constexpr int MAX_ADAPTER_NAME_LENGTH = 256;
inline constexpr int MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
inline constexpr int MAX_ADAPTER_ADDRESS_LENGTH = 8;

struct IP_ADDRESS_STRING {
  char String[16];
};
using IP_MASK_STRING = IP_ADDRESS_STRING;

struct IP_ADDR_STRING {
  IP_ADDR_STRING* Next;
  IP_ADDRESS_STRING IpAddress;
  IP_MASK_STRING IpMask;
  DWORD Context;
};

struct IP_ADAPTER_INFO {
  IP_ADAPTER_INFO* Next;
  DWORD ComboIndex;
  char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];  // the adapter's GUID, "{...}"
  char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
  UINT AddressLength;
  BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
  DWORD Index;
  UINT Type;
  UINT DhcpEnabled;
  IP_ADDR_STRING* CurrentIpAddress;
  IP_ADDR_STRING IpAddressList;
  IP_ADDR_STRING GatewayList;  // an empty text when the adapter has no gateway
  IP_ADDR_STRING DhcpServer;
  BOOL HaveWins;
  IP_ADDR_STRING PrimaryWinsServer;
  IP_ADDR_STRING SecondaryWinsServer;
  std::time_t LeaseObtained;
  std::time_t LeaseExpires;
};

// The machine's adapters as a linked list inside `adapterInfo`. A null `sizePointer` gives
// ERROR_INVALID_PARAMETER; no adapters ERROR_NO_DATA; a buffer smaller than the list (or null)
// ERROR_BUFFER_OVERFLOW with *sizePointer set to the size needed.
DWORD GetAdaptersInfo(IP_ADAPTER_INFO* adapterInfo, ULONG* sizePointer);

}  // namespace win
