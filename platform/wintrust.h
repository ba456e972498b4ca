#pragma once
// wintrust: verifying a file's code signature (the generic Authenticode action) and reading what
// the provider found. A signed file of the machine carries a detached CMS signature appended to
// its content (see platform/linux/trust/README.md); it is verified against the machine's
// certificate stores.
#include "platform/guid.h"
#include "platform/handle.h"
#include "platform/types.h"
#include "platform/wincrypt.h"

namespace win {

struct HWND__;
using HWND = HWND__*;

// {00AAC56B-CD44-11D0-8CC2-00C04FC295EE}
inline constexpr GUID WINTRUST_ACTION_GENERIC_VERIFY_V2 = {
    0x00aac56b, 0xcd44, 0x11d0, {0x8c, 0xc2, 0x00, 0xc0, 0x4f, 0xc2, 0x95, 0xee}};

struct WINTRUST_FILE_INFO {
  DWORD cbStruct;
  LPCWSTR pcwszFilePath;
  HANDLE hFile;          // must be null: the file is opened by path
  GUID* pgKnownSubject;  // must be null
};

struct WINTRUST_DATA {
  DWORD cbStruct;
  void* pPolicyCallbackData;
  void* pSIPClientData;
  DWORD dwUIChoice;
  DWORD fdwRevocationChecks;
  DWORD dwUnionChoice;
  union {
    WINTRUST_FILE_INFO* pFile;
    void* pOther;  // catalogs, blobs, signers and certificates are not served here
  };
  DWORD dwStateAction;
  HANDLE hWVTStateData;
  LPCWSTR pwszURLReference;
  DWORD dwProvFlags;
  DWORD dwUIContext;
  void* pSignatureSettings;
};

inline constexpr DWORD WTD_UI_ALL = 1;
inline constexpr DWORD WTD_UI_NONE = 2;
inline constexpr DWORD WTD_UI_NOBAD = 3;
inline constexpr DWORD WTD_UI_NOGOOD = 4;

inline constexpr DWORD WTD_REVOKE_NONE = 0;
inline constexpr DWORD WTD_REVOKE_WHOLECHAIN = 1;

inline constexpr DWORD WTD_CHOICE_FILE = 1;
inline constexpr DWORD WTD_CHOICE_CATALOG = 2;
inline constexpr DWORD WTD_CHOICE_BLOB = 3;
inline constexpr DWORD WTD_CHOICE_SIGNER = 4;
inline constexpr DWORD WTD_CHOICE_CERT = 5;

inline constexpr DWORD WTD_STATEACTION_IGNORE = 0;
inline constexpr DWORD WTD_STATEACTION_VERIFY = 1;
inline constexpr DWORD WTD_STATEACTION_CLOSE = 2;

inline constexpr DWORD WTD_REVOCATION_CHECK_NONE = 0x00000010;
inline constexpr DWORD WTD_REVOCATION_CHECK_END_CERT = 0x00000020;
inline constexpr DWORD WTD_REVOCATION_CHECK_CHAIN = 0x00000040;
inline constexpr DWORD WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT = 0x00000080;
inline constexpr DWORD WTD_CACHE_ONLY_URL_RETRIEVAL = 0x00001000;

// Results (HRESULTs returned as LONG).
inline constexpr LONG TRUST_E_PROVIDER_UNKNOWN = static_cast<LONG>(0x800B0001);
inline constexpr LONG TRUST_E_ACTION_UNKNOWN = static_cast<LONG>(0x800B0002);
inline constexpr LONG TRUST_E_SUBJECT_FORM_UNKNOWN = static_cast<LONG>(0x800B0003);
inline constexpr LONG TRUST_E_NOSIGNATURE = static_cast<LONG>(0x800B0100);
inline constexpr LONG CERT_E_EXPIRED = static_cast<LONG>(0x800B0101);
inline constexpr LONG CERT_E_UNTRUSTEDROOT = static_cast<LONG>(0x800B0109);
inline constexpr LONG CERT_E_CHAINING = static_cast<LONG>(0x800B010A);
inline constexpr LONG TRUST_E_FAIL = static_cast<LONG>(0x800B010B);
inline constexpr LONG CERT_E_WRONG_USAGE = static_cast<LONG>(0x800B0110);
inline constexpr LONG TRUST_E_CERT_SIGNATURE = static_cast<LONG>(0x80096004);
inline constexpr LONG TRUST_E_BAD_DIGEST = static_cast<LONG>(0x80096010);
inline constexpr LONG TRUST_E_BASIC_CONSTRAINTS = static_cast<LONG>(0x80096019);

// One signer of the file, with the certificate chain built for it.
struct CRYPT_PROVIDER_SGNR {
  DWORD cbStruct;
  FILETIME sftVerifyAsOf;  // the signing time the signature carries, else the time of the check
  DWORD csCertChain;       // the chain's certificates, leaf first
  void* pasCertChain;      // not served; read pChainContext
  DWORD dwSignerType;
  void* psSigner;
  DWORD dwError;  // this signer's own result (0 or one of the codes above)
  DWORD csCounterSigners;
  CRYPT_PROVIDER_SGNR* pasCounterSigners;
  PCCERT_CHAIN_CONTEXT pChainContext;
};

// What the provider found, owned by the verification state until WTD_STATEACTION_CLOSE.
struct CRYPT_PROVIDER_DATA {
  DWORD cbStruct;
  WINTRUST_DATA* pWintrustData;
  BOOL fOpenedFile;
  HWND hWndParent;
  GUID* pgActionID;
  DWORD dwError;
  DWORD csSigners;
  CRYPT_PROVIDER_SGNR* pasSigners;
  DWORD dwFinalError;  // the result WinVerifyTrust returned
};

// WINTRUST_ACTION_GENERIC_VERIFY_V2 on a file named by path (WTD_CHOICE_FILE, no handle, no
// known subject). UI choices are accepted and nothing is ever shown; revocation is not checked
// (the machine has no revocation lists), whatever is asked. WTD_STATEACTION_VERIFY keeps the
// state in hWVTStateData, also on failure, for WTHelperProvDataFromStateData; the caller must end
// it with WTD_STATEACTION_CLOSE (same data). WTD_STATEACTION_IGNORE verifies and keeps nothing.
//
// Results: 0; TRUST_E_NOSIGNATURE (no signature, or one that cannot be read); TRUST_E_BAD_DIGEST
// (content or signature changed after signing); and for the signer's chain, the first that
// applies of TRUST_E_CERT_SIGNATURE, TRUST_E_BASIC_CONSTRAINTS, CERT_E_CHAINING (reaches no root),
// CERT_E_UNTRUSTEDROOT (ends in a root the machine does not trust), CERT_E_WRONG_USAGE (a
// certificate that excludes code signing), CERT_E_EXPIRED (a certificate outside its validity
// now): a chain that is both expired and untrusted gives CERT_E_UNTRUSTEDROOT. A file that
// cannot be opened gives HRESULT_FROM_WIN32 of the open error; bad arguments E_INVALIDARG
// (TRUST_E_SUBJECT_FORM_UNKNOWN for other subjects, TRUST_E_ACTION_UNKNOWN for other actions).
LONG WinVerifyTrust(HWND window, GUID* action, void* data);

// The provider data of a state kept by WTD_STATEACTION_VERIFY; null for anything else.
CRYPT_PROVIDER_DATA* WTHelperProvDataFromStateData(HANDLE state);

}  // namespace win
