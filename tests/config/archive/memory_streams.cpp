#include "tests/config/archive/memory_streams.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace archive_test {
namespace {

class StringOutStream : public RefCounted<sevenzip::ISequentialOutStream> {
 public:
  explicit StringOutStream(std::string* target) : target_(target) {}
  sevenzip::HRESULT Write(const void* data, sevenzip::UInt32 size, sevenzip::UInt32* processed) override {
    target_->append(static_cast<const char*>(data), size);
    if (processed) *processed = size;
    return win::S_OK;
  }

 private:
  std::string* target_;
};

}  // namespace

std::filesystem::path FixtureDir() { return std::filesystem::path(ORVY_SOURCE_DIR) / "tests" / "config" / "fixtures"; }

std::vector<std::uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(FixtureDir() / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

sevenzip::HRESULT MemoryInStream::Read(void* data, sevenzip::UInt32 size, sevenzip::UInt32* processed) {
  const std::uint64_t left = pos_ < bytes_.size() ? bytes_.size() - pos_ : 0;
  const auto n = static_cast<sevenzip::UInt32>(std::min<std::uint64_t>(size, left));
  if (n) std::memcpy(data, bytes_.data() + pos_, n);
  pos_ += n;
  if (processed) *processed = n;
  return win::S_OK;
}

sevenzip::HRESULT MemoryInStream::Seek(sevenzip::Int64 offset, sevenzip::UInt32 origin, sevenzip::UInt64* position) {
  const sevenzip::Int64 base = origin == sevenzip::STREAM_SEEK_SET   ? 0
                               : origin == sevenzip::STREAM_SEEK_CUR ? static_cast<sevenzip::Int64>(pos_)
                                                                     : static_cast<sevenzip::Int64>(bytes_.size());
  if (base + offset < 0) return win::E_INVALIDARG;
  pos_ = static_cast<std::uint64_t>(base + offset);
  if (position) *position = pos_;
  return win::S_OK;
}

sevenzip::HRESULT CollectingCallback::GetStream(sevenzip::UInt32 index, sevenzip::ISequentialOutStream** out,
                                                sevenzip::Int32 mode) {
  *out = nullptr;
  if (refuseWith != win::S_OK) return refuseWith;
  if (mode == sevenzip::kExtractModeExtract) *out = new StringOutStream(&contents[index]);
  return win::S_OK;
}

sevenzip::IInArchive* CreateReader() {
  void* library = dlopen(ORVY_BIN_DIR "/7z.dll", RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(library, nullptr) << dlerror();
  if (!library) return nullptr;
  auto create = reinterpret_cast<sevenzip::CreateObjectFunc>(dlsym(library, sevenzip::kCreateObjectExport));
  EXPECT_NE(create, nullptr);
  if (!create) return nullptr;
  void* object = nullptr;
  EXPECT_EQ(create(&sevenzip::CLSID_Format7z, &sevenzip::IID_IInArchive, &object), win::S_OK);
  return static_cast<sevenzip::IInArchive*>(object);
}

}  // namespace archive_test
