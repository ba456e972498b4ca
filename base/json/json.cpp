#include "base/json/json.h"

#include "text/codepage.h"

namespace {

const cJSON* Member(const cJSON* object, const char* key) {
  if (object == nullptr || key == nullptr || *key == '\0') return nullptr;
  return cJSON_GetObjectItem(object, key);
}

const char* StringMember(const cJSON* object, const char* key) {
  const cJSON* item = Member(object, key);
  if (item == nullptr || !cJSON_IsString(item)) return nullptr;
  return item->valuestring;
}

}  // namespace

cJSON* JsonParse(const char* text) {
  if (text == nullptr) return nullptr;
  return cJSON_Parse(text);
}

int JsonGetInt(const cJSON* object, const char* key, int def) {
  const cJSON* item = Member(object, key);
  if (item == nullptr || !cJSON_IsNumber(item)) return def;
  return item->valueint;
}

std::string JsonGetString(const cJSON* object, const char* key, std::string_view def) {
  const char* value = StringMember(object, key);
  return value != nullptr ? std::string(value) : std::string(def);
}

std::u16string JsonGetStringW(const cJSON* object, const char* key, std::u16string_view def, unsigned codePage) {
  const char* value = StringMember(object, key);
  if (value == nullptr) return std::u16string(def);
  auto wide = text::BytesToUtf16(codePage, value);
  return wide ? std::move(*wide) : std::u16string(def);
}
