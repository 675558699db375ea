#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/x11/X11Connection.h"

namespace platform {

// Whether the desktop asks for a dark look: the freedesktop colour-scheme setting where a
// settings portal answers on the session bus, else the theme name the XSETTINGS manager
// publishes (a name with "dark" in it), else light. Both are followed as they change.
class X11Appearance final {
 public:
  using ChangeHandler = std::function<void(bool dark)>;

  // `busAddress` empty: the session bus, when the session names one.
  X11Appearance(X11Connection& connection, ChangeHandler changed, std::string busAddress = {});
  ~X11Appearance();
  X11Appearance(const X11Appearance&) = delete;
  X11Appearance& operator=(const X11Appearance&) = delete;

  bool isDark() const;

  // The value of Net/ThemeName in an _XSETTINGS_SETTINGS property; none when the bytes are
  // not a settings list or name no theme.
  static std::optional<std::string> themeName(std::span<const std::uint8_t> settings);
  static bool themeIsDark(std::string_view theme);

 private:
  struct Portal;
  void findManager();
  void readSettings();
  void handleEvent(const xcb_generic_event_t& event);
  void portalAnswered(std::optional<std::uint32_t> scheme);
  void update();

  X11Connection& connection_;
  ChangeHandler changed_;
  xcb_atom_t selection_ = 0;
  xcb_atom_t settingsAtom_ = 0;
  xcb_window_t manager_ = 0;
  std::optional<bool> themeDark_;
  std::optional<std::uint32_t> portalScheme_;  // 0 no preference, 1 dark, 2 light
  bool dark_ = false;
  X11Subscription rootSubscription_;
  X11Subscription managerSubscription_;
  std::unique_ptr<Portal> portal_;
  std::shared_ptr<bool> token_ = std::make_shared<bool>(true);
};

}  // namespace platform
