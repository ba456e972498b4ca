#pragma once
// Base64 with the standard alphabet and "=" padding; the decoder accepts nothing else.
#include <optional>
#include <string>
#include <string_view>

std::string Base64Encode(std::string_view bytes);

// Empty text decodes to no bytes. Fails on a length that is not a multiple of 4, on any
// character outside the alphabet, and on "=" anywhere but the last one or two places.
std::optional<std::string> Base64Decode(std::string_view text);
