#pragma once
// Helpers the Task Scheduler's COM objects share: properties as BSTR and VARIANT_BOOL.
#include <string>

#include "platform/com.h"

namespace win::backend::tasks {

inline HRESULT GetString(const std::u16string& value, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}
// Read up to the zero, so that a plain wide string passed as a BSTR works as it does on Windows.
inline HRESULT PutString(std::u16string& field, BSTR value) {
  field = value != nullptr ? std::u16string(value) : std::u16string();
  return S_OK;
}
inline HRESULT GetFlag(bool value, VARIANT_BOOL* out) {
  if (out == nullptr) return E_POINTER;
  *out = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
inline HRESULT PutFlag(bool& field, VARIANT_BOOL value) {
  field = value != VARIANT_FALSE;
  return S_OK;
}

}  // namespace win::backend::tasks

#define ORVY_STRING_PROPERTY(Name, field)                                     \
  HRESULT get_##Name(BSTR* v) override { return tasks::GetString(field, v); } \
  HRESULT put_##Name(BSTR v) override { return tasks::PutString(field, v); }
#define ORVY_FLAG_PROPERTY(Name, field)                                             \
  HRESULT get_##Name(VARIANT_BOOL* v) override { return tasks::GetFlag(field, v); } \
  HRESULT put_##Name(VARIANT_BOOL v) override { return tasks::PutFlag(field, v); }
#define ORVY_VALUE_PROPERTY(Name, Type, field) \
  HRESULT get_##Name(Type* v) override {       \
    if (v == nullptr) return E_POINTER;        \
    *v = field;                                \
    return S_OK;                               \
  }                                            \
  HRESULT put_##Name(Type v) override {        \
    field = v;                                 \
    return S_OK;                               \
  }
