#pragma once
// What every built-in COM class shares: a thread-safe reference count and a QueryInterface over
// the interfaces the class lists.
#include <atomic>

#include "platform/com.h"

namespace win::backend::com {

template <class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Hands out `iface` when riid names it; for use in a chain inside QueryInterface.
  template <class I>
  bool Offer(REFIID riid, const IID& iid, I* iface, void** object) {
    if (!(riid == iid)) return false;
    iface->AddRef();
    *object = iface;
    return true;
  }
  static HRESULT NoInterface(void** object) {
    *object = nullptr;
    return E_NOINTERFACE;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// IDispatch for the classes that derive from it: the program binds early and never calls it.
#define ORVY_COM_NO_DISPATCH                                                                   \
  HRESULT GetTypeInfoCount(UINT* count) override {                                             \
    if (count) *count = 0;                                                                     \
    return count ? S_OK : E_POINTER;                                                           \
  }                                                                                            \
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {                                 \
    if (info) *info = nullptr;                                                                 \
    return E_NOTIMPL;                                                                          \
  }                                                                                            \
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; } \
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

// Creators of the built-in classes, each in the file of its class. They return an object with
// one reference, or null when out of memory.
IUnknown* CreateShellLink();
IUnknown* CreateActiveDesktop();
IUnknown* CreateTaskService();

// Whether the calling thread may use COM: it is in an apartment, or some thread of the process
// is in the multithreaded one.
bool ThreadCanUseCom();

}  // namespace win::backend::com
