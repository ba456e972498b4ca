#include "platform/linux/trust/code_signer.h"

#include <climits>

#include "platform/linux/trust/signature_block.h"

namespace win::backend::trust {

std::optional<std::vector<std::uint8_t>> SignBytes(std::span<const std::uint8_t> file, X509* cert, EVP_PKEY* key,
                                                   const std::vector<X509Ptr>& chain, std::string& error) {
  if (X509_check_private_key(cert, key) != 1) {
    error = "the key does not belong to the certificate";
    TakeCryptoError();
    return std::nullopt;
  }
  const std::span<const std::uint8_t> content = UnsignedContent(file);
  if (content.size() > INT_MAX) {
    error = "the file is too large to sign (2 GiB at most)";
    return std::nullopt;
  }
  X509StackPtr extra(sk_X509_new_null());
  for (const auto& c : chain) {
    if (!extra || !sk_X509_push(extra.get(), c.get())) {
      error = "out of memory";
      return std::nullopt;
    }
    X509_up_ref(c.get());
  }
  constexpr unsigned kFlags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL;
  CmsPtr cms(CMS_sign(nullptr, nullptr, extra.get(), nullptr, kFlags));
  BioPtr data(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
  if (!cms || !data || !CMS_add1_signer(cms.get(), cert, key, EVP_sha256(), kFlags) ||
      !CMS_final(cms.get(), data.get(), nullptr, kFlags)) {
    error = "signing failed (" + TakeCryptoError() + ")";
    return std::nullopt;
  }
  unsigned char* der = nullptr;
  const int n = i2d_CMS_ContentInfo(cms.get(), &der);
  if (n <= 0) {
    error = "the signature cannot be encoded (" + TakeCryptoError() + ")";
    return std::nullopt;
  }
  auto out = AppendSignatureBlock(content, std::span<const std::uint8_t>(der, static_cast<std::size_t>(n)));
  OPENSSL_free(der);
  return out;
}

}  // namespace win::backend::trust
