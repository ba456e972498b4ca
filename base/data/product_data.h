#pragma once
// The installer's product data file "product" beside the uninstaller: Base64 of a
// Blowfish-encrypted JSON object.
#include <string>
#include <string_view>

// The decrypted text for the program at `programPath` (the file sits in its folder):
// "{}" when the file is missing, unopenable or empty; "" when it does not decrypt.
std::string ReadProductDataBeside(std::u16string_view programPath);

// The file beside the running uninstaller.
std::string ReadProductData();
