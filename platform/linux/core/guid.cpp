#include "platform/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>

namespace win {
namespace {

bool FillRandom(void* out, size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  while (size > 0) {
    const ssize_t n = ::getrandom(bytes, size, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

RPC_STATUS UuidCreate(UUID* uuid) {
  constexpr RPC_STATUS kNoRandomness = 1775;  // RPC_S_UUID_NO_ADDRESS: the nearest Windows failure
  if (!uuid) return 1783;                     // RPC_X_NULL_REF_POINTER
  if (!FillRandom(uuid, sizeof *uuid)) return kNoRandomness;
  uuid->Data3 = static_cast<WORD>((uuid->Data3 & 0x0FFF) | 0x4000);    // version 4: random
  uuid->Data4[0] = static_cast<BYTE>((uuid->Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
  return RPC_S_OK;
}

HRESULT CoCreateGuid(GUID* guid) {
  if (!guid) return E_INVALIDARG;
  return UuidCreate(guid) == RPC_S_OK ? S_OK : E_FAIL;
}

int StringFromGUID2(const GUID& g, LPWSTR buffer, int bufferChars) {
  constexpr int kChars = 39;
  if (!buffer || bufferChars < kChars) return 0;
  char text[kChars + 1];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  for (int i = 0; i < kChars; ++i) buffer[i] = static_cast<WCHAR>(static_cast<unsigned char>(text[i]));
  return kChars;
}

}  // namespace win
