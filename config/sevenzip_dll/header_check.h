#pragma once
// What the engine would trust before it reads an archive's header: the start header's pointer to
// the header, and for a packed header the coders that unpack it. Checked against the file's size
// so that a damaged archive is refused before the engine allocates for it.
#include "config/archive/sevenzip_api.h"

namespace sevenzip {

// Reads from `stream` (leaving its position anywhere); false when the archive must be refused.
// Whatever does not look like a 7z archive passes: refusing it is the engine's job.
bool HeaderFitsFile(IInStream* stream);

}  // namespace sevenzip
