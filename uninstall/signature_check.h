#pragma once
// Whether a file carries the code signature of the product's company, or of a named signer.
// Free functions without state, safe on any thread; they write no log line and report every
// failure (missing file, unsigned, tampered, foreign or unreadable signer) only as false.

// What the caller is about to do with the file. A certificate that chains to a root the machine
// does not trust can be made by anyone, so it is good enough only for deciding whether an item
// of the installation folder belongs to the product and may be deleted; code that is loaded or
// started needs a trusted chain (an expired company certificate still passes).
enum class SignatureUse {
  kLoadOrRun,
  kDeleteInstallFolderItem,
};

// The file is signed and its signer's simple display name is the company's ("Tarnwell",
// letter case ignored). On Windows before Vista (a major version that was read and is below 6)
// an existing file passes without being verified.
bool CheckCompanySignature(const char16_t* path, SignatureUse use = SignatureUse::kLoadOrRun);

// The file is signed with a trusted (possibly expired) certificate and its signer's simple
// display name is `expected` (letter case ignored). A null `expected` passes without looking
// at the file; so does an existing file on Windows before Vista.
bool CheckSignerName(const char16_t* path, const char16_t* expected);

namespace signature_check_detail {
struct Version {
  bool read = false;  // the version query answered
  unsigned major = 0;
};
// Both checks with the Windows version given instead of asked; `expected` null means the
// company's name.
bool CheckSigner(const char16_t* path, const char16_t* expected, bool acceptUntrustedRoot, Version version);
}  // namespace signature_check_detail
