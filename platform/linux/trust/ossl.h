#pragma once
// Owners for the libcrypto objects of the signature code, and reading certificates and keys.
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace win::backend::trust {

struct OsslFree {
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(X509_STORE* p) const { X509_STORE_free(p); }
  void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
  void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
using BioPtr = std::unique_ptr<BIO, OsslFree>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, OsslFree>;
using KeyPtr = std::unique_ptr<EVP_PKEY, OsslFree>;
using X509Ptr = std::unique_ptr<X509, OsslFree>;
using StorePtr = std::unique_ptr<X509_STORE, OsslFree>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, OsslFree>;
using X509StackPtr = std::unique_ptr<STACK_OF(X509), OsslFree>;

// A new reference to `cert`.
X509Ptr Share(X509* cert);

// Every certificate of a PEM file (one or more) or of a DER file (one). Empty on failure, with
// `error` saying why.
std::vector<X509Ptr> ReadCertificates(const std::filesystem::path& file, std::string& error);
// A private key from a PEM or DER file (unencrypted).
KeyPtr ReadPrivateKey(const std::filesystem::path& file, std::string& error);

// The DER encoding; empty on failure.
std::vector<unsigned char> ToDer(X509* cert);
// The SHA-1 thumbprint in upper-case hexadecimal, as Windows names a certificate in its stores.
std::string Thumbprint(X509* cert);
// The first libcrypto error queued, as text (the queue is cleared).
std::string TakeCryptoError();

}  // namespace win::backend::trust
