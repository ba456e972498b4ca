#include "config/sevenzip_dll/host_engine.h"

#include <dlfcn.h>

#include <string>

#include "config/sevenzip_dll/wide_text.h"

#ifndef ORVY_SEVENZIP_ENGINE
#error "ORVY_SEVENZIP_ENGINE names the engine's shared object"
#endif

namespace sevenzip {

static_assert(sizeof(wchar_t) == 4, "the engine's strings are UTF-32 here");

std::shared_ptr<const HostEngine> HostEngine::Load() {
  std::shared_ptr<HostEngine> engine(new HostEngine());
  // Local binding: the engine's own CreateObject must not stand in for this library's.
  engine->module_ = dlopen(ORVY_SEVENZIP_ENGINE, RTLD_NOW | RTLD_LOCAL);
  if (!engine->module_) return nullptr;
  engine->create_ = reinterpret_cast<CreateObjectFunc>(dlsym(engine->module_, kCreateObjectExport));
  engine->allocLen_ =
      reinterpret_cast<EngineBSTR (*)(const wchar_t*, UInt32)>(dlsym(engine->module_, "SysAllocStringLen"));
  engine->free_ = reinterpret_cast<void (*)(EngineBSTR)>(dlsym(engine->module_, "SysFreeString"));
  engine->length_ = reinterpret_cast<UInt32 (*)(EngineBSTR)>(dlsym(engine->module_, "SysStringLen"));
  if (!engine->create_ || !engine->allocLen_ || !engine->free_ || !engine->length_) return nullptr;
  return engine;
}

HostEngine::~HostEngine() {
  if (module_) dlclose(module_);
}

HRESULT HostEngine::CreateObject(const GUID* classId, const GUID* interfaceId, void** out) const {
  return create_(classId, interfaceId, out);
}

EngineBSTR HostEngine::AllocString(std::wstring_view text) const {
  return allocLen_(text.data(), static_cast<UInt32>(text.size()));
}

void HostEngine::FreeString(EngineBSTR text) const {
  if (text) free_(text);
}

BSTR HostEngine::TakeString(EngineBSTR text) const {
  if (!text) return nullptr;
  const std::u16string utf16 = WideToUtf16(std::wstring_view(text, length_(text)));
  free_(text);
  return SysAllocStringLen(utf16.data(), static_cast<UInt32>(utf16.size()));
}

}  // namespace sevenzip
