#pragma once
// The machine's certificate stores, where a signature's chain ends: one folder per store under
// the prefix, named as Windows names the machine's stores, one DER file per certificate named
// after its SHA-1 thumbprint, as Windows names the store's registry keys:
//
//   <prefix>/certs/ROOT/<THUMBPRINT>.cer   trusted roots
//   <prefix>/certs/CA/<THUMBPRINT>.cer     intermediate authorities (used to build chains,
//                                          trusted only through a root)
#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/trust/ossl.h"

namespace win::backend::trust {

enum class StoreName { kRoot, kCa };

const char* StoreFolderName(StoreName store);  // "ROOT", "CA"

struct StoredCertificate {
  StoreName store;
  std::string thumbprint;
  X509Ptr cert;
};

class CertStores {
 public:
  // The stores of the machine whose prefix is `prefix`.
  explicit CertStores(std::filesystem::path prefix) : dir_(std::move(prefix) / "certs") {}

  // Adds (or keeps) a certificate; false with `error` when it cannot be written.
  bool Add(StoreName store, X509* cert, std::string& error) const;
  // Removes every certificate whose thumbprint starts with `thumbprintPrefix` (letter case
  // ignored, at least 8 characters) from both stores; returns how many went.
  int Remove(const std::string& thumbprintPrefix, std::string& error) const;
  // Every readable certificate of both stores, roots first, each store in name order.
  // Unreadable files are skipped.
  std::vector<StoredCertificate> List() const;

  // The stores for a chain check: the roots as trusted certificates; the authorities go to
  // `intermediates`.
  StorePtr TrustedRoots(std::vector<X509Ptr>& intermediates) const;

 private:
  std::filesystem::path dir_;
};

}  // namespace win::backend::trust
