#include "uninstall/signature_check.h"

#include <string>

#include "base/os/os_helpers.h"
#include "platform/files.h"
#include "platform/wintrust.h"
#include "text/crt.h"

namespace signature_check_detail {
namespace {

// Verify, read the first signer's leaf name, always close the state.
class TrustVerification {
 public:
  explicit TrustVerification(const char16_t* path) : file_{sizeof(win::WINTRUST_FILE_INFO), path, nullptr, nullptr} {
    data_.cbStruct = sizeof(win::WINTRUST_DATA);
    data_.dwUIChoice = win::WTD_UI_NONE;
    data_.fdwRevocationChecks = win::WTD_REVOKE_NONE;
    data_.dwUnionChoice = win::WTD_CHOICE_FILE;
    data_.pFile = &file_;
    data_.dwStateAction = win::WTD_STATEACTION_VERIFY;
    data_.dwProvFlags = win::WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | win::WTD_CACHE_ONLY_URL_RETRIEVAL;
    result_ = win::WinVerifyTrust(nullptr, &action_, &data_);
  }
  ~TrustVerification() {
    data_.dwStateAction = win::WTD_STATEACTION_CLOSE;
    win::WinVerifyTrust(nullptr, &action_, &data_);
  }
  TrustVerification(const TrustVerification&) = delete;
  TrustVerification& operator=(const TrustVerification&) = delete;

  win::LONG Result() const { return result_; }

  // The simple display name of the first signer's leaf certificate; false when any link of the
  // way there is missing or the name is empty or too long for 512 characters.
  bool SignerName(std::u16string& name) const {
    const win::CRYPT_PROVIDER_DATA* prov = win::WTHelperProvDataFromStateData(data_.hWVTStateData);
    if (!prov || prov->csSigners == 0 || !prov->pasSigners) return false;
    const win::CERT_CHAIN_CONTEXT* chain = prov->pasSigners[0].pChainContext;
    if (!chain || chain->cChain == 0 || !chain->rgpChain || !chain->rgpChain[0]) return false;
    const win::CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
    if (simple->cElement == 0 || !simple->rgpElement || !simple->rgpElement[0]) return false;
    const win::CERT_CONTEXT* leaf = simple->rgpElement[0]->pCertContext;
    if (!leaf) return false;
    win::WCHAR buffer[512];
    const win::DWORD n = win::CertGetNameStringW(leaf, win::CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buffer, 512);
    if (n < 1 || n > 511) return false;
    name.assign(buffer, n - 1);
    return true;
  }

 private:
  win::GUID action_ = win::WINTRUST_ACTION_GENERIC_VERIFY_V2;
  win::WINTRUST_FILE_INFO file_;
  win::WINTRUST_DATA data_{};
  win::LONG result_;
};

}  // namespace

bool CheckSigner(const char16_t* path, const char16_t* expected, bool acceptUntrustedRoot, Version version) {
  try {
    if (!path || !win::PathFileExistsW(path)) return false;
    // Windows before Vista cannot verify these signatures; only an answered query says so.
    if (version.read && version.major < 6) return true;
    TrustVerification verification(path);
    const win::LONG result = verification.Result();
    const bool accepted =
        result == 0 || result == win::CERT_E_EXPIRED || (acceptUntrustedRoot && result == win::CERT_E_UNTRUSTEDROOT);
    std::u16string name;
    if (!accepted || !verification.SignerName(name)) return false;
    const std::u16string company = expected ? std::u16string() : GetCompanyName();
    return text::EqualsNoCase(name, expected ? std::u16string_view(expected) : std::u16string_view(company));
  } catch (...) {
    return false;
  }
}

}  // namespace signature_check_detail

namespace {

signature_check_detail::Version WindowsVersion() {
  const auto v = GetNtVersionNumbers();
  return {v.has_value(), v ? v->major : 0};
}

}  // namespace

bool CheckCompanySignature(const char16_t* path, SignatureUse use) {
  return signature_check_detail::CheckSigner(path, nullptr, use == SignatureUse::kDeleteInstallFolderItem,
                                             WindowsVersion());
}

bool CheckSignerName(const char16_t* path, const char16_t* expected) {
  if (!expected) return true;
  return signature_check_detail::CheckSigner(path, expected, false, WindowsVersion());
}
