#include "base/log/log.h"

#include <atomic>

#include "base/log/smart_logger.h"

namespace {

std::atomic<UiLogSink> g_uiSink{nullptr};

}  // namespace

void WriteLogText(std::u16string_view message) {
  if (message.size() > CSmartLogger::kMaxMessage) return;
  CSmartLogger& logger = TheLogger();
  logger.AddLine(message);
  // No second clear after the flush: a line another thread queued in between would be lost.
  logger.Flush();
}

void SetUiLogSink(UiLogSink sink) { g_uiSink = sink; }

namespace log_detail {

void WriteFormatted(const std::optional<std::u16string>& message) {
  if (message) WriteLogText(*message);
}

void WriteUiFormatted(const std::optional<std::u16string>& message) {
  if (!message) return;
  if (UiLogSink sink = g_uiSink.load()) {
    sink(*message);
  } else {
    WriteLogText(*message);
  }
}

}  // namespace log_detail
