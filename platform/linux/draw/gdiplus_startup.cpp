// GdiplusStartup / GdiplusShutdown: the process keeps the set of open session tokens.
#include <mutex>
#include <set>

#include "platform/linux/draw/gdiplus_objects.h"

namespace win::backend::draw {
namespace {

std::mutex g_lock;
std::set<ULONG_PTR> g_tokens;
ULONG_PTR g_nextToken = 1;

Status NoHook(ULONG_PTR* token) {
  if (token) *token = 0;
  return Ok;
}
void NoUnhook(ULONG_PTR) {}

}  // namespace

bool Started() {
  std::lock_guard<std::mutex> hold(g_lock);
  return !g_tokens.empty();
}

}  // namespace win::backend::draw

namespace win::gdiplus {

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  using namespace backend::draw;
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  // Without the background thread the caller must take the hooks.
  if (input->SuppressBackgroundThread && !output) return InvalidParameter;
  if (output) {
    output->NotificationHook = &NoHook;
    output->NotificationUnhook = &NoUnhook;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  *token = g_nextToken++;
  g_tokens.insert(*token);
  return Ok;
}

// An unknown or already closed token changes nothing.
void GdiplusShutdown(ULONG_PTR token) {
  using namespace backend::draw;
  std::lock_guard<std::mutex> hold(g_lock);
  g_tokens.erase(token);
}

}  // namespace win::gdiplus
