#include "platform/system/LoginItemService.h"

#include "platform/system/detail/SharedInstance.h"

namespace platform {

namespace {
detail::SharedInstance<LoginItemService, SimulatedLoginItemService>& instance() {
  static detail::SharedInstance<LoginItemService, SimulatedLoginItemService> shared;
  return shared;
}
}  // namespace

LoginItemService& LoginItemService::mainApp() { return instance().get(); }
void LoginItemService::setMainApp(std::shared_ptr<LoginItemService> service) { instance().set(std::move(service)); }

std::expected<void, LoginItemFailure> SimulatedLoginItemService::registerItem() {
  if (!failure_.empty()) return std::unexpected(LoginItemFailure{failure_});
  status_ = LoginItemStatus::enabled;
  return {};
}

std::expected<void, LoginItemFailure> SimulatedLoginItemService::unregisterItem() {
  if (!failure_.empty()) return std::unexpected(LoginItemFailure{failure_});
  if (status_ == LoginItemStatus::notRegistered) {
    return std::unexpected(LoginItemFailure{"The login item is not registered."});
  }
  status_ = LoginItemStatus::notRegistered;
  return {};
}

}  // namespace platform
