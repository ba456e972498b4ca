#pragma once
// Checking an appended signature: the block is found and decoded, the content's digest and the
// signer's signature are checked, and the signer's certificate is chained to the machine's
// roots. Works on the file's bytes only, so that any bytes give a result and never a read
// outside them.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/linux/trust/ossl.h"
#include "platform/types.h"

namespace win::backend::trust {

struct TrustAnchors {
  StorePtr roots;                      // trusted
  std::vector<X509Ptr> intermediates;  // only to build chains with
};

struct ChainCertificate {
  X509Ptr cert;
  DWORD trustErrors = 0;  // CERT_TRUST_* error bits of this element
};

struct SignatureCheck {
  LONG result = 0;                      // 0 or a WinVerifyTrust result (platform/wintrust.h)
  std::vector<ChainCertificate> chain;  // the signer's chain, leaf first; empty without a signer
  DWORD chainErrors = 0;                // the CERT_TRUST_* error bits of the whole chain
};

SignatureCheck CheckSignedBytes(std::span<const std::uint8_t> file, const TrustAnchors& anchors);

}  // namespace win::backend::trust
