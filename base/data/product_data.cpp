#include "base/data/product_data.h"

#include "base/cipher/string_cipher.h"
#include "base/data/whole_file.h"
#include "platform/module.h"
#include "platform/path.h"

std::string ReadProductDataBeside(std::u16string_view programPath) {
  const std::u16string program(programPath);
  char16_t path[win::MAX_PATH] = {};
  if (win::PathCombineW(path, program.c_str(), u"..\\product") == nullptr) return "{}";

  auto text = ReadWholeFile(path);
  if (!text) return "{}";
  auto plain = DecryptString(*text, kProductDataKey);
  if (!plain) return std::string();
  return std::string(plain->c_str());  // the zero fill ends the text
}

std::string ReadProductData() {
  char16_t self[win::MAX_PATH] = {};
  const win::DWORD length = win::GetModuleFileNameW(nullptr, self, win::MAX_PATH);
  if (length == 0 || length >= win::MAX_PATH) return "{}";
  return ReadProductDataBeside(self);
}
