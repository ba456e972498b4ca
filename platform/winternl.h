#pragma once
// Native-API shapes of the functions that programs resolve from "ntdll.dll" at run time.
#include <cstdint>

#include "platform/handle.h"
#include "platform/types.h"

namespace win {

using NTSTATUS = std::int32_t;
inline constexpr NTSTATUS STATUS_SUCCESS = 0;
inline constexpr NTSTATUS STATUS_INFO_LENGTH_MISMATCH = static_cast<NTSTATUS>(0xC0000004);
inline constexpr NTSTATUS STATUS_INVALID_HANDLE = static_cast<NTSTATUS>(0xC0000008);
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000D);
inline constexpr NTSTATUS STATUS_ACCESS_DENIED = static_cast<NTSTATUS>(0xC0000022);
inline constexpr NTSTATUS STATUS_INVALID_INFO_CLASS = static_cast<NTSTATUS>(0xC0000003);
constexpr bool NT_SUCCESS(NTSTATUS status) { return status >= 0; }

inline constexpr ULONG ProcessBasicInformation = 0;

// The basic information of a process as a 32-bit program receives it: 24 bytes, every field
// 32 bits wide. The product is a 32-bit program and asks for exactly this size. A caller that
// passes 48 bytes gets the 64-bit layout instead (PROCESS_BASIC_INFORMATION64).
struct PROCESS_BASIC_INFORMATION {
  NTSTATUS ExitStatus;                         // offset 0
  std::uint32_t PebBaseAddress;                // 4
  std::uint32_t AffinityMask;                  // 8
  LONG BasePriority;                           // 12
  std::uint32_t UniqueProcessId;               // 16
  std::uint32_t InheritedFromUniqueProcessId;  // 20: the id of the process that started it
};
static_assert(sizeof(PROCESS_BASIC_INFORMATION) == 24);

struct PROCESS_BASIC_INFORMATION64 {
  NTSTATUS ExitStatus;
  std::uint32_t reserved0;
  std::uint64_t PebBaseAddress;
  std::uint64_t AffinityMask;
  LONG BasePriority;
  std::uint32_t reserved1;
  std::uint64_t UniqueProcessId;
  std::uint64_t InheritedFromUniqueProcessId;
};
static_assert(sizeof(PROCESS_BASIC_INFORMATION64) == 48);

// "NtQueryInformationProcess" of "ntdll.dll". The process handle needs query rights
// (GetCurrentProcess() works). Only ProcessBasicInformation is answered.
using NtQueryInformationProcessFn = NTSTATUS (*)(HANDLE process, ULONG infoClass, void* info, ULONG infoLength,
                                                 ULONG* returnLength);

}  // namespace win
