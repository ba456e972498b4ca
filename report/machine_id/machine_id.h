#pragma once
// The two identifiers of the machine every report carries, each kept in the registry of the
// local machine and reused while it is valid.
//   mid:  32 lower-case hexadecimal digits, the MD5 of a hardware text.
//   mid2: 40 hexadecimal digits of body, 2 of flags, 2 of a CRC-8/MAXIM check.
#include <cstdint>
#include <string>

#include "platform/types.h"

// Writes mid (truncated to capacity - 1); false for a null buffer or zero capacity.
bool GetMid(char16_t* buffer, win::DWORD capacity);
bool GetMidA(char* buffer, win::DWORD capacity);
// E_INVALIDARG for a null buffer or a capacity under 50; E_FAIL when no identifier could be made.
win::HRESULT GetMid2(char16_t* buffer, win::DWORD capacity);

namespace machine_id {

inline constexpr std::uint8_t kFlagNetwork = 0x01;
inline constexpr std::uint8_t kFlagDisk = 0x02;
inline constexpr std::uint8_t kFlagProcessor = 0x08;
inline constexpr std::uint8_t kFlagRandom = 0x10;
inline constexpr std::uint8_t kFlagHardware = 0x20;

// CRC-8/MAXIM: reflected polynomial 0x8C, initial 0, no final XOR.
std::uint8_t Crc8Maxim(std::string_view bytes);

struct HardwareIds {
  std::string network, disk, processor;
};
// body + "%02x" flags + "%02x" check, and whether the body came from hardware.
std::string ComputeMid2(const HardwareIds& ids, bool elevated, bool& fromHardware);
// For tests: forget the identifier computed by this process.
void ResetMid2ForTesting();

}  // namespace machine_id
