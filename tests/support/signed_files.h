#pragma once
// Signed files for tests: one test certificate authority per test process (fresh keys, see
// tools/testca), signing host files in place, and trusting the authority on a machine.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/testca/test_ca.h"

namespace testing_support {

const testca::TestCa& TestAuthority();

// The certificates a signature carries beside the signer's.
enum class Carried { kNothing, kIssuer, kIssuerAndRoot };

// Signs the host file in place with `signer` (an earlier signature is replaced). With kIssuer the
// signature carries the issuing authority of the test CA (the intermediate, or the rogue root
// for the untrusted leaf); kIssuerAndRoot adds the root above it.
void SignHostFile(const std::filesystem::path& file, const testca::Issued& signer, Carried carried = Carried::kIssuer);

// Adds the test root to the current machine's trusted roots.
void TrustTestRoot();

std::vector<std::uint8_t> ReadHostFile(const std::filesystem::path& file);
void WriteHostFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

}  // namespace testing_support
