#pragma once
// The certificate structures of crypt32 that a signature check walks, and the one name call it
// makes. Only the fields callers read are here, under their Windows names.
#include "platform/types.h"

namespace win {

inline constexpr DWORD X509_ASN_ENCODING = 0x00000001;
inline constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;

struct CERT_INFO {
  DWORD dwVersion;     // 0 for a version-1 certificate, 2 for version 3
  FILETIME NotBefore;  // UTC
  FILETIME NotAfter;   // UTC
};

struct CERT_CONTEXT {
  DWORD dwCertEncodingType;  // X509_ASN_ENCODING
  BYTE* pbCertEncoded;       // the DER certificate
  DWORD cbCertEncoded;
  CERT_INFO* pCertInfo;
  void* hCertStore;
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;

// CERT_TRUST_STATUS error bits.
inline constexpr DWORD CERT_TRUST_NO_ERROR = 0x00000000;
inline constexpr DWORD CERT_TRUST_IS_NOT_TIME_VALID = 0x00000001;
inline constexpr DWORD CERT_TRUST_IS_NOT_SIGNATURE_VALID = 0x00000008;
inline constexpr DWORD CERT_TRUST_IS_NOT_VALID_FOR_USAGE = 0x00000010;
inline constexpr DWORD CERT_TRUST_IS_UNTRUSTED_ROOT = 0x00000020;
inline constexpr DWORD CERT_TRUST_INVALID_BASIC_CONSTRAINTS = 0x00000400;
inline constexpr DWORD CERT_TRUST_IS_PARTIAL_CHAIN = 0x00010000;

struct CERT_TRUST_STATUS {
  DWORD dwErrorStatus;
  DWORD dwInfoStatus;
};

struct CERT_CHAIN_ELEMENT {
  DWORD cbSize;
  PCCERT_CONTEXT pCertContext;
  CERT_TRUST_STATUS TrustStatus;
};
using PCERT_CHAIN_ELEMENT = CERT_CHAIN_ELEMENT*;

// One chain from the end certificate (element 0) towards a root.
struct CERT_SIMPLE_CHAIN {
  DWORD cbSize;
  CERT_TRUST_STATUS TrustStatus;
  DWORD cElement;
  PCERT_CHAIN_ELEMENT* rgpElement;
};
using PCERT_SIMPLE_CHAIN = CERT_SIMPLE_CHAIN*;

struct CERT_CHAIN_CONTEXT {
  DWORD cbSize;
  CERT_TRUST_STATUS TrustStatus;
  DWORD cChain;
  PCERT_SIMPLE_CHAIN* rgpChain;
};
using PCCERT_CHAIN_CONTEXT = const CERT_CHAIN_CONTEXT*;

inline constexpr DWORD CERT_NAME_EMAIL_TYPE = 1;
inline constexpr DWORD CERT_NAME_SIMPLE_DISPLAY_TYPE = 4;
inline constexpr DWORD CERT_NAME_ISSUER_FLAG = 0x1;

// The subject's (or with CERT_NAME_ISSUER_FLAG the issuer's) name. CERT_NAME_SIMPLE_DISPLAY_TYPE:
// the common name, else the organizational unit, else the organization, else the e-mail address
// (in the name, then as an RFC 822 alternative name); CERT_NAME_EMAIL_TYPE: the e-mail address.
// Returns the characters needed or written, the terminator included, so never 0: a certificate
// without such a name gives 1 and an empty string. A null buffer or a zero size asks for the
// size; a short buffer receives the name cut to fit, terminated. Other types give 1 and "".
DWORD CertGetNameStringW(PCCERT_CONTEXT cert, DWORD type, DWORD flags, void* typePara, LPWSTR name, DWORD nameChars);

}  // namespace win
