#pragma once
// Small files read or written in one piece.
#include <optional>
#include <string>
#include <string_view>

// Fails when the file is missing, cannot be opened with read sharing, is empty, or does not
// come back whole in one read.
std::optional<std::string> ReadWholeFile(std::u16string_view path);

// Creates or truncates the file, writes every byte and flushes. An empty buffer leaves an
// empty file.
bool WriteWholeFile(std::u16string_view path, std::string_view bytes);
