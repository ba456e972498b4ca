#include "config/sevenzip_dll/host_archive.h"

#include <algorithm>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "config/archive/com_object.h"
#include "config/sevenzip_dll/header_check.h"
#include "config/sevenzip_dll/memory_budget.h"
#include "config/sevenzip_dll/wide_text.h"

namespace sevenzip {
namespace {

using win::E_FAIL;
using win::E_INVALIDARG;
using win::E_NOINTERFACE;
using win::E_OUTOFMEMORY;
using win::S_FALSE;
using win::S_OK;

using Engine = std::shared_ptr<const HostEngine>;

// The engine answers with its strings; the caller gets the interface's. Item paths also get
// Windows separators, as the engine on this system hands them out with '/'.
HRESULT ConvertString(const HostEngine& engine, PROPVARIANT* value, bool isPath) {
  if (value->vt != VT_BSTR) return S_OK;
  BSTR converted = engine.TakeString(reinterpret_cast<EngineBSTR>(value->bstrVal));
  value->bstrVal = nullptr;
  if (!converted) {
    value->vt = VT_EMPTY;
    return E_OUTOFMEMORY;
  }
  if (isPath) {
    for (char16_t* c = converted; *c; ++c) {
      if (*c == u'/') *c = u'\\';
    }
  }
  value->bstrVal = converted;
  return S_OK;
}

HRESULT ConvertName(const HostEngine& engine, HRESULT hr, BSTR* name) {
  if (!name || !*name) return hr;
  *name = engine.TakeString(reinterpret_cast<EngineBSTR>(*name));
  return *name || hr != S_OK ? hr : E_OUTOFMEMORY;
}

// Forwards a caller's callback. The engine sees only what crosses unchanged, and the caller's
// password, which it gets in its own string.
template <typename Interface>
class CallbackBridge : public ComObject<Interface>, public ICryptoGetTextPassword {
 public:
  CallbackBridge(Engine engine, Interface* caller) : engine_(std::move(engine)), caller_(caller) {
    caller_->AddRef();
    void* password = nullptr;
    if (caller->QueryInterface(IID_ICryptoGetTextPassword, &password) == S_OK) {
      password_.reset(static_cast<ICryptoGetTextPassword*>(password));
    }
  }

  HRESULT CryptoGetTextPassword(BSTR* password) override {
    if (!password) return win::E_POINTER;
    *password = nullptr;
    if (!password_) return win::E_ABORT;
    BSTR given = nullptr;
    const HRESULT hr = password_->CryptoGetTextPassword(&given);
    const std::wstring wide = Utf16ToWide(std::u16string_view(given ? given : u"", SysStringLen(given)));
    SysFreeString(given);
    if (hr != S_OK) return hr;
    EngineBSTR copy = engine_->AllocString(wide);
    if (!copy) return E_OUTOFMEMORY;
    *password = reinterpret_cast<BSTR>(copy);
    return S_OK;
  }
  UInt32 AddRef() override { return ComObject<Interface>::AddRef(); }
  UInt32 Release() override { return ComObject<Interface>::Release(); }
  HRESULT QueryInterface(const GUID& iid, void** out) override {
    return ComObject<Interface>::QueryInterface(iid, out);
  }

 protected:
  ~CallbackBridge() override { caller_->Release(); }
  void* QueryOther(const GUID& iid) override {
    if (iid == IID_ICryptoGetTextPassword && password_) return static_cast<ICryptoGetTextPassword*>(this);
    return nullptr;
  }

  Engine engine_;
  Interface* caller_;
  ComPtr<ICryptoGetTextPassword> password_;
};

class OpenCallbackBridge final : public CallbackBridge<IArchiveOpenCallback> {
 public:
  using CallbackBridge::CallbackBridge;
  HRESULT SetTotal(const UInt64* files, const UInt64* bytes) override { return caller_->SetTotal(files, bytes); }
  HRESULT SetCompleted(const UInt64* files, const UInt64* bytes) override {
    return caller_->SetCompleted(files, bytes);
  }

 private:
  const GUID& PrimaryId() const override { return IID_IArchiveOpenCallback; }
};

class ExtractCallbackBridge final : public CallbackBridge<IArchiveExtractCallback> {
 public:
  using CallbackBridge::CallbackBridge;
  HRESULT SetTotal(UInt64 total) override { return caller_->SetTotal(total); }
  HRESULT SetCompleted(const UInt64* done) override { return caller_->SetCompleted(done); }
  HRESULT GetStream(UInt32 index, ISequentialOutStream** out, Int32 mode) override {
    return caller_->GetStream(index, out, mode);
  }
  HRESULT PrepareOperation(Int32 mode) override { return caller_->PrepareOperation(mode); }
  HRESULT SetOperationResult(Int32 result) override { return caller_->SetOperationResult(result); }

 private:
  const GUID& PrimaryId() const override { return IID_IArchiveExtractCallback; }
  void* QueryOther(const GUID& iid) override {
    if (iid == IID_IProgress) return static_cast<IProgress*>(this);
    return CallbackBridge::QueryOther(iid);
  }
};

class HostArchive final : public ComObject<IInArchive> {
 public:
  HostArchive(Engine engine, IInArchive* inner) : engine_(std::move(engine)), inner_(inner) {}

  HRESULT Open(IInStream* stream, const UInt64* maxCheckStartPosition, IArchiveOpenCallback* callback) override {
    if (!stream) return E_INVALIDARG;
    ComPtr<OpenCallbackBridge> bridge;
    if (callback) {
      bridge.reset(new (std::nothrow) OpenCallbackBridge(engine_, callback));
      if (!bridge) return E_OUTOFMEMORY;
    }
    if (!HeaderFitsFile(stream)) return S_FALSE;
    UInt64 position = 0;
    if (stream->Seek(0, STREAM_SEEK_SET, &position) != S_OK) return E_FAIL;
    const HRESULT hr = inner_->Open(stream, maxCheckStartPosition, bridge.get());
    if (hr == S_OK && !FoldersFitBudget()) {
      inner_->Close();
      return S_FALSE;
    }
    return hr;
  }
  HRESULT Close() override { return inner_->Close(); }
  HRESULT GetNumberOfItems(UInt32* count) override { return inner_->GetNumberOfItems(count); }
  HRESULT GetProperty(UInt32 index, PROPID propId, PROPVARIANT* value) override {
    if (!value) return win::E_POINTER;
    PropVariantInit(value);
    // The engine trusts the index.
    if (index >= ItemCount()) return E_INVALIDARG;
    const HRESULT hr = inner_->GetProperty(index, propId, value);
    if (hr != S_OK) {
      ClearEngineValue(value);
      return hr;
    }
    return ConvertString(*engine_, value, propId == kpidPath);
  }
  HRESULT Extract(const UInt32* indices, UInt32 numItems, Int32 testMode, IArchiveExtractCallback* callback) override {
    if (!callback) return E_INVALIDARG;
    ComPtr<ExtractCallbackBridge> bridge(new (std::nothrow) ExtractCallbackBridge(engine_, callback));
    if (!bridge) return E_OUTOFMEMORY;
    if (!indices && numItems == kAllItems) return inner_->Extract(nullptr, kAllItems, testMode, bridge.get());
    if (!indices && numItems != 0) return E_INVALIDARG;
    // The engine walks the list once in ascending order and trusts every index.
    std::vector<UInt32> wanted(indices, indices + numItems);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (!wanted.empty() && wanted.back() >= ItemCount()) return E_INVALIDARG;
    return inner_->Extract(wanted.data(), static_cast<UInt32>(wanted.size()), testMode, bridge.get());
  }
  HRESULT GetArchiveProperty(PROPID propId, PROPVARIANT* value) override {
    if (!value) return win::E_POINTER;
    PropVariantInit(value);
    const HRESULT hr = inner_->GetArchiveProperty(propId, value);
    if (hr != S_OK) {
      ClearEngineValue(value);
      return hr;
    }
    return ConvertString(*engine_, value, false);
  }
  HRESULT GetNumberOfProperties(UInt32* count) override { return inner_->GetNumberOfProperties(count); }
  HRESULT GetPropertyInfo(UInt32 index, BSTR* name, PROPID* propId, VARTYPE* varType) override {
    if (name) *name = nullptr;
    return ConvertName(*engine_, inner_->GetPropertyInfo(index, name, propId, varType), name);
  }
  HRESULT GetNumberOfArchiveProperties(UInt32* count) override { return inner_->GetNumberOfArchiveProperties(count); }
  HRESULT GetArchivePropertyInfo(UInt32 index, BSTR* name, PROPID* propId, VARTYPE* varType) override {
    if (name) *name = nullptr;
    return ConvertName(*engine_, inner_->GetArchivePropertyInfo(index, name, propId, varType), name);
  }

 private:
  ~HostArchive() override {
    inner_->Close();
    inner_->Release();
  }
  const GUID& PrimaryId() const override { return IID_IInArchive; }
  // The engine sizes each folder's decoders by what the header declares; a folder whose coders
  // want more than its output and packed bytes justify is refused before anything is decoded.
  bool FoldersFitBudget() {
    struct Folder {
      UInt64 output = 0;
      UInt64 packed = 0;
      std::u16string methods;
    };
    std::map<UInt32, Folder> folders;
    const UInt32 count = ItemCount();
    for (UInt32 i = 0; i < count; ++i) {
      PROPVARIANT value;
      if (GetProperty(i, kpidBlock, &value) != S_OK || value.vt != VT_UI4) continue;
      Folder& folder = folders[value.ulVal];
      if (GetProperty(i, kpidSize, &value) == S_OK && value.vt == VT_UI8) folder.output += value.uhVal;
      if (GetProperty(i, kpidPackSize, &value) == S_OK && value.vt == VT_UI8) folder.packed += value.uhVal;
      if (folder.methods.empty() && GetProperty(i, kpidMethod, &value) == S_OK && value.vt == VT_BSTR) {
        folder.methods.assign(value.bstrVal, SysStringLen(value.bstrVal));
      }
      PropVariantClear(&value);
    }
    for (const auto& [index, folder] : folders) {
      if (!MethodsFitBudget(folder.methods, folder.output, folder.packed)) return false;
    }
    return true;
  }
  UInt32 ItemCount() const {
    UInt32 count = 0;
    return inner_->GetNumberOfItems(&count) == S_OK ? count : 0;
  }
  void ClearEngineValue(PROPVARIANT* value) const {
    if (value->vt == VT_BSTR) engine_->FreeString(reinterpret_cast<EngineBSTR>(value->bstrVal));
    PropVariantInit(value);
  }

  Engine engine_;  // outlives inner_: members are destroyed after the destructor's body
  IInArchive* inner_;
};

}  // namespace

IInArchive* NewHostArchive(std::shared_ptr<const HostEngine> engine) {
  if (!engine) return nullptr;
  void* object = nullptr;
  if (engine->CreateObject(&CLSID_Format7z, &IID_IInArchive, &object) != S_OK || !object) return nullptr;
  auto* inner = static_cast<IInArchive*>(object);
  auto* archive = new (std::nothrow) HostArchive(std::move(engine), inner);
  if (!archive) inner->Release();
  return archive;
}

}  // namespace sevenzip
