// Any bytes as a signed file: the appended-signature reader, the CMS decoder, the chain
// builder and the certificate name reader must give a result, never crash or read outside.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/linux/trust/signature_verifier.h"
#include "platform/wincrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace trust = win::backend::trust;
  static const trust::TrustAnchors anchors = [] {
    trust::TrustAnchors a;
    a.roots.reset(X509_STORE_new());
    return a;
  }();
  const trust::SignatureCheck check = trust::CheckSignedBytes(std::span(data, size), anchors);
  for (const auto& element : check.chain) {
    auto der = trust::ToDer(element.cert.get());
    win::CERT_CONTEXT cert{win::X509_ASN_ENCODING, der.data(), static_cast<win::DWORD>(der.size()), nullptr, nullptr};
    win::WCHAR name[64];
    win::CertGetNameStringW(&cert, win::CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 64);
    win::CertGetNameStringW(&cert, win::CERT_NAME_EMAIL_TYPE, win::CERT_NAME_ISSUER_FLAG, nullptr, name, 64);
  }
  return 0;
}
