#pragma once
// The products this uninstaller knows: how an installation is recognised, its product code and
// where its distribution channel id lives.
#include <string>

// The id of the product installed in the running program's folder, `levelsUp` folders higher; 0
// when none is found or `levelsUp` is negative.
int FindProductId(int levelsUp);
// The product code of FindProductId(levelsUp), empty when unknown.
std::u16string GetProductCode(int levelsUp);
// The channel id ("PID") of that product from the registry, empty when unknown or unreadable.
std::u16string GetProductPid(int levelsUp);
