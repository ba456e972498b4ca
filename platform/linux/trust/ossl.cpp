#include "platform/linux/trust/ossl.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <fstream>
#include <iterator>

namespace win::backend::trust {
namespace {

bool ReadAll(const std::filesystem::path& file, std::string& bytes, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = file.string() + ": cannot open";
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

X509Ptr Share(X509* cert) {
  X509_up_ref(cert);
  return X509Ptr(cert);
}

std::string TakeCryptoError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "unknown error";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

std::vector<X509Ptr> ReadCertificates(const std::filesystem::path& file, std::string& error) {
  std::vector<X509Ptr> certs;
  std::string bytes;
  if (!ReadAll(file, bytes, error)) return certs;
  if (bytes.find("-----BEGIN") != std::string::npos) {
    BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) certs.emplace_back(cert);
    ERR_clear_error();  // the end of the PEM stream is reported as an error
  } else {
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    if (X509* cert = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()))) certs.emplace_back(cert);
  }
  if (certs.empty()) error = file.string() + ": no certificate in it (" + TakeCryptoError() + ")";
  return certs;
}

KeyPtr ReadPrivateKey(const std::filesystem::path& file, std::string& error) {
  std::string bytes;
  if (!ReadAll(file, bytes, error)) return nullptr;
  BioPtr bio(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
  KeyPtr key(bytes.find("-----BEGIN") != std::string::npos
                 ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                 : d2i_PrivateKey_bio(bio.get(), nullptr));
  if (!key) error = file.string() + ": no private key in it (" + TakeCryptoError() + ")";
  return key;
}

std::vector<unsigned char> ToDer(X509* cert) {
  unsigned char* der = nullptr;
  const int n = i2d_X509(cert, &der);
  if (n <= 0) return {};
  std::vector<unsigned char> out(der, der + n);
  OPENSSL_free(der);
  return out;
}

std::string Thumbprint(X509* cert) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!X509_digest(cert, EVP_sha1(), md, &n)) return {};
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out += kHex[md[i] >> 4];
    out += kHex[md[i] & 15];
  }
  return out;
}

}  // namespace win::backend::trust
