#pragma once
// File questions of the configuration classes, kept apart so that their headers need no file API.
#include <string>

// True when `path` names an existing file (not a folder).
bool IsExistingFile(const char16_t* path);
// The folder part of a path (without the last component); empty when there is none.
std::u16string FolderOf(const std::u16string& path);
// Deletes a folder with everything in it, read-only files included. True when it is gone.
bool DeleteFolderTree(const std::u16string& folder);
