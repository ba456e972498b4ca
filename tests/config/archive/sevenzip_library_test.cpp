// The archive library as the program sees it: loaded from the build's bin folder, driven through
// its exported CreateObject and the COM-style interfaces only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/config/archive/memory_streams.h"

namespace {

using namespace sevenzip;
using archive_test::CollectingCallback;
using archive_test::MemoryInStream;

struct ReaderDeleter {
  void operator()(IInArchive* a) const {
    if (a) a->Release();
  }
};
using Reader = std::unique_ptr<IInArchive, ReaderDeleter>;

template <typename T>
struct Ref {
  T* p;
  explicit Ref(T* q) : p(q) {}
  ~Ref() { p->Release(); }
  T* operator->() const { return p; }
  T* get() const { return p; }
};

struct ItemView {
  std::u16string path;
  bool hasPath = false;
  bool isDir = false;
  UInt32 attrib = 0;
  bool hasTime = false;
  UInt64 time = 0;
};

ItemView Describe(IInArchive* reader, UInt32 index) {
  ItemView v;
  PROPVARIANT p;
  EXPECT_EQ(reader->GetProperty(index, kpidPath, &p), win::S_OK);
  if (p.vt == VT_BSTR) {
    v.hasPath = true;
    v.path.assign(p.bstrVal, SysStringLen(p.bstrVal));
  }
  PropVariantClear(&p);
  EXPECT_EQ(reader->GetProperty(index, kpidIsDir, &p), win::S_OK);
  EXPECT_EQ(p.vt, VT_BOOL);
  v.isDir = p.boolVal != VARIANT_FALSE;
  EXPECT_EQ(reader->GetProperty(index, kpidAttrib, &p), win::S_OK);
  EXPECT_EQ(p.vt, VT_UI4);
  v.attrib = p.ulVal;
  EXPECT_EQ(reader->GetProperty(index, kpidMTime, &p), win::S_OK);
  if (p.vt == VT_FILETIME) {
    v.hasTime = true;
    v.time = (UInt64(p.filetime.dwHighDateTime) << 32) | p.filetime.dwLowDateTime;
  }
  return v;
}

std::string Numbers(int last) {
  std::string s;
  for (int i = 1; i <= last; ++i) s += std::to_string(i) + "\n";
  return s;
}

TEST(SevenZipLibrary, ExportsOnlyThe7zReader) {
  void* library = dlopen(ORVY_BIN_DIR "/7z.dll", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto create = reinterpret_cast<CreateObjectFunc>(dlsym(library, kCreateObjectExport));
  ASSERT_NE(create, nullptr);
  void* object = reinterpret_cast<void*>(1);
  const GUID otherFormat = {0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x01, 0x00, 0x00}};
  EXPECT_EQ(create(&otherFormat, &IID_IInArchive, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(create(&CLSID_Format7z, &IID_IInStream, &object), win::E_NOINTERFACE);
  EXPECT_EQ(create(&CLSID_Format7z, &IID_IInArchive, nullptr), win::E_POINTER);
  ASSERT_EQ(create(&CLSID_Format7z, &IID_IInArchive, &object), win::S_OK);
  static_cast<IInArchive*>(object)->Release();
}

TEST(SevenZipLibrary, ListsAndExtractsEveryItem) {
  Reader reader(archive_test::CreateReader());
  ASSERT_TRUE(reader);
  Ref<MemoryInStream> stream(new MemoryInStream(archive_test::ReadFixture("tree.7z")));
  ASSERT_EQ(reader->Open(stream.get(), nullptr, nullptr), win::S_OK);
  UInt32 count = 0;
  ASSERT_EQ(reader->GetNumberOfItems(&count), win::S_OK);
  ASSERT_EQ(count, 5u);

  std::map<std::u16string, ItemView> byPath;
  std::map<std::u16string, UInt32> indexOf;
  for (UInt32 i = 0; i < count; ++i) {
    ItemView v = Describe(reader.get(), i);
    ASSERT_TRUE(v.hasPath);
    indexOf[v.path] = i;
    byPath[v.path] = v;
  }
  // Folders come without a trailing separator, with Windows separators inside.
  ASSERT_TRUE(byPath.count(u"docs"));
  ASSERT_TRUE(byPath.count(u"docs\\deep"));
  ASSERT_TRUE(byPath.count(u"docs\\deep\\x.txt"));
  EXPECT_TRUE(byPath[u"docs\\deep"].isDir);
  EXPECT_EQ(byPath[u"docs\\deep"].attrib & 0x10u, 0x10u);
  EXPECT_FALSE(byPath[u"a.txt"].isDir);
  // a.txt was packed read-only, dated 2020-05-06 07:08:09 UTC.
  EXPECT_EQ(byPath[u"a.txt"].attrib & 0x11u, 0x01u);
  ASSERT_TRUE(byPath[u"a.txt"].hasTime);
  EXPECT_EQ(byPath[u"a.txt"].time, (1588748889ULL + 11644473600ULL) * 10000000ULL);

  Ref<CollectingCallback> callback(new CollectingCallback());
  ASSERT_EQ(reader->Extract(nullptr, kAllItems, 0, callback.get()), win::S_OK);
  EXPECT_EQ(callback->results, std::vector<Int32>(5, kOperationOk));
  EXPECT_EQ(callback->contents[indexOf[u"a.txt"]], "alpha\n");
  EXPECT_EQ(callback->contents[indexOf[u"docs\\deep\\x.txt"]], "deep file");
  EXPECT_EQ(callback->contents[indexOf[u"docs\\blob.bin"]], Numbers(30000));

  // A chosen subset, and an index past the end refused.
  Ref<CollectingCallback> one(new CollectingCallback());
  const UInt32 pick[] = {indexOf[u"docs\\deep\\x.txt"]};
  ASSERT_EQ(reader->Extract(pick, 1, 0, one.get()), win::S_OK);
  EXPECT_EQ(one->contents.size(), 1u);
  EXPECT_EQ(one->contents[pick[0]], "deep file");
  const UInt32 bad[] = {count};
  EXPECT_EQ(reader->Extract(bad, 1, 0, one.get()), win::E_INVALIDARG);

  PROPVARIANT p;
  EXPECT_EQ(reader->GetProperty(count, kpidPath, &p), win::E_INVALIDARG);
  EXPECT_EQ(p.vt, VT_EMPTY);
}

TEST(SevenZipLibrary, StopsWhenTheCallbackRefusesAnItem) {
  Reader reader(archive_test::CreateReader());
  ASSERT_TRUE(reader);
  Ref<MemoryInStream> stream(new MemoryInStream(archive_test::ReadFixture("tree.7z")));
  ASSERT_EQ(reader->Open(stream.get(), nullptr, nullptr), win::S_OK);
  Ref<CollectingCallback> callback(new CollectingCallback());
  callback->refuseWith = win::E_ABORT;
  EXPECT_EQ(reader->Extract(nullptr, kAllItems, 0, callback.get()), win::E_ABORT);
  EXPECT_TRUE(callback->results.empty());
}

TEST(SevenZipLibrary, ReportsTheStoredPathOfEscapingItemsUnchanged) {
  // The library names items as stored; keeping them inside the output folder is the caller's job.
  for (const char* name : {"dotdot.7z", "absolute.7z"}) {
    Reader reader(archive_test::CreateReader());
    ASSERT_TRUE(reader);
    Ref<MemoryInStream> stream(new MemoryInStream(archive_test::ReadFixture(name)));
    ASSERT_EQ(reader->Open(stream.get(), nullptr, nullptr), win::S_OK) << name;
    ItemView v = Describe(reader.get(), 0);
    EXPECT_EQ(v.path, std::string(name) == "dotdot.7z" ? u"..\\evil.txt" : u"\\tmp\\fx\\evil.txt") << name;
  }
}

// Damaged input never crashes the library; it fails to open or fails to extract, never both succeed.
TEST(SevenZipLibrary, DamagedArchivesFailCleanly) {
  const std::vector<std::uint8_t> good = archive_test::ReadFixture("tree.7z");
  ASSERT_GT(good.size(), 200u);
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"plain text", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}});
  cases.push_back({"signature only", std::vector<std::uint8_t>(good.begin(), good.begin() + 6)});
  for (size_t cut : {size_t{32}, good.size() / 2, good.size() - 1}) {
    cases.push_back({"cut at " + std::to_string(cut), std::vector<std::uint8_t>(good.begin(), good.begin() + cut)});
  }
  for (size_t at : {size_t{12}, size_t{40}, size_t{200}, good.size() / 2, good.size() - 20}) {
    std::vector<std::uint8_t> bytes = good;
    bytes[at] ^= 0x5A;
    cases.push_back({"byte flipped at " + std::to_string(at), bytes});
  }
  // A start header that claims a header beyond the file's end (the library must not trust it).
  for (size_t field : {size_t{12}, size_t{20}}) {
    std::vector<std::uint8_t> bytes = good;
    for (size_t i = 0; i < 8; ++i) bytes[field + i] = i < 4 ? 0xFF : (i < 7 ? 0xFF : 0x0E);
    cases.push_back({"header field at " + std::to_string(field) + " too large", bytes});
  }
  int pastOpen = 0;
  for (const Case& c : cases) {
    Reader reader(archive_test::CreateReader());
    ASSERT_TRUE(reader);
    Ref<MemoryInStream> stream(new MemoryInStream(c.bytes));
    const HRESULT opened = reader->Open(stream.get(), nullptr, nullptr);
    if (opened != win::S_OK) {
      UInt32 count = 7;
      reader->GetNumberOfItems(&count);
      EXPECT_EQ(count, 0u) << c.name;
      continue;
    }
    ++pastOpen;
    Ref<CollectingCallback> callback(new CollectingCallback());
    const HRESULT extracted = reader->Extract(nullptr, kAllItems, 0, callback.get());
    // Damaged data shows either as a failed call or as an item whose result is not OK.
    const bool itemFailed =
        std::any_of(callback->results.begin(), callback->results.end(), [](Int32 r) { return r != kOperationOk; });
    EXPECT_TRUE(extracted != win::S_OK || itemFailed) << c.name;
  }
  // Damage in the packed data must be caught by the extraction, not only by the header check.
  EXPECT_GT(pastOpen, 0);
}

}  // namespace
