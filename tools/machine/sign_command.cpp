// machine sign / machine verify: appending a code signature to a file, and checking one as
// WinVerifyTrust does.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linux/files/host_path.h"
#include "platform/linux/trust/code_signer.h"
#include "platform/types.h"
#include "platform/wintrust.h"
#include "text/codepage.h"
#include "tools/machine/tool.h"

namespace machine_tool {
namespace {
namespace fs = std::filesystem;
namespace trust = win::backend::trust;

bool IsWindowsPath(const std::string& p) {
  return p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' &&
         (p[2] == '\\' || p[2] == '/');
}

// Writes beside and renames over, keeping the file's permissions (a signed program stays
// executable), so a failed write leaves the old file whole.
bool ReplaceFile(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  const fs::path temp = file.string() + ".signing";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  std::error_code ec;
  fs::permissions(temp, fs::status(file, ec).permissions(), ec);
  fs::rename(temp, file, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

const char* ResultName(win::LONG r) {
  switch (r) {
    case 0: return "ERROR_SUCCESS";
    case win::TRUST_E_NOSIGNATURE: return "TRUST_E_NOSIGNATURE";
    case win::TRUST_E_BAD_DIGEST: return "TRUST_E_BAD_DIGEST";
    case win::CERT_E_EXPIRED: return "CERT_E_EXPIRED";
    case win::CERT_E_UNTRUSTEDROOT: return "CERT_E_UNTRUSTEDROOT";
    case win::CERT_E_CHAINING: return "CERT_E_CHAINING";
    case win::CERT_E_WRONG_USAGE: return "CERT_E_WRONG_USAGE";
    case win::TRUST_E_CERT_SIGNATURE: return "TRUST_E_CERT_SIGNATURE";
    case win::TRUST_E_BASIC_CONSTRAINTS: return "TRUST_E_BASIC_CONSTRAINTS";
    case win::TRUST_E_FAIL: return "TRUST_E_FAIL";
    case win::HRESULT_FROM_WIN32(win::ERROR_FILE_NOT_FOUND): return "ERROR_FILE_NOT_FOUND";
    case win::HRESULT_FROM_WIN32(win::ERROR_PATH_NOT_FOUND): return "ERROR_PATH_NOT_FOUND";
    case win::HRESULT_FROM_WIN32(win::ERROR_ACCESS_DENIED): return "ERROR_ACCESS_DENIED";
    default: return "error";
  }
}

std::string SimpleName(const win::CERT_CONTEXT* cert) {
  win::WCHAR name[512];
  const win::DWORD n = win::CertGetNameStringW(cert, win::CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
  return text::Utf16ToUtf8(std::u16string(name, n - 1));
}

}  // namespace

int SignCommand(const Args& args) {
  std::string file, certFile, keyFile;
  std::vector<std::string> chainFiles;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--cert" && hasValue) {
      certFile = args[++i];
    } else if (a == "--key" && hasValue) {
      keyFile = args[++i];
    } else if (a == "--chain" && hasValue) {
      chainFiles.push_back(args[++i]);
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      Fail("sign: unexpected argument \"" + a + "\"");
      return 2;
    }
  }
  if (file.empty() || certFile.empty() || keyFile.empty()) {
    Fail("sign: machine sign <file> --cert <cert> --key <key> [--chain <certs>]...");
    return 2;
  }
  fs::path host = file;
  if (IsWindowsPath(file)) {
    if (!HaveMachine()) return 1;
    auto mapped = win::backend::ToHostPath(text::Utf8ToUtf16(file));
    if (!mapped) {
      Fail("sign: " + file + ": not a path of this machine");
      return 1;
    }
    host = *mapped;
  }
  std::string error;
  auto certs = trust::ReadCertificates(certFile, error);
  trust::KeyPtr key = certs.empty() ? nullptr : trust::ReadPrivateKey(keyFile, error);
  std::vector<trust::X509Ptr> chain;
  for (std::size_t i = 1; i < certs.size(); ++i) chain.push_back(std::move(certs[i]));  // a PEM bundle: leaf first
  for (const auto& f : chainFiles) {
    if (!key) break;
    auto more = trust::ReadCertificates(f, error);
    if (more.empty()) key.reset();
    for (auto& c : more) chain.push_back(std::move(c));
  }
  if (!key) {
    Fail("sign: " + error);
    return 1;
  }
  std::ifstream in(host, std::ios::binary);
  if (!in) {
    Fail("sign: " + host.string() + ": cannot open");
    return 1;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  in.close();
  auto signedBytes = trust::SignBytes(bytes, certs[0].get(), key.get(), chain, error);
  if (!signedBytes) {
    Fail("sign: " + error);
    return 1;
  }
  if (!ReplaceFile(host, *signedBytes)) {
    Fail("sign: " + host.string() + ": cannot write");
    return 1;
  }
  return 0;
}

int VerifyCommand(const Args& args) {
  if (args.size() != 1) {
    Fail("verify: machine verify <file> (a path of the machine, C:\\..., or a host path)");
    return 2;
  }
  if (!HaveMachine()) return 1;
  std::u16string path = text::Utf8ToUtf16(args[0]);
  if (!IsWindowsPath(args[0])) {
    auto inMachine = win::backend::ToWindowsPath(fs::absolute(args[0]));
    if (!inMachine) {
      Fail("verify: " + args[0] + ": not a file of this machine (copy it into one first)");
      return 1;
    }
    path = *inMachine;
  }
  win::WINTRUST_FILE_INFO file{sizeof(win::WINTRUST_FILE_INFO), path.c_str(), nullptr, nullptr};
  win::WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = win::WTD_UI_NONE;
  data.dwUnionChoice = win::WTD_CHOICE_FILE;
  data.pFile = &file;
  data.dwStateAction = win::WTD_STATEACTION_VERIFY;
  win::GUID action = win::WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const win::LONG result = win::WinVerifyTrust(nullptr, &action, &data);
  std::printf("%s (0x%08X)\n", ResultName(result), static_cast<unsigned>(result));
  const win::CRYPT_PROVIDER_DATA* prov = win::WTHelperProvDataFromStateData(data.hWVTStateData);
  if (prov && prov->csSigners > 0 && prov->pasSigners[0].pChainContext) {
    const win::CERT_SIMPLE_CHAIN* chain = prov->pasSigners[0].pChainContext->rgpChain[0];
    std::printf("signer: %s\n", SimpleName(chain->rgpElement[0]->pCertContext).c_str());
    for (win::DWORD i = 1; i < chain->cElement; ++i) {
      std::printf("  issued by: %s\n", SimpleName(chain->rgpElement[i]->pCertContext).c_str());
    }
  }
  data.dwStateAction = win::WTD_STATEACTION_CLOSE;
  win::WinVerifyTrust(nullptr, &action, &data);
  return result == 0 ? 0 : 1;
}

}  // namespace machine_tool
