#pragma once
// Allocation failure: the one exception of the program. Uninstall.exe's global operator new
// throws it instead of returning null; thread bodies catch it, elsewhere it ends the process.
#include <cstddef>

class CNewException {};

// malloc, or CNewException when malloc has nothing (a zero size asks for one byte).
void* AllocateOrThrow(std::size_t size);
