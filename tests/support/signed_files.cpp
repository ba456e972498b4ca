#include "tests/support/signed_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/linux/machine/machine.h"
#include "platform/linux/trust/cert_stores.h"
#include "platform/linux/trust/code_signer.h"

namespace testing_support {
namespace trust = win::backend::trust;

const testca::TestCa& TestAuthority() {
  static const testca::TestCa ca = [] {
    std::string error;
    testca::TestCa made = testca::MakeTestCa(error);
    if (!made.root.cert) ADD_FAILURE() << error;
    return made;
  }();
  return ca;
}

std::vector<std::uint8_t> ReadHostFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteHostFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void SignHostFile(const std::filesystem::path& file, const testca::Issued& signer, Carried carried) {
  const testca::TestCa& ca = TestAuthority();
  const bool rogue = &signer == &ca.untrusted || &signer == &ca.rogueRoot;
  std::vector<trust::X509Ptr> chain;
  if (carried != Carried::kNothing)
    chain.push_back(trust::Share(rogue ? ca.rogueRoot.cert.get() : ca.intermediate.cert.get()));
  if (carried == Carried::kIssuerAndRoot && !rogue) chain.push_back(trust::Share(ca.root.cert.get()));
  std::string error;
  auto signed_ = trust::SignBytes(ReadHostFile(file), signer.cert.get(), signer.key.get(), chain, error);
  ASSERT_TRUE(signed_) << error;
  WriteHostFile(file, *signed_);
}

void TrustTestRoot() {
  auto* machine = win::backend::Machine::Current();
  ASSERT_NE(machine, nullptr);
  std::string error;
  ASSERT_TRUE(trust::CertStores(machine->Root()).Add(trust::StoreName::kRoot, TestAuthority().root.cert.get(), error))
      << error;
}

}  // namespace testing_support
