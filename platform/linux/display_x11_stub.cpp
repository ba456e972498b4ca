#include "platform/linux/display.h"
namespace win::backend {
std::unique_ptr<DisplayBackend> MakeX11Display(const char*) { return nullptr; }
}  // namespace win::backend
