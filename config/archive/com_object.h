#pragma once
// Reference counting for the program's own implementations of the archive library's interfaces.
#include <atomic>

#include "config/archive/sevenzip_api.h"

namespace sevenzip {

// `Primary` is the interface the object is handed out as; QueryInterface answers for it, for
// IUnknown and for the ids listed in `Extra` (each with the interface pointer to give).
template <typename Primary>
class ComObject : public Primary {
 public:
  UInt32 AddRef() override { return ++refs_; }
  UInt32 Release() override {
    const UInt32 left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (!out) return win::E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == PrimaryId()) {
      *out = static_cast<Primary*>(this);
    } else {
      *out = QueryOther(iid);
    }
    if (!*out) return win::E_NOINTERFACE;
    AddRef();
    return win::S_OK;
  }

 protected:
  virtual ~ComObject() = default;
  virtual const GUID& PrimaryId() const = 0;
  virtual void* QueryOther(const GUID&) { return nullptr; }

 private:
  std::atomic<UInt32> refs_{1};
};

// Holds one reference and releases it.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(T* p) : p_(p) {}  // adopts the caller's reference
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { reset(); }
  void reset(T* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace sevenzip
