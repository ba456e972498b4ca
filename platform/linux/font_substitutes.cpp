#include "platform/linux/font_substitutes.h"

namespace win::backend {

// The registry is not part of this build yet: no names are mapped.
std::vector<FontSubstitute> ReadFontSubstitutes() { return {}; }

}  // namespace win::backend
