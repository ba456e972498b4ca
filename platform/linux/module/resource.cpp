#include "platform/resource.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/error.h"
#include "platform/linux/module/modules.h"
#include "platform/linux/module/resource_file.h"

namespace win {
namespace {

// Every resource handed out, with the file that owns its bytes.
std::mutex g_issuedLock;
std::map<const void*, std::shared_ptr<const backend::ResourceFile>>& Issued() {
  static auto* issued = new std::map<const void*, std::shared_ptr<const backend::ResourceFile>>;
  return *issued;
}

std::optional<backend::resfmt::ResId> IdOf(LPCWSTR text) {
  const auto value = reinterpret_cast<std::uintptr_t>(text);
  if ((value >> 16) == 0) return backend::resfmt::ResId::Number(static_cast<WORD>(value));
  std::u16string_view s(text);
  if (!s.empty() && s[0] == u'#') {
    std::uint32_t n = 0;
    for (char16_t c : s.substr(1)) {
      if (c < u'0' || c > u'9' || n > 0xFFFF) return std::nullopt;
      n = n * 10 + (c - u'0');
    }
    if (s.size() == 1 || n > 0xFFFF) return std::nullopt;
    return backend::resfmt::ResId::Number(static_cast<WORD>(n));
  }
  return backend::resfmt::ResId::Name(s);
}

const backend::ResourceFile::Entry* Lookup(HRSRC resource) {
  std::lock_guard guard(g_issuedLock);
  auto it = Issued().find(resource);
  return it == Issued().end() ? nullptr : static_cast<const backend::ResourceFile::Entry*>(it->first);
}

}  // namespace

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  const auto typeId = IdOf(type);
  const auto nameId = IdOf(name);
  if (!typeId) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (!nameId) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const auto host = backend::ModuleHostPath(module);
  if (!host) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  DWORD error = ERROR_SUCCESS;
  auto file = backend::ResourceFile::Load(*host, error);
  if (!file) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  const auto* entry = file->Find(*typeId, *nameId, language, error);
  if (!entry) {
    SetLastError(error);
    return nullptr;
  }
  std::lock_guard guard(g_issuedLock);
  Issued().emplace(entry, std::move(file));
  return reinterpret_cast<HRSRC>(const_cast<backend::ResourceFile::Entry*>(entry));
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) { return FindResourceExW(module, type, name, 0); }

DWORD SizeofResource(HMODULE, HRSRC resource) {
  const auto* entry = Lookup(resource);
  if (!entry) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(entry->data.size());
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) {
  static const std::uint8_t kEmpty = 0;
  const auto* entry = Lookup(resource);
  if (!entry) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const void* data = entry->data.empty() ? &kEmpty : entry->data.data();
  return const_cast<void*>(data);
}

void* LockResource(HGLOBAL data) { return data; }

BOOL FreeResource(HGLOBAL) { return FALSE; }

}  // namespace win
