#include "platform/linux/trust/cert_stores.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace win::backend::trust {
namespace fs = std::filesystem;

const char* StoreFolderName(StoreName store) { return store == StoreName::kRoot ? "ROOT" : "CA"; }

bool CertStores::Add(StoreName store, X509* cert, std::string& error) const {
  const std::string thumbprint = Thumbprint(cert);
  const std::vector<unsigned char> der = ToDer(cert);
  if (thumbprint.empty() || der.empty()) {
    error = "the certificate cannot be encoded (" + TakeCryptoError() + ")";
    return false;
  }
  const fs::path folder = dir_ / StoreFolderName(store);
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Written beside and renamed over, so a reader never sees half a certificate.
  const fs::path target = folder / (thumbprint + ".cer");
  const fs::path temp = folder / (thumbprint + ".cer.new");
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
    if (!out) {
      error = temp.string() + ": cannot write";
      return false;
    }
  }
  fs::rename(temp, target, ec);
  if (ec) {
    error = target.string() + ": cannot write (" + ec.message() + ")";
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

int CertStores::Remove(const std::string& thumbprintPrefix, std::string& error) const {
  std::string wanted = thumbprintPrefix;
  std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return std::toupper(c); });
  if (wanted.size() < 8) {
    error = "give at least 8 characters of the thumbprint";
    return 0;
  }
  int removed = 0;
  for (const auto& entry : List()) {
    if (entry.thumbprint.compare(0, wanted.size(), wanted) != 0) continue;
    std::error_code ec;
    if (fs::remove(dir_ / StoreFolderName(entry.store) / (entry.thumbprint + ".cer"), ec)) ++removed;
  }
  return removed;
}

std::vector<StoredCertificate> CertStores::List() const {
  std::vector<StoredCertificate> out;
  for (StoreName store : {StoreName::kRoot, StoreName::kCa}) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(dir_ / StoreFolderName(store), ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".cer") files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      std::string error;
      auto certs = ReadCertificates(file, error);
      if (certs.size() != 1) continue;
      std::string thumbprint = Thumbprint(certs[0].get());
      out.push_back({store, std::move(thumbprint), std::move(certs[0])});
    }
  }
  return out;
}

StorePtr CertStores::TrustedRoots(std::vector<X509Ptr>& intermediates) const {
  StorePtr roots(X509_STORE_new());
  if (!roots) return nullptr;
  for (auto& entry : List()) {
    if (entry.store == StoreName::kRoot) {
      X509_STORE_add_cert(roots.get(), entry.cert.get());
    } else {
      intermediates.push_back(std::move(entry.cert));
    }
  }
  return roots;
}

}  // namespace win::backend::trust
