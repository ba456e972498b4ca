#include "uninstall/http_library_trust.h"

#include "report/http_library.h"
#include "uninstall/signature_check.h"

void TrustCompanySignedHttpLibrary() {
  SetCompanySignatureCheck(
      [](const std::u16string& path) { return CheckCompanySignature(path.c_str(), SignatureUse::kLoadOrRun); });
}
