#include "platform/system/HotKeyCenter.h"

#include "platform/system/SimulatedHotKeyCenter.h"
#include "platform/system/detail/SharedInstance.h"

namespace platform {

namespace {
detail::SharedInstance<HotKeyCenter, SimulatedHotKeyCenter>& instance() {
  static detail::SharedInstance<HotKeyCenter, SimulatedHotKeyCenter> shared;
  return shared;
}
}  // namespace

HotKeyCenter& HotKeyCenter::shared() { return instance().get(); }
void HotKeyCenter::setShared(std::shared_ptr<HotKeyCenter> center) { instance().set(std::move(center)); }

}  // namespace platform
