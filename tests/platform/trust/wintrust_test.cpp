#include "platform/wintrust.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/machine/machine.h"
#include "platform/linux/trust/cert_stores.h"
#include "platform/linux/trust/signature_block.h"
#include "platform/linux/trust/signature_verifier.h"
#include "tests/support/signed_files.h"
#include "tests/support/temp_machine.h"
#include "text/codepage.h"

namespace {
using namespace win;
using testing_support::Carried;
using testing_support::ReadHostFile;
using testing_support::TestAuthority;
using testing_support::WriteHostFile;
namespace trust = win::backend::trust;

constexpr char16_t kFile[] = u"C:\\Program Files (x86)\\Orvy\\hook.dll";

std::vector<std::uint8_t> SomeProgram(std::size_t n = 300) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return bytes;
}

struct Verified {
  LONG result = static_cast<LONG>(0xdeadbeef);
  bool hasSigner = false;
  DWORD elements = 0;
  std::u16string leafName;
  std::u16string rootName;
};

std::u16string NameOf(PCCERT_CONTEXT cert) {
  WCHAR name[512];
  const DWORD n = CertGetNameStringW(cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
  return n >= 1 ? std::u16string(name, n - 1) : u"?";
}

// The verify-then-close sequence a caller makes, reading what the provider leaves in between.
Verified Verify(const char16_t* path) {
  WINTRUST_FILE_INFO file{sizeof(WINTRUST_FILE_INFO), path, nullptr, nullptr};
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | WTD_CACHE_ONLY_URL_RETRIEVAL;
  data.hWVTStateData = reinterpret_cast<HANDLE>(0xdeadbeef);
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  Verified out;
  out.result = WinVerifyTrust(nullptr, &action, &data);
  if (CRYPT_PROVIDER_DATA* prov = WTHelperProvDataFromStateData(data.hWVTStateData)) {
    EXPECT_EQ(prov->dwFinalError, static_cast<DWORD>(out.result));
    if (prov->csSigners > 0 && prov->pasSigners[0].pChainContext) {
      out.hasSigner = true;
      const CERT_CHAIN_CONTEXT* chain = prov->pasSigners[0].pChainContext;
      EXPECT_EQ(chain->cChain, 1u);
      out.elements = chain->rgpChain[0]->cElement;
      out.leafName = NameOf(chain->rgpChain[0]->rgpElement[0]->pCertContext);
      out.rootName = NameOf(chain->rgpChain[0]->rgpElement[out.elements - 1]->pCertContext);
    }
  } else {
    ADD_FAILURE() << "a verification keeps its state, whatever its result";
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), 0);
  return out;
}

class WinVerifyTrustTest : public ::testing::Test {
 protected:
  testing_support::TempMachine machine_;
  std::filesystem::path host_ = machine_.Host(kFile);
};

enum class Signer { kNone, kCompany, kExpired, kUntrusted, kOther, kNoCodeSigning };

const testca::Issued& IssuedFor(Signer s) {
  const auto& ca = TestAuthority();
  switch (s) {
    case Signer::kExpired: return ca.expired;
    case Signer::kUntrusted: return ca.untrusted;
    case Signer::kOther: return ca.otherCompany;
    case Signer::kNoCodeSigning: return ca.noCodeSigning;
    default: return ca.company;
  }
}

struct SignerCase {
  const char* what;
  Signer signer;
  Carried carried;
  bool trustRoot;
  LONG result;
  const char16_t* leaf;  // null: no signer in the provider data
  DWORD elements;
};

TEST_F(WinVerifyTrustTest, ResultsAndSignerForEachKindOfCertificate) {
  const SignerCase cases[] = {
      {"company", Signer::kCompany, Carried::kIssuer, true, 0, u"Tarnwell", 3},
      {"company, root carried too", Signer::kCompany, Carried::kIssuerAndRoot, true, 0, u"Tarnwell", 3},
      {"expired", Signer::kExpired, Carried::kIssuer, true, CERT_E_EXPIRED, u"Tarnwell", 3},
      {"self-made root, carried", Signer::kUntrusted, Carried::kIssuer, true, CERT_E_UNTRUSTEDROOT, u"Tarnwell", 2},
      {"self-made root, not carried", Signer::kUntrusted, Carried::kNothing, true, CERT_E_CHAINING, u"Tarnwell", 1},
      {"issuer not carried", Signer::kCompany, Carried::kNothing, true, CERT_E_CHAINING, u"Tarnwell", 1},
      {"test root not trusted here", Signer::kCompany, Carried::kIssuerAndRoot, false, CERT_E_UNTRUSTEDROOT,
       u"Tarnwell", 3},
      {"expired and untrusted", Signer::kExpired, Carried::kIssuerAndRoot, false, CERT_E_UNTRUSTEDROOT, u"Tarnwell", 3},
      {"another company", Signer::kOther, Carried::kIssuer, true, 0, u"Quillmere Software", 3},
      {"no code-signing use", Signer::kNoCodeSigning, Carried::kIssuer, true, CERT_E_WRONG_USAGE, u"Tarnwell", 3},
      {"unsigned", Signer::kNone, Carried::kNothing, true, TRUST_E_NOSIGNATURE, nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(machine_.Root() / "certs");
    if (c.trustRoot) testing_support::TrustTestRoot();
    WriteHostFile(host_, SomeProgram());
    if (c.signer != Signer::kNone) testing_support::SignHostFile(host_, IssuedFor(c.signer), c.carried);
    const Verified v = Verify(kFile);
    EXPECT_EQ(v.result, c.result);
    EXPECT_EQ(v.hasSigner, c.leaf != nullptr);
    if (c.leaf) {
      EXPECT_EQ(text::Utf16ToUtf8(v.leafName), text::Utf16ToUtf8(c.leaf));
      EXPECT_EQ(v.elements, c.elements);
    }
  }
}

TEST_F(WinVerifyTrustTest, IntermediateFromTheMachineStoreCompletesTheChain) {
  testing_support::TrustTestRoot();
  WriteHostFile(host_, SomeProgram());
  testing_support::SignHostFile(host_, TestAuthority().company, Carried::kNothing);
  ASSERT_EQ(Verify(kFile).result, CERT_E_CHAINING);
  std::string error;
  ASSERT_TRUE(
      trust::CertStores(machine_.Root()).Add(trust::StoreName::kCa, TestAuthority().intermediate.cert.get(), error));
  const Verified v = Verify(kFile);
  EXPECT_EQ(v.result, 0);
  EXPECT_EQ(v.elements, 3u);
  EXPECT_EQ(text::Utf16ToUtf8(v.rootName), "Orvy Test Root CA");
}

TEST_F(WinVerifyTrustTest, AnIntermediateAloneIsNotARoot) {
  std::string error;
  ASSERT_TRUE(
      trust::CertStores(machine_.Root()).Add(trust::StoreName::kCa, TestAuthority().intermediate.cert.get(), error));
  WriteHostFile(host_, SomeProgram());
  testing_support::SignHostFile(host_, TestAuthority().company, Carried::kIssuerAndRoot);
  EXPECT_EQ(Verify(kFile).result, CERT_E_UNTRUSTEDROOT);
}

TEST_F(WinVerifyTrustTest, ResigningReplacesTheSignature) {
  testing_support::TrustTestRoot();
  WriteHostFile(host_, SomeProgram());
  testing_support::SignHostFile(host_, TestAuthority().otherCompany);
  testing_support::SignHostFile(host_, TestAuthority().company);
  EXPECT_EQ(text::Utf16ToUtf8(Verify(kFile).leafName), "Tarnwell");
  const std::vector<std::uint8_t> bytes = ReadHostFile(host_);
  const auto block = trust::FindSignatureBlock(bytes);
  ASSERT_TRUE(block);
  EXPECT_EQ(std::vector<std::uint8_t>(block->content.begin(), block->content.end()), SomeProgram());
}

// Any single changed byte of a signed file makes it fail: in the content, the signature or the
// trailer; and so does cutting the block or its trailer short. Every byte goes through the
// reader; a few through WinVerifyTrust itself.
TEST_F(WinVerifyTrustTest, EveryChangedByteFails) {
  testing_support::TrustTestRoot();
  WriteHostFile(host_, SomeProgram(64));
  testing_support::SignHostFile(host_, TestAuthority().company);
  const std::vector<std::uint8_t> good = ReadHostFile(host_);
  ASSERT_EQ(Verify(kFile).result, 0);
  trust::TrustAnchors anchors;
  anchors.roots = trust::CertStores(machine_.Root()).TrustedRoots(anchors.intermediates);
  ASSERT_EQ(trust::CheckSignedBytes(good, anchors).result, 0);

  const std::size_t cmsStart = 64;
  const std::size_t trailerStart = good.size() - trust::kTrailerSize;
  for (std::size_t at = 0; at < good.size(); ++at) {
    auto bad = good;
    bad[at] ^= 0x01;
    const LONG result = trust::CheckSignedBytes(bad, anchors).result;
    if (at < cmsStart) {
      EXPECT_EQ(result, TRUST_E_BAD_DIGEST) << "content byte " << at;
    } else if (at >= trailerStart) {
      EXPECT_EQ(result, TRUST_E_NOSIGNATURE) << "trailer byte " << at;
    } else {
      EXPECT_NE(result, 0) << "signature byte " << at - cmsStart;
    }
  }
  const std::pair<const char*, std::size_t> cuts[] = {
      {"last byte", good.size() - 1}, {"trailer", trailerStart}, {"half the block", (cmsStart + trailerStart) / 2}};
  for (const auto& [what, size] : cuts) {
    SCOPED_TRACE(what);
    WriteHostFile(host_, std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(size)));
    EXPECT_EQ(Verify(kFile).result, TRUST_E_NOSIGNATURE);
  }
  for (std::size_t at : {std::size_t{0}, cmsStart - 1, good.size() - 1}) {
    auto bad = good;
    bad[at] ^= 0x80;
    WriteHostFile(host_, bad);
    EXPECT_NE(Verify(kFile).result, 0) << "byte " << at;
  }
}

TEST_F(WinVerifyTrustTest, FilesThatCannotBeRead) {
  WriteHostFile(host_, {});
  EXPECT_EQ(Verify(u"C:\\Program Files (x86)\\Orvy\\missing.dll").result, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Verify(u"C:\\No Such Folder\\missing.dll").result, HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Verify(u"C:\\Windows").result, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Verify(kFile).result, TRUST_E_NOSIGNATURE);
}

TEST_F(WinVerifyTrustTest, RefusesWhatItDoesNotServe) {
  WriteHostFile(host_, SomeProgram());
  WINTRUST_FILE_INFO file{sizeof(WINTRUST_FILE_INFO), kFile, nullptr, nullptr};
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = WTD_STATEACTION_IGNORE;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  GUID other = action;
  other.Data1 ^= 1;

  EXPECT_EQ(WinVerifyTrust(nullptr, &other, &data), TRUST_E_ACTION_UNKNOWN);
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, nullptr), E_INVALIDARG);
  data.dwUnionChoice = WTD_CHOICE_CATALOG;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), TRUST_E_SUBJECT_FORM_UNKNOWN);
  data.dwUnionChoice = WTD_CHOICE_FILE;
  // Without a kept state nothing is left behind, and closing it is refused.
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), TRUST_E_NOSIGNATURE);
  EXPECT_EQ(data.hWVTStateData, nullptr);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  data.hWVTStateData = reinterpret_cast<HANDLE>(0xdeadbeef);
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), E_INVALIDARG);
  EXPECT_EQ(WTHelperProvDataFromStateData(reinterpret_cast<HANDLE>(0xdeadbeef)), nullptr);

  // A closed state is gone: its provider data cannot be reached and a second close fails.
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.hWVTStateData = nullptr;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), TRUST_E_NOSIGNATURE);
  const HANDLE state = data.hWVTStateData;
  ASSERT_NE(WTHelperProvDataFromStateData(state), nullptr);
  EXPECT_EQ(WTHelperProvDataFromStateData(state)->csSigners, 0u);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), 0);
  EXPECT_EQ(WTHelperProvDataFromStateData(state), nullptr);
  data.hWVTStateData = state;
  EXPECT_EQ(WinVerifyTrust(nullptr, &action, &data), E_INVALIDARG);
}

}  // namespace
