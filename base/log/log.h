#pragma once
// The log calls of the program: printf-style, one line each, written at once.
#include <optional>
#include <string>
#include <string_view>

#include "text/format.h"

namespace log_detail {
void WriteFormatted(const std::optional<std::u16string>& message);
void WriteUiFormatted(const std::optional<std::u16string>& message);
}  // namespace log_detail

// A message that cannot be formatted, or that needs more than 511 UTF-16 units, is dropped.
template <typename... Args>
void WriteLog(std::u16string_view format, const Args&... args) {
  log_detail::WriteFormatted(text::FormatBounded(511, format, args...));
}

// The same line, taken as it is (no format characters).
void WriteLogText(std::u16string_view message);

// For the windows: the formatted text goes through the UI log sink, which writes it with
// WriteLogText unless one is set.
template <typename... Args>
void WriteUiLog(std::u16string_view format, const Args&... args) {
  log_detail::WriteUiFormatted(text::FormatBounded(511, format, args...));
}

using UiLogSink = void (*)(std::u16string_view message);
// Null restores the default.
void SetUiLogSink(UiLogSink sink);
