// Apartments per thread, process-wide security, and object creation over the built-in classes.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <string>

#include "platform/linux/com/com_object.h"
#include "platform/linux/machine/machine.h"
#include "platform/shell_link.h"
#include "platform/task_scheduler.h"
#include "platform/wallpaper.h"
#include "text/codepage.h"
#include "text/crt.h"

namespace win {
namespace {

enum class Apartment { kNone, kSingle, kMulti };

struct ThreadApartment {
  Apartment kind = Apartment::kNone;
  unsigned inits = 0;
};
thread_local ThreadApartment t_apartment;

// Threads in the multithreaded apartment, and threads in any apartment; security is process-wide
// and forgotten when the last apartment goes, as Windows does when COM unloads.
std::mutex g_lock;
unsigned g_multiThreads = 0;
unsigned g_apartments = 0;
bool g_securitySet = false;

struct BuiltinClass {
  const CLSID* clsid;
  IUnknown* (*create)();
};
const BuiltinClass kClasses[] = {
    {&CLSID_ShellLink, backend::com::CreateShellLink},
    {&CLSID_ActiveDesktop, backend::com::CreateActiveDesktop},
    {&CLSID_TaskScheduler, backend::com::CreateTaskService},
};

bool ClassAbsent(REFCLSID clsid) {
  const auto* machine = backend::Machine::Current();
  if (machine == nullptr) return false;
  if (clsid == CLSID_ActiveDesktop && !machine->Config().activeDesktop) return true;
  WCHAR text[40];
  StringFromGUID2(clsid, text, 40);
  const std::u16string_view mine(text);
  return std::any_of(machine->Config().absentClasses.begin(), machine->Config().absentClasses.end(),
                     [&](const std::string& absent) { return text::EqualsNoCase(text::Utf8ToUtf16(absent), mine); });
}

}  // namespace

namespace backend::com {
bool ThreadCanUseCom() {
  if (t_apartment.kind != Apartment::kNone) return true;
  std::lock_guard lock(g_lock);
  return g_multiThreads > 0;
}
}  // namespace backend::com

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(void* reserved, DWORD coInit) {
  const DWORD known = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;
  if (reserved != nullptr || (coInit & ~known) != 0) return E_INVALIDARG;
  const Apartment wanted = (coInit & COINIT_APARTMENTTHREADED) ? Apartment::kSingle : Apartment::kMulti;
  ThreadApartment& mine = t_apartment;
  if (mine.kind != Apartment::kNone) {
    if (mine.kind != wanted) return RPC_E_CHANGED_MODE;
    ++mine.inits;
    return S_FALSE;
  }
  mine.kind = wanted;
  mine.inits = 1;
  std::lock_guard lock(g_lock);
  ++g_apartments;
  if (wanted == Apartment::kMulti) ++g_multiThreads;
  return S_OK;
}

void CoUninitialize() {
  ThreadApartment& mine = t_apartment;
  if (mine.kind == Apartment::kNone) return;
  if (--mine.inits > 0) return;
  std::lock_guard lock(g_lock);
  if (mine.kind == Apartment::kMulti) --g_multiThreads;
  if (--g_apartments == 0) g_securitySet = false;
  mine.kind = Apartment::kNone;
}

HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR, LONG, SOLE_AUTHENTICATION_SERVICE*, void*, DWORD, DWORD, void*,
                             DWORD, void*) {
  if (!backend::com::ThreadCanUseCom()) return CO_E_NOTINITIALIZED;
  std::lock_guard lock(g_lock);
  if (g_securitySet) return RPC_E_TOO_LATE;
  g_securitySet = true;
  return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsContext, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!backend::com::ThreadCanUseCom()) return CO_E_NOTINITIALIZED;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  const auto found =
      std::find_if(std::begin(kClasses), std::end(kClasses), [&](const BuiltinClass& c) { return *c.clsid == clsid; });
  // Every built-in class is an in-process server.
  if (found == std::end(kClasses) || (clsContext & CLSCTX_INPROC_SERVER) == 0 || ClassAbsent(clsid))
    return REGDB_E_CLASSNOTREG;
  IUnknown* instance = found->create();
  if (instance == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = instance->QueryInterface(riid, object);
  instance->Release();
  return hr;
}

void* CoTaskMemAlloc(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }
void CoTaskMemFree(void* block) { std::free(block); }

}  // namespace win
