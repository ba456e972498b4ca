// The machine's system folders.
#include <algorithm>
#include <string>

#include "platform/error.h"
#include "platform/folders.h"
#include "platform/linux/machine/machine.h"
#include "text/codepage.h"

namespace win {
namespace {

template <typename Size>
Size CopyOut(const std::u16string& s, LPWSTR buffer, Size size) {
  if (!buffer || size <= s.size()) return static_cast<Size>(s.size() + 1);
  std::copy(s.begin(), s.end(), buffer);
  buffer[s.size()] = 0;
  return static_cast<Size>(s.size());
}

}  // namespace

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  auto* machine = backend::Machine::Current();
  if (!machine) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  const std::u16string path =
      u"C:\\Users\\" + text::Utf8ToUtf16(machine->Config().userName) + u"\\AppData\\Local\\Temp\\";
  return CopyOut(path, buffer, bufferLength);
}

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) { return CopyOut(std::u16string(u"C:\\Windows"), buffer, size); }

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
  return CopyOut(std::u16string(u"C:\\Windows\\system32"), buffer, size);
}

}  // namespace win
