// WinVerifyTrust over the appended signatures, and the provider data it leaves for the caller.
#include "platform/wintrust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "platform/error.h"
#include "platform/linux/core/scoped_fd.h"
#include "platform/linux/files/file_errors.h"
#include "platform/linux/files/host_path.h"
#include "platform/linux/machine/machine.h"
#include "platform/linux/trust/cert_stores.h"
#include "platform/linux/trust/signature_verifier.h"

namespace win {
namespace {

using backend::trust::SignatureCheck;

FILETIME FileTimeOf(std::time_t t) {
  const auto ticks = static_cast<ULONGLONG>((static_cast<long long>(t) + 11644473600LL) * 10000000LL);
  return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

FILETIME FileTimeOf(const ASN1_TIME* time) {
  std::tm tm{};
  if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return {};
  return FileTimeOf(timegm(&tm));
}

// What one WTD_STATEACTION_VERIFY leaves until its WTD_STATEACTION_CLOSE. The structures point
// into the vectors, which are sized once and never grow.
struct TrustState {
  CRYPT_PROVIDER_DATA data{};
  CRYPT_PROVIDER_SGNR signer{};
  CERT_CHAIN_CONTEXT chainContext{};
  CERT_SIMPLE_CHAIN simpleChain{};
  PCERT_SIMPLE_CHAIN simpleChainPtr = nullptr;
  std::vector<std::vector<BYTE>> der;
  std::vector<CERT_INFO> infos;
  std::vector<CERT_CONTEXT> contexts;
  std::vector<CERT_CHAIN_ELEMENT> elements;
  std::vector<PCERT_CHAIN_ELEMENT> elementPtrs;
};

std::unique_ptr<TrustState> MakeState(WINTRUST_DATA* request, GUID* action, const SignatureCheck& check) {
  auto s = std::make_unique<TrustState>();
  s->data.cbStruct = sizeof(CRYPT_PROVIDER_DATA);
  s->data.pWintrustData = request;
  s->data.pgActionID = action;
  s->data.dwFinalError = static_cast<DWORD>(check.result);
  if (check.chain.empty()) return s;

  const std::size_t n = check.chain.size();
  s->der.resize(n);
  s->infos.resize(n);
  s->contexts.resize(n);
  s->elements.resize(n);
  s->elementPtrs.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    X509* cert = check.chain[i].cert.get();
    s->der[i] = backend::trust::ToDer(cert);
    s->infos[i].dwVersion = static_cast<DWORD>(X509_get_version(cert));
    s->infos[i].NotBefore = FileTimeOf(X509_get0_notBefore(cert));
    s->infos[i].NotAfter = FileTimeOf(X509_get0_notAfter(cert));
    s->contexts[i] = {X509_ASN_ENCODING, s->der[i].data(), static_cast<DWORD>(s->der[i].size()), &s->infos[i], nullptr};
    s->elements[i] = {sizeof(CERT_CHAIN_ELEMENT), &s->contexts[i], {check.chain[i].trustErrors, 0}};
    s->elementPtrs[i] = &s->elements[i];
  }
  s->simpleChain = {sizeof(CERT_SIMPLE_CHAIN), {check.chainErrors, 0}, static_cast<DWORD>(n), s->elementPtrs.data()};
  s->simpleChainPtr = &s->simpleChain;
  s->chainContext = {sizeof(CERT_CHAIN_CONTEXT), {check.chainErrors, 0}, 1, &s->simpleChainPtr};
  s->signer.cbStruct = sizeof(CRYPT_PROVIDER_SGNR);
  s->signer.sftVerifyAsOf = FileTimeOf(std::time(nullptr));
  s->signer.csCertChain = static_cast<DWORD>(n);
  s->signer.dwError = static_cast<DWORD>(check.result);
  s->signer.pChainContext = &s->chainContext;
  s->data.csSigners = 1;
  s->data.pasSigners = &s->signer;
  return s;
}

// The states handed out and not closed yet: a handle is only ever used while it is here, so a
// stale or made-up handle is refused instead of followed.
class LiveStates {
 public:
  static LiveStates& Get() {
    static LiveStates states;
    return states;
  }
  HANDLE Add(std::unique_ptr<TrustState> state) {
    std::lock_guard lock(mutex_);
    return reinterpret_cast<HANDLE>(*states_.insert(state.release()).first);
  }
  bool Close(HANDLE h) {
    std::lock_guard lock(mutex_);
    auto it = states_.find(reinterpret_cast<TrustState*>(h));
    if (it == states_.end()) return false;
    delete *it;
    states_.erase(it);
    return true;
  }
  CRYPT_PROVIDER_DATA* Find(HANDLE h) {
    std::lock_guard lock(mutex_);
    auto it = states_.find(reinterpret_cast<TrustState*>(h));
    return it == states_.end() ? nullptr : &(*it)->data;
  }

 private:
  std::mutex mutex_;
  std::set<TrustState*> states_;
};

// The file's bytes, read whole. Read rather than mapped: a file another process shortens while
// it is being checked must give a result, not a bus error.
class FileBytes {
 public:
  // 0 or the Win32 error of opening or reading the file.
  DWORD Read(LPCWSTR windowsPath) {
    auto host = backend::ToHostPath(windowsPath);
    if (!host) return ERROR_PATH_NOT_FOUND;
    backend::ScopedFd fd(::open(host->c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return errno == ENOENT ? backend::NotFoundError(*host) : backend::FileErrorFromErrno(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return backend::FileErrorFromErrno(errno);
    if (!S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
    bytes_.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < bytes_.size()) {
      const ssize_t n = ::read(fd.get(), bytes_.data() + done, bytes_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return backend::FileErrorFromErrno(errno);
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    bytes_.resize(done);
    return 0;
  }
  std::span<const std::uint8_t> Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

SignatureCheck CheckFile(LPCWSTR path) {
  SignatureCheck check;
  FileBytes file;
  if (DWORD error = file.Read(path)) {
    check.result = HRESULT_FROM_WIN32(error);
    return check;
  }
  backend::trust::TrustAnchors anchors;
  if (auto* machine = backend::Machine::Current()) {
    anchors.roots = backend::trust::CertStores(machine->Root()).TrustedRoots(anchors.intermediates);
  }
  if (!anchors.roots) anchors.roots.reset(X509_STORE_new());
  return backend::trust::CheckSignedBytes(file.Bytes(), anchors);
}

}  // namespace

LONG WinVerifyTrust(HWND /*window*/, GUID* action, void* data) {
  auto* request = static_cast<WINTRUST_DATA*>(data);
  if (!action || !request || request->cbStruct < sizeof(WINTRUST_DATA)) return E_INVALIDARG;
  if (!(*action == WINTRUST_ACTION_GENERIC_VERIFY_V2)) return TRUST_E_ACTION_UNKNOWN;
  if (request->dwStateAction == WTD_STATEACTION_CLOSE) {
    const bool closed = LiveStates::Get().Close(request->hWVTStateData);
    request->hWVTStateData = nullptr;
    return closed ? 0 : E_INVALIDARG;
  }
  if (request->dwStateAction != WTD_STATEACTION_VERIFY && request->dwStateAction != WTD_STATEACTION_IGNORE) {
    return E_INVALIDARG;
  }
  if (request->dwUnionChoice != WTD_CHOICE_FILE) return TRUST_E_SUBJECT_FORM_UNKNOWN;
  const WINTRUST_FILE_INFO* file = request->pFile;
  if (!file || file->cbStruct < sizeof(WINTRUST_FILE_INFO) || !file->pcwszFilePath) return E_INVALIDARG;
  if (file->hFile || file->pgKnownSubject) return TRUST_E_SUBJECT_FORM_UNKNOWN;

  const SignatureCheck check = CheckFile(file->pcwszFilePath);
  if (request->dwStateAction == WTD_STATEACTION_VERIFY) {
    request->hWVTStateData = LiveStates::Get().Add(MakeState(request, action, check));
  }
  return check.result;
}

CRYPT_PROVIDER_DATA* WTHelperProvDataFromStateData(HANDLE state) {
  return state ? LiveStates::Get().Find(state) : nullptr;
}

}  // namespace win
