#pragma once
// A certificate authority for tests and development builds only: every key is generated fresh
// (EC P-256) and belongs to nobody. It issues the company's code-signing certificate and the
// certificates that must fail: expired, under a root nobody trusts, another company's, and one
// without code-signing use.
#include <filesystem>
#include <string>

#include "platform/linux/trust/ossl.h"

namespace testca {

using win::backend::trust::KeyPtr;
using win::backend::trust::X509Ptr;

struct Issued {
  X509Ptr cert;
  KeyPtr key;
};

struct TestCa {
  Issued root;           // "Orvy Test Root CA": the root a test machine trusts
  Issued intermediate;   // "Orvy Test Code Signing CA", issued by root
  Issued company;        // CN "Tarnwell", code signing, by intermediate
  Issued expired;        // CN "Tarnwell", code signing, expired a year ago, by intermediate
  Issued rogueRoot;      // "Tarnwell Root": self-made, trusted by no machine
  Issued untrusted;      // CN "Tarnwell", code signing, by rogueRoot
  Issued otherCompany;   // CN "Quillmere Software", code signing, by intermediate
  Issued noCodeSigning;  // CN "Tarnwell", server authentication only, by intermediate
};

// Empty certificates on failure, with `error` saying why.
TestCa MakeTestCa(std::string& error);

// One certificate with a fresh key. `issuer` null: self-signed. `ca`: an authority (may sign
// certificates); otherwise `extendedUsage` ("codeSigning", "serverAuth") is its only use.
// `days` from `startDays` (relative to now, may be negative).
Issued Issue(const std::string& commonName, const std::string& organization, const Issued* issuer, bool ca,
             const std::string& extendedUsage, long startDays, long days, std::string& error);

// Writes <dir>/<name>.pem (certificate) and <dir>/<name>.key (private key) for each member
// ("root", "intermediate", "company", "expired", "rogue-root", "untrusted", "other-company",
// "no-code-signing").
bool WriteTestCa(const TestCa& ca, const std::filesystem::path& dir, std::string& error);

}  // namespace testca
