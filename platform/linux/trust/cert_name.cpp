// CertGetNameStringW: a certificate's name as Windows shows it.
#include <openssl/x509v3.h>

#include <algorithm>
#include <string>

#include "platform/linux/trust/ossl.h"
#include "platform/wincrypt.h"
#include "text/codepage.h"

namespace win {
namespace {

std::string EntryText(X509_NAME* name, int nid) {
  const int index = name ? X509_NAME_get_index_by_NID(name, nid, -1) : -1;
  if (index < 0) return {};
  unsigned char* utf8 = nullptr;
  const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
  if (n < 0) return {};
  std::string out(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n));
  OPENSSL_free(utf8);
  return out;
}

std::string AltEmail(X509* cert, bool issuer) {
  auto* names = static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(cert, issuer ? NID_issuer_alt_name : NID_subject_alt_name, nullptr, nullptr));
  std::string out;
  for (int i = 0; names && i < sk_GENERAL_NAME_num(names) && out.empty(); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
    if (name->type == GEN_EMAIL) {
      const ASN1_IA5STRING* s = name->d.rfc822Name;
      out.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)),
                 static_cast<std::size_t>(ASN1_STRING_length(s)));
    }
  }
  GENERAL_NAMES_free(names);
  return out;
}

std::string FirstNonEmpty(std::string a, std::string b) { return a.empty() ? b : a; }

std::string NameOf(X509* cert, DWORD type, bool issuer) {
  X509_NAME* name = issuer ? X509_get_issuer_name(cert) : X509_get_subject_name(cert);
  switch (type) {
    case CERT_NAME_SIMPLE_DISPLAY_TYPE:
      for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
        std::string text = EntryText(name, nid);
        if (!text.empty()) return text;
      }
      return AltEmail(cert, issuer);
    case CERT_NAME_EMAIL_TYPE: return FirstNonEmpty(AltEmail(cert, issuer), EntryText(name, NID_pkcs9_emailAddress));
    default: return {};
  }
}

}  // namespace

DWORD CertGetNameStringW(PCCERT_CONTEXT cert, DWORD type, DWORD flags, void* /*typePara*/, LPWSTR name,
                         DWORD nameChars) {
  std::u16string text;
  if (cert && cert->pbCertEncoded && cert->cbCertEncoded > 0) {
    const unsigned char* p = cert->pbCertEncoded;
    backend::trust::X509Ptr x509(d2i_X509(nullptr, &p, static_cast<long>(cert->cbCertEncoded)));
    if (x509) text = ::text::Utf8ToUtf16(NameOf(x509.get(), type, (flags & CERT_NAME_ISSUER_FLAG) != 0));
    backend::trust::TakeCryptoError();
  }
  const DWORD needed = static_cast<DWORD>(text.size()) + 1;
  if (!name || nameChars == 0) return needed;
  const DWORD copied = std::min<DWORD>(needed - 1, nameChars - 1);
  text.copy(name, copied);
  name[copied] = u'\0';
  return copied + 1;
}

}  // namespace win
