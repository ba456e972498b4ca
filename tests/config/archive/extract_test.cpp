// Extraction into folders of a machine through the real 7z.dll.
#include "config/archive/sevenzip_extract.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/files.h"
#include "platform/handle.h"
#include "tests/config/archive/archive_maker.h"
#include "tests/config/archive/memory_streams.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {

namespace fs = std::filesystem;

sevenzip::CreateObjectFunc LibraryCreateObject() {
  void* library = dlopen(ORVY_BIN_DIR "/7z.dll", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  return reinterpret_cast<sevenzip::CreateObjectFunc>(dlsym(library, sevenzip::kCreateObjectExport));
}

std::string ReadHost(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    create = LibraryCreateObject();
    ASSERT_NE(create, nullptr);
  }
  // Puts a fixture on the machine and returns its Windows path.
  std::u16string Place(const std::string& fixture, const std::u16string& where) {
    const fs::path host = machine.Host(where);
    fs::create_directories(host.parent_path());
    fs::copy_file(archive_test::FixtureDir() / fixture, host, fs::copy_options::overwrite_existing);
    return where;
  }
  // Writes made bytes onto the machine.
  std::u16string PlaceBytes(const std::vector<std::uint8_t>& bytes, const std::u16string& where) {
    const fs::path host = machine.Host(where);
    fs::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return where;
  }
  size_t CountEntries(const fs::path& dir) {
    if (!fs::exists(dir)) return 0;
    return static_cast<size_t>(
        std::distance(fs::recursive_directory_iterator(dir), fs::recursive_directory_iterator()));
  }
  testing_support::TempMachine machine;
  sevenzip::CreateObjectFunc create = nullptr;
};

TEST_F(ExtractTest, ExtractsTheTreeWithAttributes) {
  const std::u16string archive = Place("tree.7z", u"C:\\in\\tree.7z");
  ASSERT_EQ(sevenzip::ExtractWith(create, archive.c_str(), u"C:\\out\\x"), 0);
  const fs::path out = machine.Host(u"C:\\out\\x");
  EXPECT_EQ(ReadHost(out / "a.txt"), "alpha\n");
  EXPECT_EQ(ReadHost(out / "docs" / "deep" / "x.txt"), "deep file");
  EXPECT_EQ(fs::file_size(out / "docs" / "blob.bin"), 168894u);
  const win::DWORD attributes = win::GetFileAttributesW(u"C:\\out\\x\\a.txt");
  ASSERT_NE(attributes, win::INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & win::FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(win::GetFileAttributesW(u"C:\\out\\x\\docs\\blob.bin") & win::FILE_ATTRIBUTE_READONLY);

  // Again over the same folder: the read-only file is replaced, not a failure.
  ASSERT_EQ(sevenzip::ExtractWith(create, archive.c_str(), u"C:\\out\\x"), 0);
  EXPECT_EQ(ReadHost(out / "a.txt"), "alpha\n");
}

TEST_F(ExtractTest, RefusesItemsThatWouldLeaveTheFolder) {
  for (const char* fixture : {"dotdot.7z", "absolute.7z"}) {
    const std::u16string archive = Place(fixture, u"C:\\in\\evil.7z");
    EXPECT_EQ(sevenzip::ExtractWith(create, archive.c_str(), u"C:\\box\\out"), -1) << fixture;
    EXPECT_FALSE(fs::exists(machine.Host(u"C:\\box\\evil.txt"))) << fixture;
    EXPECT_FALSE(fs::exists(machine.Host(u"C:\\tmp"))) << fixture;
    EXPECT_EQ(CountEntries(machine.Host(u"C:\\box\\out")), 0u) << fixture;
  }
}

TEST_F(ExtractTest, FailsOnWhatIsNotAReadableArchive) {
  const fs::path host = machine.Host(u"C:\\in\\plain.7z");
  fs::create_directories(host.parent_path());
  std::ofstream(host) << "this is not an archive";
  EXPECT_EQ(sevenzip::ExtractWith(create, u"C:\\in\\plain.7z", u"C:\\out\\p"), -1);
  EXPECT_EQ(sevenzip::ExtractWith(create, u"C:\\in\\missing.7z", u"C:\\out\\m"), -1);
  EXPECT_EQ(sevenzip::ExtractWith(nullptr, u"C:\\in\\plain.7z", u"C:\\out\\n"), -1);

  // Cut short: the header at the end is gone.
  std::vector<std::uint8_t> bytes = archive_test::ReadFixture("tree.7z");
  bytes.resize(bytes.size() - 40);
  std::ofstream(machine.Host(u"C:\\in\\cut.7z"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  EXPECT_EQ(sevenzip::ExtractWith(create, u"C:\\in\\cut.7z", u"C:\\out\\c"), -1);
  EXPECT_EQ(CountEntries(machine.Host(u"C:\\out\\c")), 0u);
}

TEST_F(ExtractTest, ExtractsNamesInAnyScript) {
  const archive_test::Tree tree = {
      {"Résumé café.txt", {false, "accented"}},
      {"中文目录", {true, ""}},
      {"中文目录/说明.txt", {false, "chinese"}},
      {"\xF0\x9F\x98\x80.txt", {false, "astral"}},
  };
  const std::u16string archive = PlaceBytes(archive_test::Make7z(tree, ""), u"C:\\in\\names.7z");
  ASSERT_EQ(sevenzip::ExtractWith(create, archive.c_str(), u"C:\\out\\n"), 0);
  for (const auto& [name, entry] : tree) {
    std::u16string path = u"C:\\out\\n\\" + text::Utf8ToUtf16(name);
    std::replace(path.begin(), path.end(), u'/', u'\\');
    const win::DWORD attributes = win::GetFileAttributesW(path.c_str());
    ASSERT_NE(attributes, win::INVALID_FILE_ATTRIBUTES) << name;
    EXPECT_EQ((attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0, entry.isDir) << name;
    if (!entry.isDir) {
      EXPECT_EQ(ReadHost(machine.Host(path)), entry.bytes) << name;
    }
  }
  EXPECT_EQ(CountEntries(machine.Host(u"C:\\out\\n")), tree.size());
}

TEST_F(ExtractTest, DamagedDataFailsTheExtraction) {
  // The packed data changed, the headers intact: the library reports the item, not the call.
  std::vector<std::uint8_t> bytes = archive_test::ReadFixture("tree.7z");
  bytes[200] ^= 0x5A;
  const std::u16string archive = PlaceBytes(bytes, u"C:\\in\\damaged.7z");
  EXPECT_EQ(sevenzip::ExtractWith(create, archive.c_str(), u"C:\\out\\d"), -1);
}

TEST_F(ExtractTest, EncryptedArchivesFailWithoutAPassword) {
  const archive_test::Tree tree = {{"secret.txt", {false, "the plain text of the secret"}}};
  for (const char* switches : {"-pSecret", "-pSecret -mhe=on"}) {
    const std::u16string archive = PlaceBytes(archive_test::Make7z(tree, switches), u"C:\\in\\locked.7z");
    EXPECT_EQ(sevenzip::ExtractWith(create, archive.c_str(), u"C:\\out\\e"), -1) << switches;
    const fs::path written = machine.Host(u"C:\\out\\e\\secret.txt");
    if (fs::exists(written)) {
      EXPECT_EQ(ReadHost(written).find("plain text"), std::string::npos) << switches;
    }
    fs::remove_all(machine.Host(u"C:\\out\\e"));
  }
}

TEST_F(ExtractTest, AbortsWhenAnExistingFileCannotBeReplaced) {
  const std::u16string archive = Place("tree.7z", u"C:\\in\\tree.7z");
  fs::create_directories(machine.Host(u"C:\\out\\l"));
  std::ofstream(machine.Host(u"C:\\out\\l\\a.txt")) << "mine";
  // Held open without delete sharing, as a running program would.
  win::UniqueHandle held(win::CreateFileW(u"C:\\out\\l\\a.txt", win::GENERIC_READ, win::FILE_SHARE_READ, nullptr,
                                          win::OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  EXPECT_EQ(sevenzip::ExtractWith(create, archive.c_str(), u"C:\\out\\l"), -1);
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\out\\l\\a.txt")), "mine");
}

// A stand-in library with one item that has no stored path, to see what the extractor makes of it.
class PathlessArchive final : public archive_test::RefCounted<sevenzip::IInArchive> {
 public:
  using HRESULT = sevenzip::HRESULT;
  HRESULT Open(sevenzip::IInStream*, const sevenzip::UInt64*, sevenzip::IArchiveOpenCallback* callback) override {
    // The open callback must refuse to give a password.
    void* password = nullptr;
    if (callback->QueryInterface(sevenzip::IID_ICryptoGetTextPassword, &password) != win::S_OK) return win::E_FAIL;
    auto* asker = static_cast<sevenzip::ICryptoGetTextPassword*>(password);
    sevenzip::BSTR text = nullptr;
    passwordRefused = asker->CryptoGetTextPassword(&text) != win::S_OK && text == nullptr;
    asker->Release();
    return win::S_OK;
  }
  HRESULT Close() override { return win::S_OK; }
  HRESULT GetNumberOfItems(sevenzip::UInt32* n) override {
    *n = 1;
    return win::S_OK;
  }
  HRESULT GetProperty(sevenzip::UInt32, sevenzip::PROPID, sevenzip::PROPVARIANT* value) override {
    sevenzip::PropVariantInit(value);
    return win::S_OK;  // nothing is stored about the item
  }
  HRESULT Extract(const sevenzip::UInt32*, sevenzip::UInt32, sevenzip::Int32,
                  sevenzip::IArchiveExtractCallback* callback) override {
    sevenzip::ISequentialOutStream* out = nullptr;
    if (callback->GetStream(0, &out, sevenzip::kExtractModeExtract) != win::S_OK || !out) return win::E_FAIL;
    callback->PrepareOperation(sevenzip::kExtractModeExtract);
    sevenzip::UInt32 done = 0;
    const HRESULT hr = out->Write("hello", 5, &done);
    out->Release();
    callback->SetOperationResult(sevenzip::kOperationOk);
    return hr;
  }
  HRESULT GetArchiveProperty(sevenzip::PROPID, sevenzip::PROPVARIANT*) override { return win::E_NOTIMPL; }
  HRESULT GetNumberOfProperties(sevenzip::UInt32*) override { return win::E_NOTIMPL; }
  HRESULT GetPropertyInfo(sevenzip::UInt32, sevenzip::BSTR*, sevenzip::PROPID*, sevenzip::VARTYPE*) override {
    return win::E_NOTIMPL;
  }
  HRESULT GetNumberOfArchiveProperties(sevenzip::UInt32*) override { return win::E_NOTIMPL; }
  HRESULT GetArchivePropertyInfo(sevenzip::UInt32, sevenzip::BSTR*, sevenzip::PROPID*, sevenzip::VARTYPE*) override {
    return win::E_NOTIMPL;
  }
  static inline bool passwordRefused = false;
};

sevenzip::HRESULT CreatePathless(const sevenzip::GUID*, const sevenzip::GUID*, void** out) {
  *out = static_cast<sevenzip::IInArchive*>(new PathlessArchive());
  return win::S_OK;
}

TEST_F(ExtractTest, AnItemWithoutAPathIsNamedContent) {
  const std::u16string archive = Place("tree.7z", u"C:\\in\\any.7z");
  ASSERT_EQ(sevenzip::ExtractWith(CreatePathless, archive.c_str(), u"C:\\out\\c"), 0);
  EXPECT_EQ(ReadHost(machine.Host(u"C:\\out\\c\\[Content]")), "hello");
  EXPECT_TRUE(PathlessArchive::passwordRefused);
}

TEST(SafeItemPath, KeepsItemsInsideTheFolder) {
  struct Case {
    const char16_t* path;
    bool safe;
    const char16_t* relative;
  } cases[] = {
      {u"a.txt", true, u"a.txt"},
      {u"docs\\deep\\x.txt", true, u"docs\\deep\\x.txt"},
      {u"docs/deep/x.txt", true, u"docs\\deep\\x.txt"},
      {u".\\a\\.\\b", true, u"a\\b"},
      {u"a\\\\b\\", true, u"a\\b"},
      {u"[Content]", true, u"[Content]"},
      {u"..\\evil", false, u""},
      {u"a\\..\\..\\evil", false, u""},
      {u"a/../b", false, u""},
      {u"\\tmp\\evil", false, u""},
      {u"/tmp/evil", false, u""},
      {u"C:\\Windows\\evil", false, u""},
      {u"C:evil", false, u""},
      {u"a.txt:stream", false, u""},
      {u"", false, u""},
      {u".", false, u""},
      {u"..", false, u""},
  };
  for (const Case& c : cases) {
    std::u16string relative = u"junk";
    EXPECT_EQ(sevenzip::SafeItemPath(c.path, relative), c.safe) << text::Utf16ToUtf8(c.path);
    if (c.safe) {
      EXPECT_EQ(relative, c.relative) << text::Utf16ToUtf8(c.path);
    }
  }
}

}  // namespace
