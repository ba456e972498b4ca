// machine trust add|list|remove: the machine's certificate stores.
#include <cstdio>
#include <string>

#include "platform/linux/machine/machine.h"
#include "platform/linux/trust/cert_stores.h"
#include "platform/wincrypt.h"
#include "text/codepage.h"
#include "tools/machine/tool.h"

namespace machine_tool {
namespace {
namespace trust = win::backend::trust;

std::string SubjectName(X509* cert) {
  auto der = trust::ToDer(cert);
  win::CERT_CONTEXT context{win::X509_ASN_ENCODING, der.data(), static_cast<win::DWORD>(der.size()), nullptr, nullptr};
  win::WCHAR name[512];
  const win::DWORD n = win::CertGetNameStringW(&context, win::CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
  return text::Utf16ToUtf8(std::u16string(name, n - 1));
}

}  // namespace

int TrustCommand(const Args& args) {
  const std::string sub = args.empty() ? "" : args[0];
  if (sub == "add" && (args.size() == 2 || (args.size() == 3 && args[2] == "--ca"))) {
    if (!HaveMachine()) return 1;
    const trust::StoreName store = args.size() == 3 ? trust::StoreName::kCa : trust::StoreName::kRoot;
    std::string error;
    auto certs = trust::ReadCertificates(args[1], error);
    if (certs.empty()) {
      Fail("trust add: " + error);
      return 1;
    }
    const trust::CertStores stores(win::backend::Machine::Current()->Root());
    for (const auto& cert : certs) {
      if (!stores.Add(store, cert.get(), error)) {
        Fail("trust add: " + error);
        return 1;
      }
      std::printf("%s %s %s\n", trust::StoreFolderName(store), trust::Thumbprint(cert.get()).c_str(),
                  SubjectName(cert.get()).c_str());
    }
    return 0;
  }
  if (sub == "list" && args.size() == 1) {
    if (!HaveMachine()) return 1;
    for (const auto& entry : trust::CertStores(win::backend::Machine::Current()->Root()).List()) {
      std::printf("%-4s %s %s\n", trust::StoreFolderName(entry.store), entry.thumbprint.c_str(),
                  SubjectName(entry.cert.get()).c_str());
    }
    return 0;
  }
  if (sub == "remove" && args.size() == 2) {
    if (!HaveMachine()) return 1;
    std::string error;
    const int removed = trust::CertStores(win::backend::Machine::Current()->Root()).Remove(args[1], error);
    if (!error.empty()) {
      Fail("trust remove: " + error);
      return 2;
    }
    if (removed == 0) {
      Fail("trust remove: no certificate with the thumbprint " + args[1]);
      return 1;
    }
    std::printf("removed %d\n", removed);
    return 0;
  }
  Fail("trust: machine trust add <cert> [--ca] | list | remove <thumbprint>");
  return 2;
}

}  // namespace machine_tool
