#include "uninstall/signature_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/trust/signature_block.h"
#include "tests/support/signed_files.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {
namespace fs = std::filesystem;
using testing_support::Carried;
using testing_support::ReadHostFile;
using testing_support::TestAuthority;
using testing_support::WriteHostFile;

const std::u16string kDir = u"C:\\Program Files (x86)\\Orvy\\";

std::vector<std::uint8_t> SomeProgram() { return std::vector<std::uint8_t>(500, 0x5a); }

const testca::Issued& UpperCaseCompany() {
  static const testca::Issued issued = [] {
    std::string error;
    auto made =
        testca::Issue("TARNWELL", "Tarnwell", &TestAuthority().intermediate, false, "codeSigning", -1, 30, error);
    EXPECT_TRUE(made.cert) << error;
    return made;
  }();
  return issued;
}

enum class Damage { kNone, kContentByte, kSignatureCut, kTrailerByte };

struct FileCase {
  const char* name;
  const testca::Issued* signer;  // null: unsigned, or missing when `exists` is false
  Damage damage = Damage::kNone;
  bool exists = true;
};

// Lays out one file of the case in the installation folder and returns its Windows path.
std::u16string MakeFile(const testing_support::TempMachine& machine, const FileCase& c) {
  const std::u16string path = kDir + text::Utf8ToUtf16(c.name) + u".dll";
  const fs::path host = machine.Host(path);
  WriteHostFile(machine.Host(kDir + u"other.txt"), {1});
  if (!c.exists) return path;
  WriteHostFile(host, SomeProgram());
  if (!c.signer) return path;
  testing_support::SignHostFile(host, *c.signer, Carried::kIssuer);
  auto bytes = ReadHostFile(host);
  switch (c.damage) {
    case Damage::kContentByte: bytes[SomeProgram().size() / 2] ^= 0x20; break;
    case Damage::kSignatureCut:
      bytes.erase(bytes.begin() + static_cast<long>(SomeProgram().size()) + 10,
                  bytes.end() - static_cast<long>(win::backend::trust::kTrailerSize));
      break;
    case Damage::kTrailerByte: bytes[bytes.size() - 3] ^= 0x01; break;
    case Damage::kNone: break;
  }
  WriteHostFile(host, bytes);
  return path;
}

struct Expected {
  bool loadOrRun;       // CheckCompanySignature for code about to run
  bool deleteItem;      // CheckCompanySignature for an installation-folder item
  bool signerTarnwell;  // CheckSignerName(path, "tarnwell")
  bool signerOther;     // CheckSignerName(path, "Quillmere Software")
};

class SignatureCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::TrustTestRoot(); }
  testing_support::TempMachine machine_;
};

TEST_F(SignatureCheckTest, WhoPassesWhichCheck) {
  const auto& ca = TestAuthority();
  const std::pair<FileCase, Expected> cases[] = {
      {{"company", &ca.company}, {true, true, true, false}},
      {{"expired", &ca.expired}, {true, true, true, false}},
      {{"upper-case", &UpperCaseCompany()}, {true, true, true, false}},
      // A self-made "Tarnwell" root proves nothing about who made the file: fine for deciding
      // what to delete, never for code that is about to run.
      {{"untrusted", &ca.untrusted}, {false, true, false, false}},
      {{"other", &ca.otherCompany}, {false, false, false, true}},
      {{"no-code-signing", &ca.noCodeSigning}, {false, false, false, false}},
      {{"unsigned", nullptr}, {false, false, false, false}},
      {{"content-changed", &ca.company, Damage::kContentByte}, {false, false, false, false}},
      {{"signature-cut", &ca.company, Damage::kSignatureCut}, {false, false, false, false}},
      {{"trailer-damaged", &ca.company, Damage::kTrailerByte}, {false, false, false, false}},
      {{"missing", nullptr, Damage::kNone, false}, {false, false, false, false}},
  };
  for (const auto& [file, expected] : cases) {
    SCOPED_TRACE(file.name);
    const std::u16string path = MakeFile(machine_, file);
    EXPECT_EQ(CheckCompanySignature(path.c_str()), expected.loadOrRun);
    EXPECT_EQ(CheckCompanySignature(path.c_str(), SignatureUse::kLoadOrRun), expected.loadOrRun);
    EXPECT_EQ(CheckCompanySignature(path.c_str(), SignatureUse::kDeleteInstallFolderItem), expected.deleteItem);
    EXPECT_EQ(CheckSignerName(path.c_str(), u"tarnwell"), expected.signerTarnwell);
    EXPECT_EQ(CheckSignerName(path.c_str(), u"QUILLMERE software"), expected.signerOther);
  }
}

// Free functions without state: callers run them from the worker and the UI thread at once.
TEST_F(SignatureCheckTest, ManyThreadsCheckAtOnce) {
  const std::u16string good = MakeFile(machine_, {"company", &TestAuthority().company});
  const std::u16string rogue = MakeFile(machine_, {"untrusted", &TestAuthority().untrusted});
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        if (!CheckCompanySignature(good.c_str()) || CheckCompanySignature(rogue.c_str())) ++wrong;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(SignatureCheckTest, NoPathAndNoExpectedName) {
  EXPECT_FALSE(CheckCompanySignature(nullptr));
  EXPECT_FALSE(CheckCompanySignature(nullptr, SignatureUse::kDeleteInstallFolderItem));
  EXPECT_FALSE(CheckSignerName(nullptr, u"Tarnwell"));
  // No expected signer: nothing to check, not even whether the file is there.
  EXPECT_TRUE(CheckSignerName(nullptr, nullptr));
  EXPECT_TRUE(CheckSignerName((kDir + u"missing.dll").c_str(), nullptr));
}

TEST(SignatureCheckOldWindows, BeforeVistaEveryExistingFilePasses) {
  win::backend::MachineConfig config;
  config.versionMajor = 5;
  config.versionMinor = 1;
  testing_support::TempMachine machine(config);
  const std::u16string unsignedFile = MakeFile(machine, {"unsigned", nullptr});
  const std::u16string missing = MakeFile(machine, {"missing", nullptr, Damage::kNone, false});
  EXPECT_TRUE(CheckCompanySignature(unsignedFile.c_str()));
  EXPECT_TRUE(CheckSignerName(unsignedFile.c_str(), u"Someone Else"));
  EXPECT_FALSE(CheckCompanySignature(missing.c_str()));
  EXPECT_FALSE(CheckSignerName(missing.c_str(), u"Tarnwell"));
}

TEST(SignatureCheckOldWindows, OnlyAVersionThatWasReadSkipsTheCheck) {
  testing_support::TempMachine machine;
  const std::u16string path = MakeFile(machine, {"unsigned", nullptr});
  using signature_check_detail::CheckSigner;
  using signature_check_detail::Version;
  EXPECT_TRUE(CheckSigner(path.c_str(), nullptr, false, Version{true, 5}));
  EXPECT_FALSE(CheckSigner(path.c_str(), nullptr, false, Version{true, 6}));
  EXPECT_FALSE(CheckSigner(path.c_str(), nullptr, false, Version{false, 0}));
  EXPECT_FALSE(CheckSigner(path.c_str(), u"Tarnwell", false, Version{false, 0}));
}

}  // namespace
