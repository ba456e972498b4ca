#include "platform/linux/core/kernel_object.h"

#include <unordered_map>

#include "platform/error.h"

namespace win {
namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

struct HandleTable {
  std::mutex lock;
  std::unordered_map<std::uintptr_t, std::shared_ptr<backend::KernelObject>> objects;
  std::uintptr_t next = 4;
};

HandleTable& Table() {
  static auto* table = new HandleTable;  // outlives every static destructor that may close handles
  return *table;
}

}  // namespace

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

namespace backend {

void SetLastErrorInvalidHandle() { SetLastError(ERROR_INVALID_HANDLE); }

HANDLE InsertObject(std::shared_ptr<KernelObject> object) {
  auto& table = Table();
  std::lock_guard guard(table.lock);
  // Handle values are multiples of 4, as on Windows; skip values that are still open.
  while (table.objects.count(table.next) || table.next == static_cast<std::uintptr_t>(-1)) table.next += 4;
  const std::uintptr_t value = table.next;
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupObject(HANDLE handle) {
  auto& table = Table();
  std::lock_guard guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == table.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second;
}

}  // namespace backend

BOOL CloseHandle(HANDLE handle) {
  // The current-process pseudo-handle (-1) is not in the table; closing it is a no-op.
  if (handle == INVALID_HANDLE_VALUE) return TRUE;
  std::shared_ptr<backend::KernelObject> doomed;  // destroyed outside the table lock
  {
    auto& table = Table();
    std::lock_guard guard(table.lock);
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    doomed = std::move(it->second);
    table.objects.erase(it);
  }
  return TRUE;
}

BOOL DuplicateHandle(HANDLE source, HANDLE* target) {
  if (!target) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto object = backend::LookupObject(source);
  if (!object) return FALSE;
  *target = backend::InsertObject(std::move(object));
  return TRUE;
}

}  // namespace win
