#include "platform/system/EventTapCenter.h"

#include "platform/system/SimulatedEventTapCenter.h"
#include "platform/system/detail/SharedInstance.h"

namespace platform {

namespace {
detail::SharedInstance<EventTapCenter, SimulatedEventTapCenter>& instance() {
  static detail::SharedInstance<EventTapCenter, SimulatedEventTapCenter> shared;
  return shared;
}
}  // namespace

EventTapCenter& EventTapCenter::shared() { return instance().get(); }
void EventTapCenter::setShared(std::shared_ptr<EventTapCenter> center) { instance().set(std::move(center)); }

}  // namespace platform
