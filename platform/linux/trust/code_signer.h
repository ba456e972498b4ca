#pragma once
// Signing a file's content: a detached CMS SignedData over its SHA-256 digest, with the signer's
// certificate, the chain given and a signing time, appended as signature_block.h describes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/trust/ossl.h"

namespace win::backend::trust {

// The signed file: the content of `file` without any earlier signature, then the new block.
// `chain`: certificates to carry beside the signer's (intermediates, and a root if the
// verifier is to see it). nullopt with `error` when the key does not match or signing fails.
std::optional<std::vector<std::uint8_t>> SignBytes(std::span<const std::uint8_t> file, X509* cert, EVP_PKEY* key,
                                                   const std::vector<X509Ptr>& chain, std::string& error);

}  // namespace win::backend::trust
