// Archives that 7-Zip writes with each of its standard methods and options, read back through
// 7z.dll: every item with its name, kind, time and bytes intact.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/config/archive/archive_maker.h"
#include "tests/config/archive/memory_streams.h"
#include "text/codepage.h"

namespace {

using namespace sevenzip;
using archive_test::CollectingCallback;
using archive_test::MemoryInStream;
using archive_test::Tree;

template <typename T>
struct Ref {
  T* p;
  explicit Ref(T* q) : p(q) {}
  ~Ref() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  T* get() const { return p; }
};

constexpr UInt64 kTreeFileTime = (archive_test::kTreeTime + 11644473600ULL) * 10000000ULL;

// Names in three scripts and an astral character, an empty file, an empty folder, text and
// machine code for the filters.
const Tree& SmallTree() {
  static const Tree tree = {
      {"alpha.txt", {false, "alpha\n"}},
      {"empty.bin", {false, ""}},
      {"空文件夹", {true, ""}},
      {"docs", {true, ""}},
      {"docs/Résumé café.txt", {false, "accented\n"}},
      {"docs/中文名称.txt", {false, "\xE4\xB8\xAD\xE6\x96\x87\n"}},
      {"docs/deep", {true, ""}},
      {"docs/deep/\xF0\x9F\x98\x80.txt", {false, "emoji"}},
      {"text.txt", {false, archive_test::TextBytes(300000, 7)}},
      {"code.bin", {false, archive_test::CodeBytes(200000, 11)}},
  };
  return tree;
}

// Tens of megabytes in one item (PPMd and large dictionaries are exercised only by big items).
const Tree& LargeTree() {
  static const Tree tree = {
      {"large.txt", {false, archive_test::TextBytes(24u << 20, 3)}},
      {"large.bin", {false, archive_test::CodeBytes(4u << 20, 5)}},
  };
  return tree;
}

std::u16string WindowsPath(const std::string& utf8) {
  std::u16string path = text::Utf8ToUtf16(utf8);
  std::replace(path.begin(), path.end(), u'/', u'\\');
  return path;
}

// Opens `bytes` and checks that the archive holds exactly `tree`, and that `probe` was packed with
// a method whose name contains `method`.
void ExpectTree(const std::vector<std::uint8_t>& bytes, const Tree& tree, const std::string& probe,
                const std::string& method) {
  IInArchive* raw = archive_test::CreateReader();
  ASSERT_NE(raw, nullptr);
  Ref<IInArchive> reader(raw);
  Ref<MemoryInStream> stream(new MemoryInStream(bytes));
  ASSERT_EQ(reader->Open(stream.get(), nullptr, nullptr), win::S_OK);
  UInt32 count = 0;
  ASSERT_EQ(reader->GetNumberOfItems(&count), win::S_OK);
  ASSERT_EQ(count, tree.size());

  std::map<std::u16string, UInt32> indexOf;
  for (UInt32 i = 0; i < count; ++i) {
    PROPVARIANT p;
    ASSERT_EQ(reader->GetProperty(i, kpidPath, &p), win::S_OK);
    ASSERT_EQ(p.vt, VT_BSTR);
    const std::u16string path(p.bstrVal, SysStringLen(p.bstrVal));
    PropVariantClear(&p);
    indexOf[path] = i;
    ASSERT_EQ(reader->GetProperty(i, kpidMTime, &p), win::S_OK);
    ASSERT_EQ(p.vt, VT_FILETIME) << text::Utf16ToUtf8(path);
    EXPECT_EQ((UInt64(p.filetime.dwHighDateTime) << 32) | p.filetime.dwLowDateTime, kTreeFileTime)
        << text::Utf16ToUtf8(path);
  }

  Ref<CollectingCallback> callback(new CollectingCallback());
  ASSERT_EQ(reader->Extract(nullptr, kAllItems, 0, callback.get()), win::S_OK);
  EXPECT_EQ(callback->results, std::vector<Int32>(count, kOperationOk));
  for (const auto& [name, entry] : tree) {
    const auto found = indexOf.find(WindowsPath(name));
    ASSERT_NE(found, indexOf.end()) << "missing " << name;
    PROPVARIANT p;
    ASSERT_EQ(reader->GetProperty(found->second, kpidIsDir, &p), win::S_OK);
    EXPECT_EQ(p.boolVal != VARIANT_FALSE, entry.isDir) << name;
    if (name == probe) {
      ASSERT_EQ(reader->GetProperty(found->second, kpidMethod, &p), win::S_OK);
      ASSERT_EQ(p.vt, VT_BSTR);
      const std::string used = text::Utf16ToUtf8(std::u16string(p.bstrVal, SysStringLen(p.bstrVal)));
      PropVariantClear(&p);
      EXPECT_NE(used.find(method), std::string::npos) << used;
    }
    if (!entry.isDir) {
      const std::string& got = callback->contents[found->second];
      EXPECT_EQ(got.size(), entry.bytes.size()) << name;
      EXPECT_TRUE(got == entry.bytes) << name << " differs";
    }
  }
}

struct MethodCase {
  const char* name;
  const char* switches;
  bool large;
  const char* method;  // as the library names it
};

class SevenZipMethods : public ::testing::TestWithParam<MethodCase> {};

TEST_P(SevenZipMethods, ExtractsByteIdentical) {
  const MethodCase& c = GetParam();
  const std::vector<std::uint8_t> bytes = archive_test::Make7z(c.large ? LargeTree() : SmallTree(), c.switches);
  ASSERT_FALSE(bytes.empty());
  ExpectTree(bytes, c.large ? LargeTree() : SmallTree(), c.large ? "large.bin" : "code.bin", c.method);
}

// Each method alone (no automatic filter), then the filters, solid and header options, and big items.
INSTANTIATE_TEST_SUITE_P(All, SevenZipMethods,
                         ::testing::Values(MethodCase{"Copy", "-m0=Copy -mf=off", false, "Copy"},
                                           MethodCase{"LZMA", "-m0=LZMA -mf=off", false, "LZMA:"},
                                           MethodCase{"LZMA2", "-m0=LZMA2 -mf=off", false, "LZMA2"},
                                           MethodCase{"PPMd", "-m0=PPMd -mf=off", false, "PPMD"},
                                           MethodCase{"Deflate", "-m0=Deflate -mf=off", false, "Deflate"},
                                           MethodCase{"BZip2", "-m0=BZip2 -mf=off", false, "BZip2"},
                                           MethodCase{"BCJ", "-m0=LZMA -mf=BCJ", false, "BCJ"},
                                           MethodCase{"BCJ2", "-m0=LZMA -mf=BCJ2", false, "BCJ2"},
                                           MethodCase{"ARM64", "-m0=LZMA2 -mf=ARM64", false, "ARM64"},
                                           MethodCase{"NotSolid", "-ms=off", false, "LZMA2"},
                                           MethodCase{"Solid", "-ms=on", false, "LZMA2"},
                                           MethodCase{"PlainHeaders", "-mhc=off -ms=off", false, "LZMA2"},
                                           MethodCase{"LargePPMd", "-m0=PPMd -mf=off", true, "PPMD"},
                                           MethodCase{"LargeLZMA2", "-m0=LZMA2 -mx=1 -mf=off", true, "LZMA2"},
                                           MethodCase{"LargeBZip2", "-m0=BZip2 -mx=1 -ms=off", true, "BZip2"}),
                         [](const ::testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Answers the library's password question with `password`, or refuses when it is null.
class PasswordCallback : public CollectingCallback, public ICryptoGetTextPassword {
 public:
  explicit PasswordCallback(const char16_t* password) : password_(password) {}
  HRESULT QueryInterface(const GUID& iid, void** out) override {
    if (iid == IID_ICryptoGetTextPassword) {
      AddRef();
      *out = static_cast<ICryptoGetTextPassword*>(this);
      return win::S_OK;
    }
    return CollectingCallback::QueryInterface(iid, out);
  }
  UInt32 AddRef() override { return CollectingCallback::AddRef(); }
  UInt32 Release() override { return CollectingCallback::Release(); }
  HRESULT CryptoGetTextPassword(BSTR* password) override {
    ++asked;
    *password = nullptr;
    if (!password_) return win::E_ABORT;
    const std::u16string text(password_);
    *password = SysAllocStringLen(text.data(), static_cast<UInt32>(text.size()));
    return win::S_OK;
  }
  int asked = 0;

 private:
  const char16_t* password_;
};

TEST(SevenZipEncrypted, OnlyTheRightPasswordOpensTheData) {
  const Tree tree = {{"secret.txt", {false, "the plain text of the secret"}}};
  // The password is not ASCII: it must reach the engine in its own string form unchanged.
  const std::vector<std::uint8_t> bytes = archive_test::Make7z(tree, "'-pS\xC3\xA9same'");
  ASSERT_FALSE(bytes.empty());
  struct Case {
    const char16_t* password;
    bool opens;
  } cases[] = {{u"Sésame", true}, {u"Sesame", false}, {nullptr, false}};
  for (const Case& c : cases) {
    const std::string label = c.password ? text::Utf16ToUtf8(c.password) : "(refused)";
    Ref<IInArchive> reader(archive_test::CreateReader());
    ASSERT_NE(reader.get(), nullptr);
    Ref<MemoryInStream> stream(new MemoryInStream(bytes));
    ASSERT_EQ(reader->Open(stream.get(), nullptr, nullptr), win::S_OK);
    Ref<PasswordCallback> callback(new PasswordCallback(c.password));
    const HRESULT hr = reader->Extract(nullptr, kAllItems, 0, callback.get());
    EXPECT_EQ(callback->asked, 1) << label;
    const bool plain = callback->contents[0] == tree.begin()->second.bytes;
    EXPECT_EQ(plain, c.opens) << label;
    if (c.opens) {
      EXPECT_EQ(hr, win::S_OK);
      EXPECT_EQ(callback->results, std::vector<Int32>{kOperationOk});
    } else {
      // Refused: the call fails; wrong: the item reports the password error (or damaged data).
      EXPECT_TRUE(hr != win::S_OK || (callback->results.size() == 1 && callback->results[0] != kOperationOk)) << label;
    }
  }
}

TEST(SevenZipEncrypted, EncryptedNamesNeedThePasswordToOpen) {
  const Tree tree = {{"secret.txt", {false, "the plain text of the secret"}}};
  const std::vector<std::uint8_t> bytes = archive_test::Make7z(tree, "-pSecret -mhe=on");
  ASSERT_FALSE(bytes.empty());
  Ref<IInArchive> reader(archive_test::CreateReader());
  ASSERT_NE(reader.get(), nullptr);
  Ref<MemoryInStream> stream(new MemoryInStream(bytes));
  EXPECT_NE(reader->Open(stream.get(), nullptr, nullptr), win::S_OK);
  UInt32 count = 7;
  EXPECT_EQ(reader->GetNumberOfItems(&count), win::S_OK);
  EXPECT_EQ(count, 0u);
}

}  // namespace
