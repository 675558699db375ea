#pragma once

#include <expected>
#include <memory>
#include <string>

namespace platform {

class X11Connection;

// The four states the desktop's record of a login item can be in.
enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

struct LoginItemFailure {
  std::string description;  // said in full, for the log line
  friend bool operator==(const LoginItemFailure&, const LoginItemFailure&) = default;
};

// The program's own login item: whether the desktop starts it when the user logs in.
//
// The real one is an XDG autostart entry in $XDG_CONFIG_HOME/autostart. Its status is
// `enabled` while the entry starts this program, `requiresApproval` while the entry is there
// but the user has switched it off in the desktop's start-up settings (Hidden, or the GNOME
// autostart switch off), `notFound` when the entry names a program that is gone, and
// `notRegistered` without an entry.
class LoginItemService {
 public:
  virtual ~LoginItemService() = default;

  virtual LoginItemStatus status() = 0;
  [[nodiscard]] virtual std::expected<void, LoginItemFailure> registerItem() = 0;
  [[nodiscard]] virtual std::expected<void, LoginItemFailure> unregisterItem() = 0;

  // The service of the running program (its main application service): the process-wide
  // default (SystemPlatform::get<LoginItemService>()) and its two makers.
  static LoginItemService& mainApp();
  static std::unique_ptr<LoginItemService> makeSimulated();
  static std::unique_ptr<LoginItemService> makeReal(X11Connection& connection);
};

// Without a desktop: a status tests set, registering and unregistering move it as the real one
// does, and either can be made to fail.
class SimulatedLoginItemService final : public LoginItemService {
 public:
  LoginItemStatus status() override { return status_; }
  [[nodiscard]] std::expected<void, LoginItemFailure> registerItem() override;
  [[nodiscard]] std::expected<void, LoginItemFailure> unregisterItem() override;

  void setStatus(LoginItemStatus status) { status_ = status; }
  // The next register or unregister fails with this description (empty: they succeed).
  void setFailure(std::string description) { failure_ = std::move(description); }

 private:
  LoginItemStatus status_ = LoginItemStatus::notRegistered;
  std::string failure_;
};

}  // namespace platform
