#pragma once
// A kernel driver cannot run in the machine; its image file is a stand-in that says what the
// driver does once loaded: a JSON object
//   {"standInDriver": 1,
//    "device": "Name",              optional: the device "\\.\Name" it exposes while running
//    "unload": "always" | "never" | "afterRelease",
//    "releaseIoctl": 2236416,       the control code of the release request (afterRelease)
//    "releaseKey": "a1b2..."}       hex of the exact input the release request must carry
#include <optional>
#include <string>

#include "platform/types.h"

namespace win::backend {

struct DriverStandIn {
  std::u16string device;
  std::string unload = "always";
  DWORD releaseIoctl = 0;
  std::string releaseKey;  // lower-case hex
};

// nullopt, with `why` saying what is wrong, when the text is not a stand-in.
std::optional<DriverStandIn> ParseDriverStandIn(const std::string& text, std::string& why);

}  // namespace win::backend
