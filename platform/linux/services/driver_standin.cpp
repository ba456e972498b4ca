#include "platform/linux/services/driver_standin.h"

#include <cjson/cJSON.h>

#include <cctype>
#include <memory>

#include "text/codepage.h"

namespace win::backend {

std::optional<DriverStandIn> ParseDriverStandIn(const std::string& text, std::string& why) {
  std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(cJSON_ParseWithLength(text.data(), text.size()), cJSON_Delete);
  if (!json || !cJSON_IsObject(json.get())) {
    why = "not a JSON object";
    return std::nullopt;
  }
  const cJSON* marker = cJSON_GetObjectItemCaseSensitive(json.get(), "standInDriver");
  if (!cJSON_IsNumber(marker) || marker->valueint != 1) {
    why = "no \"standInDriver\": 1";
    return std::nullopt;
  }
  DriverStandIn driver;
  if (const cJSON* device = cJSON_GetObjectItemCaseSensitive(json.get(), "device")) {
    if (!cJSON_IsString(device) || !*device->valuestring) {
      why = "\"device\" is not a name";
      return std::nullopt;
    }
    driver.device = text::Utf8ToUtf16(device->valuestring);
    if (driver.device.find_first_of(u"\\/") != std::u16string::npos) {
      why = "\"device\" holds a separator";
      return std::nullopt;
    }
  }
  if (const cJSON* unload = cJSON_GetObjectItemCaseSensitive(json.get(), "unload")) {
    const std::string value = cJSON_IsString(unload) ? unload->valuestring : "";
    if (value != "always" && value != "never" && value != "afterRelease") {
      why = "\"unload\" is not always, never or afterRelease";
      return std::nullopt;
    }
    driver.unload = value;
  }
  if (driver.unload == "afterRelease") {
    const cJSON* ioctl = cJSON_GetObjectItemCaseSensitive(json.get(), "releaseIoctl");
    const cJSON* key = cJSON_GetObjectItemCaseSensitive(json.get(), "releaseKey");
    if (!cJSON_IsNumber(ioctl) || ioctl->valuedouble < 1 || ioctl->valuedouble > 4294967295.0 || !cJSON_IsString(key) ||
        driver.device.empty()) {
      why = "\"afterRelease\" needs a device, \"releaseIoctl\" and \"releaseKey\"";
      return std::nullopt;
    }
    driver.releaseIoctl = static_cast<DWORD>(ioctl->valuedouble);
    std::string hex = key->valuestring;
    if (hex.empty() || hex.size() % 2) {
      why = "\"releaseKey\" is not hex";
      return std::nullopt;
    }
    for (auto& c : hex) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) {
        why = "\"releaseKey\" is not hex";
        return std::nullopt;
      }
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    driver.releaseKey = hex;
  }
  return driver;
}

}  // namespace win::backend
