/*
 * Hands out the process-wide login item service, builds its real and simulated forms, and carries
 * out the simulated one's moves. A failure text is checked before the status is touched, and a
 * failing call does not use it up: it stays until setFailure replaces it.
 */
#include "platform/system/LoginItemService.h"

#include "platform/system/AutostartLoginItem.h"
#include "platform/system/SystemPlatform.h"

namespace platform {

LoginItemService& LoginItemService::mainApp() { return SystemPlatform::get<LoginItemService>(); }
std::unique_ptr<LoginItemService> LoginItemService::makeSimulated() {
  return std::make_unique<SimulatedLoginItemService>();
}
std::unique_ptr<LoginItemService> LoginItemService::makeReal(X11Connection&) {
  return std::make_unique<AutostartLoginItem>(AutostartLoginItem::defaultFolder(), "dk.brenvald.kivo", "Kivo");
}

std::expected<void, LoginItemFailure> SimulatedLoginItemService::registerItem() {
  if (!failure_.empty()) return std::unexpected(LoginItemFailure{failure_});
  status_ = LoginItemStatus::enabled;
  return {};
}

std::expected<void, LoginItemFailure> SimulatedLoginItemService::unregisterItem() {
  if (!failure_.empty()) return std::unexpected(LoginItemFailure{failure_});
  // Only notRegistered is refused here; requiresApproval and notFound can be unregistered too,
  // whereas registerItem succeeds from any status.
  if (status_ == LoginItemStatus::notRegistered) {
    return std::unexpected(LoginItemFailure{"The login item is not registered."});
  }
  status_ = LoginItemStatus::notRegistered;
  return {};
}

}  // namespace platform
