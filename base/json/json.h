#pragma once
// Readers of one JSON member with a default, over cJSON trees. The caller owns every tree
// and releases it with cJSON_Delete (or holds it in a JsonDoc).
#include <memory>
#include <string>
#include <string_view>

#include <cjson/cJSON.h>

struct JsonDeleter {
  void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using JsonDoc = std::unique_ptr<cJSON, JsonDeleter>;

// Null text gives null without parsing; text that is not JSON gives null.
cJSON* JsonParse(const char* text);

// The member's integer value (a fraction is cut off, out-of-range values saturate) when
// the object is set, the key is not empty and the member is a number; else `def`.
// Keys compare without regard to ASCII case.
int JsonGetInt(const cJSON* object, const char* key, int def);

// The member's text byte for byte when it is a string; else `def`.
std::string JsonGetString(const cJSON* object, const char* key, std::string_view def);

// As JsonGetString, the text converted from `codePage` (callers pass 65001).
std::u16string JsonGetStringW(const cJSON* object, const char* key, std::u16string_view def, unsigned codePage);
