#pragma once
// 7-Zip's own archive engine, the shared object Debian's p7zip-full ships. It serves the same
// CreateObject and the same interfaces as "7z.dll"; only its strings differ (wchar_t, allocated by
// its own string functions), so every string crosses through this class.
#include <memory>
#include <string_view>

#include "config/archive/sevenzip_api.h"

namespace sevenzip {

// A string allocated by the engine: wchar_t units after a 32-bit byte length.
using EngineBSTR = wchar_t*;

class HostEngine {
 public:
  // Null when the engine is missing or lacks an entry point.
  static std::shared_ptr<const HostEngine> Load();
  ~HostEngine();
  HostEngine(const HostEngine&) = delete;
  HostEngine& operator=(const HostEngine&) = delete;

  HRESULT CreateObject(const GUID* classId, const GUID* interfaceId, void** out) const;
  EngineBSTR AllocString(std::wstring_view text) const;
  void FreeString(EngineBSTR text) const;
  // A copy of an engine string as the interface's string; the engine's copy is freed.
  BSTR TakeString(EngineBSTR text) const;

 private:
  HostEngine() = default;
  void* module_ = nullptr;
  CreateObjectFunc create_ = nullptr;
  EngineBSTR (*allocLen_)(const wchar_t*, UInt32) = nullptr;
  void (*free_)(EngineBSTR) = nullptr;
  UInt32 (*length_)(EngineBSTR) = nullptr;
};

}  // namespace sevenzip
