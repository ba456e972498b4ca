#include "platform/linux/trust/signature_verifier.h"

#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509v3.h>

#include <climits>
#include <memory>

#include "platform/linux/trust/signature_block.h"
#include "platform/wintrust.h"

namespace win::backend::trust {
namespace {

// CERT_TRUST_* bits for one verification error of libcrypto.
DWORD TrustBitsOf(int error) {
  switch (error) {
    case X509_V_OK: return 0;
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
    case X509_V_ERR_ERROR_IN_CERT_NOT_BEFORE_FIELD:
    case X509_V_ERR_ERROR_IN_CERT_NOT_AFTER_FIELD: return CERT_TRUST_IS_NOT_TIME_VALID;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED: return CERT_TRUST_IS_UNTRUSTED_ROOT;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return CERT_TRUST_IS_PARTIAL_CHAIN;
    case X509_V_ERR_INVALID_CA:
    case X509_V_ERR_PATH_LENGTH_EXCEEDED: return CERT_TRUST_INVALID_BASIC_CONSTRAINTS;
    case X509_V_ERR_INVALID_PURPOSE: return CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
    default:
      // Bad signatures, undecodable keys and whatever else makes the chain worthless.
      return CERT_TRUST_IS_NOT_SIGNATURE_VALID;
  }
}

struct ChainErrors {
  std::vector<DWORD> byDepth;
};

int RecordError(int /*ok*/, X509_STORE_CTX* ctx) {
  auto* errors = static_cast<ChainErrors*>(X509_STORE_CTX_get_app_data(ctx));
  const int depth = X509_STORE_CTX_get_error_depth(ctx);
  const DWORD bits = TrustBitsOf(X509_STORE_CTX_get_error(ctx));
  if (errors && depth >= 0 && depth < 64) {
    if (errors->byDepth.size() <= static_cast<std::size_t>(depth)) errors->byDepth.resize(depth + 1);
    errors->byDepth[depth] |= bits;
  }
  // Go on: every problem of the chain is collected, and the chain is built as far as it goes.
  return 1;
}

// A certificate that names its uses and leaves code signing out.
bool ExcludesCodeSigning(X509* cert, bool leaf) {
  const uint32_t flags = X509_get_extension_flags(cert);
  if ((flags & EXFLAG_XKUSAGE) && !(X509_get_extended_key_usage(cert) & (XKU_CODE_SIGN | XKU_ANYEKU))) return true;
  return leaf && (flags & EXFLAG_KUSAGE) && !(X509_get_key_usage(cert) & KU_DIGITAL_SIGNATURE);
}

// The worst problem first: a chain that is both expired and untrusted is untrusted, so that an
// expired certificate from nowhere is never taken for an expired one of a known authority.
LONG ResultOf(DWORD chainErrors) {
  if (chainErrors & CERT_TRUST_IS_NOT_SIGNATURE_VALID) return TRUST_E_CERT_SIGNATURE;
  if (chainErrors & CERT_TRUST_INVALID_BASIC_CONSTRAINTS) return TRUST_E_BASIC_CONSTRAINTS;
  if (chainErrors & CERT_TRUST_IS_PARTIAL_CHAIN) return CERT_E_CHAINING;
  if (chainErrors & CERT_TRUST_IS_UNTRUSTED_ROOT) return CERT_E_UNTRUSTEDROOT;
  if (chainErrors & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) return CERT_E_WRONG_USAGE;
  if (chainErrors & CERT_TRUST_IS_NOT_TIME_VALID) return CERT_E_EXPIRED;
  return 0;
}

void CheckChain(X509* signer, STACK_OF(X509) * carried, const TrustAnchors& anchors, SignatureCheck& out) {
  X509StackPtr untrusted(sk_X509_new_null());
  StoreCtxPtr ctx(X509_STORE_CTX_new());
  if (!untrusted || !ctx) {
    out.result = TRUST_E_FAIL;
    return;
  }
  for (int i = 0; carried && i < sk_X509_num(carried); ++i) {
    X509* c = sk_X509_value(carried, i);
    if (sk_X509_push(untrusted.get(), c)) X509_up_ref(c);
  }
  for (const auto& c : anchors.intermediates) {
    if (sk_X509_push(untrusted.get(), c.get())) X509_up_ref(c.get());
  }
  ChainErrors errors;
  if (!X509_STORE_CTX_init(ctx.get(), anchors.roots.get(), signer, untrusted.get())) {
    out.result = TRUST_E_FAIL;
    return;
  }
  X509_STORE_CTX_set_app_data(ctx.get(), &errors);
  X509_STORE_CTX_set_verify_cb(ctx.get(), RecordError);
  const int verified = X509_verify_cert(ctx.get());
  X509StackPtr chain(X509_STORE_CTX_get1_chain(ctx.get()));
  if (!chain || sk_X509_num(chain.get()) == 0) {
    chain.reset(sk_X509_new_null());
    if (chain && sk_X509_push(chain.get(), signer)) X509_up_ref(signer);
  }
  if (verified <= 0 && errors.byDepth.empty())
    errors.byDepth.push_back(TrustBitsOf(X509_STORE_CTX_get_error(ctx.get())));
  const int n = chain ? sk_X509_num(chain.get()) : 0;
  for (int i = 0; i < n; ++i) {
    X509* c = sk_X509_value(chain.get(), i);
    ChainCertificate element{Share(c), 0};
    if (static_cast<std::size_t>(i) < errors.byDepth.size()) element.trustErrors = errors.byDepth[i];
    if (ExcludesCodeSigning(c, i == 0)) element.trustErrors |= CERT_TRUST_IS_NOT_VALID_FOR_USAGE;
    out.chainErrors |= element.trustErrors;
    out.chain.push_back(std::move(element));
  }
  // Errors reported past the built chain (its missing issuer) belong to the chain as a whole.
  for (std::size_t d = static_cast<std::size_t>(n); d < errors.byDepth.size(); ++d)
    out.chainErrors |= errors.byDepth[d];
  out.result = ResultOf(out.chainErrors);
}

// The SignedData is exactly what a signer of this system writes: version 1, one digest
// algorithm (SHA-256) in the outer list, version-1 signers with SHA-256 and ECDSA or RSA,
// detached data. Fields the CMS checks
// would never look at are held to that too, so that no byte of a signature can be changed
// without the signature failing.
bool IsPlainSignedData(std::span<const std::uint8_t> der) {
  const unsigned char* p = der.data();
  std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())), PKCS7_free);
  if (!p7 || !PKCS7_type_is_signed(p7.get()) || !p7->d.sign) return false;
  const PKCS7_SIGNED* sd = p7->d.sign;
  if (ASN1_INTEGER_get(sd->version) != 1 || sk_X509_ALGOR_num(sd->md_algs) != 1 ||
      OBJ_obj2nid(sk_X509_ALGOR_value(sd->md_algs, 0)->algorithm) != NID_sha256) {
    return false;
  }
  if (!sd->contents || OBJ_obj2nid(sd->contents->type) != NID_pkcs7_data || sd->contents->d.ptr) return false;
  for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(sd->signer_info); ++i) {
    const PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(sd->signer_info, i);
    if (ASN1_INTEGER_get(si->version) != 1 || OBJ_obj2nid(si->digest_alg->algorithm) != NID_sha256) return false;
    switch (OBJ_obj2nid(si->digest_enc_alg->algorithm)) {
      case NID_ecdsa_with_SHA256:
      case NID_rsaEncryption:
      case NID_sha256WithRSAEncryption: break;
      default: return false;
    }
  }
  return true;
}

}  // namespace

SignatureCheck CheckSignedBytes(std::span<const std::uint8_t> file, const TrustAnchors& anchors) {
  SignatureCheck out;
  out.result = TRUST_E_NOSIGNATURE;
  const auto block = FindSignatureBlock(file);
  if (!block || block->content.size() > INT_MAX || block->cms.size() > LONG_MAX) return out;

  const unsigned char* p = block->cms.data();
  CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(block->cms.size())));
  if (!cms || p != block->cms.data() + block->cms.size() || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed ||
      CMS_is_detached(cms.get()) != 1 || !IsPlainSignedData(block->cms)) {
    TakeCryptoError();
    return out;
  }
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  if (!signers || sk_CMS_SignerInfo_num(signers) < 1) return out;
  X509StackPtr carried(CMS_get1_certs(cms.get()));
  CMS_set1_signers_certs(cms.get(), carried.get(), 0);
  CMS_SignerInfo* first = sk_CMS_SignerInfo_value(signers, 0);
  X509* signer = nullptr;
  X509_ALGOR* digest = nullptr;
  CMS_SignerInfo_get0_algs(first, nullptr, &signer, &digest, nullptr);
  if (!signer || !digest || OBJ_obj2nid(digest->algorithm) != NID_sha256) {
    TakeCryptoError();
    return out;
  }

  // The content's digest and every signer's signature over it.
  BioPtr content(BIO_new_mem_buf(block->content.data(), static_cast<int>(block->content.size())));
  if (!content || CMS_verify(cms.get(), carried.get(), nullptr, content.get(), nullptr,
                             CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1) {
    TakeCryptoError();
    out.result = TRUST_E_BAD_DIGEST;
    out.chain.push_back({Share(signer), 0});
    return out;
  }
  CheckChain(signer, carried.get(), anchors, out);
  TakeCryptoError();
  return out;
}

}  // namespace win::backend::trust
