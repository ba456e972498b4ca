#pragma once
// In-memory streams and an extract callback that collects every item's bytes, to drive the
// archive library without touching files.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "config/archive/sevenzip_api.h"

namespace archive_test {

std::vector<std::uint8_t> ReadFixture(const std::string& name);
std::filesystem::path FixtureDir();

template <typename Interface>
class RefCounted : public Interface {
 public:
  sevenzip::UInt32 AddRef() override { return ++refs_; }
  sevenzip::UInt32 Release() override {
    const sevenzip::UInt32 left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  sevenzip::HRESULT QueryInterface(const sevenzip::GUID&, void** out) override {
    *out = nullptr;
    return win::E_NOINTERFACE;
  }
  virtual ~RefCounted() = default;

 private:
  std::atomic<sevenzip::UInt32> refs_{1};
};

class MemoryInStream : public RefCounted<sevenzip::IInStream> {
 public:
  explicit MemoryInStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  sevenzip::HRESULT Read(void* data, sevenzip::UInt32 size, sevenzip::UInt32* processed) override;
  sevenzip::HRESULT Seek(sevenzip::Int64 offset, sevenzip::UInt32 origin, sevenzip::UInt64* position) override;

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t pos_ = 0;
};

class CollectingCallback : public RefCounted<sevenzip::IArchiveExtractCallback> {
 public:
  sevenzip::HRESULT SetTotal(sevenzip::UInt64) override { return win::S_OK; }
  sevenzip::HRESULT SetCompleted(const sevenzip::UInt64*) override { return win::S_OK; }
  sevenzip::HRESULT GetStream(sevenzip::UInt32 index, sevenzip::ISequentialOutStream** out,
                              sevenzip::Int32 mode) override;
  sevenzip::HRESULT PrepareOperation(sevenzip::Int32) override { return win::S_OK; }
  sevenzip::HRESULT SetOperationResult(sevenzip::Int32 result) override {
    results.push_back(result);
    return win::S_OK;
  }

  std::map<sevenzip::UInt32, std::string> contents;
  std::vector<sevenzip::Int32> results;
  sevenzip::HRESULT refuseWith = win::S_OK;  // returned from GetStream when set
};

// Holds one reference and releases it.
template <typename T>
struct Ref {
  T* p;
  explicit Ref(T* q) : p(q) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  T* get() const { return p; }
};

// Loads 7z.dll from the build and creates a reader; null (with a test failure) if that fails.
sevenzip::IInArchive* CreateReader();

}  // namespace archive_test
