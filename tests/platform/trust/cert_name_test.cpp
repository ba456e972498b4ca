#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/linux/trust/ossl.h"
#include "platform/wincrypt.h"
#include "tests/support/signed_files.h"
#include "text/codepage.h"

namespace {
using namespace win;
namespace trust = win::backend::trust;

// A certificate with exactly these subject entries (and an optional e-mail alternative name),
// self-signed with the test root's key: only its names matter here.
std::vector<unsigned char> CertWith(const std::vector<std::pair<const char*, const char*>>& subject,
                                    const char* altEmail = nullptr) {
  trust::X509Ptr cert(X509_new());
  X509_set_version(cert.get(), X509_VERSION_3);
  X509_NAME* name = X509_get_subject_name(cert.get());
  for (const auto& [field, value] : subject) {
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value), -1, -1, 0);
  }
  X509_NAME* issuer = X509_get_issuer_name(cert.get());
  X509_NAME_add_entry_by_txt(issuer, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Issuing CA"), -1, -1,
                             0);
  if (altEmail) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    X509_EXTENSION* ext =
        X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, (std::string("email:") + altEmail).c_str());
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), testing_support::TestAuthority().root.key.get());
  X509_sign(cert.get(), testing_support::TestAuthority().root.key.get(), EVP_sha256());
  return trust::ToDer(cert.get());
}

CERT_CONTEXT ContextOf(std::vector<unsigned char>& der) {
  return {X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()), nullptr, nullptr};
}

std::string SimpleName(std::vector<unsigned char> der, DWORD flags = 0) {
  CERT_CONTEXT cert = ContextOf(der);
  WCHAR buffer[64 + 4];
  std::fill(std::begin(buffer), std::end(buffer), WCHAR{0xdead});
  const DWORD n = CertGetNameStringW(&cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, flags, nullptr, buffer, 64);
  EXPECT_EQ(buffer[64], WCHAR{0xdead}) << "wrote past the buffer";
  EXPECT_GE(n, 1u);
  EXPECT_EQ(buffer[n - 1], u'\0');
  return text::Utf16ToUtf8(std::u16string(buffer, n - 1));
}

TEST(CertGetNameStringW, SimpleDisplayNameTakesTheFirstOfCommonNameUnitOrganizationEmail) {
  const struct {
    std::vector<std::pair<const char*, const char*>> subject;
    const char* altEmail;
    const char* expected;
  } cases[] = {
      {{{"O", "Org"}, {"OU", "Unit"}, {"CN", "Tarnwell"}, {"emailAddress", "a@b.example"}}, nullptr, "Tarnwell"},
      {{{"O", "Org"}, {"OU", "Unit"}, {"emailAddress", "a@b.example"}}, nullptr, "Unit"},
      {{{"C", "CN"}, {"O", "Org"}, {"emailAddress", "a@b.example"}}, nullptr, "Org"},
      {{{"C", "CN"}, {"emailAddress", "a@b.example"}}, "alt@b.example", "a@b.example"},
      {{{"C", "CN"}}, "alt@b.example", "alt@b.example"},
      {{{"C", "CN"}}, nullptr, ""},
      {{{"CN", "北京塔恩韦尔科技有限公司"}}, nullptr, "北京塔恩韦尔科技有限公司"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(SimpleName(CertWith(c.subject, c.altEmail)), c.expected);
  }
}

TEST(CertGetNameStringW, IssuerFlagNamesTheIssuer) {
  EXPECT_EQ(SimpleName(CertWith({{"CN", "Tarnwell"}}), CERT_NAME_ISSUER_FLAG), "Issuing CA");
}

TEST(CertGetNameStringW, SizeQueryAndShortBuffer) {
  auto der = CertWith({{"CN", "Tarnwell"}});
  CERT_CONTEXT cert = ContextOf(der);
  EXPECT_EQ(CertGetNameStringW(&cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0), 9u);
  WCHAR buffer[6] = {0xdead, 0xdead, 0xdead, 0xdead, 0xdead, 0xdead};
  EXPECT_EQ(CertGetNameStringW(&cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buffer, 5), 5u);
  EXPECT_EQ(std::u16string(buffer), u"Tarn");
  EXPECT_EQ(buffer[5], WCHAR{0xdead});
}

TEST(CertGetNameStringW, UndecodableCertificateGivesAnEmptyName) {
  std::vector<unsigned char> junk{0x30, 0x82, 0x01, 0x00, 0x01};
  CERT_CONTEXT cert = ContextOf(junk);
  WCHAR buffer[4] = {0xdead, 0xdead, 0xdead, 0xdead};
  EXPECT_EQ(CertGetNameStringW(&cert, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buffer, 4), 1u);
  EXPECT_EQ(buffer[0], u'\0');
  EXPECT_EQ(CertGetNameStringW(nullptr, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, buffer, 4), 1u);
}

}  // namespace
