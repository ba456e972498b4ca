#include "platform/linux/core/pseudo_handles.h"

#include "platform/error.h"

namespace win::backend {
namespace {

// This process as seen from inside: waiting on it never ends (it cannot outlive itself).
class CurrentProcessObject : public KernelObject {
 public:
  bool Waitable() const override { return true; }
};

}  // namespace

std::shared_ptr<KernelObject> LookupWaitableObject(HANDLE handle) {
  if (handle == kCurrentProcessPseudo) {
    static const auto self = std::make_shared<CurrentProcessObject>();
    return self;
  }
  return LookupObject(handle);
}

}  // namespace win::backend
