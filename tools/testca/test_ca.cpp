#include "tools/testca/test_ca.h"

#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace testca {
namespace {

using win::backend::trust::BioPtr;
using win::backend::trust::TakeCryptoError;

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!ext) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

bool WritePem(const std::filesystem::path& file, const Issued& item, bool key, std::string& error) {
  BioPtr out(BIO_new_file(file.c_str(), "w"));
  const bool ok =
      out && (key ? PEM_write_bio_PrivateKey(out.get(), item.key.get(), nullptr, nullptr, 0, nullptr, nullptr)
                  : PEM_write_bio_X509(out.get(), item.cert.get()));
  if (!ok) error = file.string() + ": cannot write (" + TakeCryptoError() + ")";
  return ok;
}

}  // namespace

Issued Issue(const std::string& commonName, const std::string& organization, const Issued* issuer, bool ca,
             const std::string& extendedUsage, long startDays, long days, std::string& error) {
  Issued out;
  out.key.reset(EVP_EC_gen("P-256"));
  X509Ptr cert(X509_new());
  unsigned char serial[16];
  if (!out.key || !cert || RAND_bytes(serial, sizeof serial) != 1) {
    error = "cannot make a key (" + TakeCryptoError() + ")";
    return {};
  }
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  X509_set_version(cert.get(), X509_VERSION_3);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(organization.c_str()), -1,
                             -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  X509* signerCert = issuer ? issuer->cert.get() : cert.get();
  EVP_PKEY* signerKey = issuer ? issuer->key.get() : out.key.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signerCert));
  X509_time_adj_ex(X509_getm_notBefore(cert.get()), startDays, 0, nullptr);
  X509_time_adj_ex(X509_getm_notAfter(cert.get()), startDays + days, 0, nullptr);
  X509_set_pubkey(cert.get(), out.key.get());
  bool ok = AddExtension(cert.get(), signerCert, NID_subject_key_identifier, "hash") &&
            AddExtension(cert.get(), signerCert, NID_authority_key_identifier, "keyid:always");
  if (ca) {
    ok = ok && AddExtension(cert.get(), signerCert, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExtension(cert.get(), signerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    ok = ok && AddExtension(cert.get(), signerCert, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert.get(), signerCert, NID_key_usage, "critical,digitalSignature") &&
         AddExtension(cert.get(), signerCert, NID_ext_key_usage, extendedUsage.c_str());
  }
  if (!ok || X509_sign(cert.get(), signerKey, EVP_sha256()) <= 0) {
    error = "cannot issue \"" + commonName + "\" (" + TakeCryptoError() + ")";
    return {};
  }
  out.cert = std::move(cert);
  return out;
}

TestCa MakeTestCa(std::string& error) {
  constexpr long kYears5 = 5 * 365;
  TestCa ca;
  ca.root = Issue("Orvy Test Root CA", "Orvy Test Authority", nullptr, true, "", -1, kYears5, error);
  if (!ca.root.cert) return {};
  ca.intermediate = Issue("Orvy Test Code Signing CA", "Orvy Test Authority", &ca.root, true, "", -1, kYears5, error);
  if (!ca.intermediate.cert) return {};
  ca.company = Issue("Tarnwell", "Tarnwell", &ca.intermediate, false, "codeSigning", -1, kYears5, error);
  ca.expired = Issue("Tarnwell", "Tarnwell", &ca.intermediate, false, "codeSigning", -730, 365, error);
  ca.rogueRoot = Issue("Tarnwell Root", "Tarnwell", nullptr, true, "", -1, kYears5, error);
  if (!ca.rogueRoot.cert) return {};
  ca.untrusted = Issue("Tarnwell", "Tarnwell", &ca.rogueRoot, false, "codeSigning", -1, kYears5, error);
  ca.otherCompany =
      Issue("Quillmere Software", "Quillmere Software", &ca.intermediate, false, "codeSigning", -1, kYears5, error);
  ca.noCodeSigning = Issue("Tarnwell", "Tarnwell", &ca.intermediate, false, "serverAuth", -1, kYears5, error);
  for (const Issued* item : {&ca.company, &ca.expired, &ca.untrusted, &ca.otherCompany, &ca.noCodeSigning}) {
    if (!item->cert) return {};
  }
  return ca;
}

bool WriteTestCa(const TestCa& ca, const std::filesystem::path& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::pair<const char*, const Issued*> items[] = {{"root", &ca.root},
                                                         {"intermediate", &ca.intermediate},
                                                         {"company", &ca.company},
                                                         {"expired", &ca.expired},
                                                         {"rogue-root", &ca.rogueRoot},
                                                         {"untrusted", &ca.untrusted},
                                                         {"other-company", &ca.otherCompany},
                                                         {"no-code-signing", &ca.noCodeSigning}};
  for (const auto& [name, item] : items) {
    if (!WritePem(dir / (std::string(name) + ".pem"), *item, false, error) ||
        !WritePem(dir / (std::string(name) + ".key"), *item, true, error)) {
      return false;
    }
  }
  return true;
}

}  // namespace testca
