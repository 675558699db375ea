#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/ui/StatusBar.h"
#include "platform/x11/X11Connection.h"

namespace platform {

class Menu;

// Status items in the freedesktop system tray of X11 (XEmbed), for desktops whose panel has no
// StatusNotifier host: each item is a small window of ours that the tray (the owner of the
// _NET_SYSTEM_TRAY_S<screen> selection) embeds, drawn at the size the tray gives it, in the
// tray's foreground colour (its _NET_SYSTEM_TRAY_COLORS); a tray that names none gets the ink
// that contrasts with its real background, or, where that cannot be seen, light ink in a dark
// outline. A click opens the item's menu, or sends its action when it has none. A tray that
// starts later (its MANAGER message on the root window) gets every item; one that goes takes
// them with it until the next.
//
// The connection must be attached to the main queue and outlive the tray.
class X11SystemTray final : public StatusBarHost {
 public:
  explicit X11SystemTray(X11Connection& connection);
  ~X11SystemTray() override;
  X11SystemTray(const X11SystemTray&) = delete;
  X11SystemTray& operator=(const X11SystemTray&) = delete;

  // What a program on an X desktop calls at its start: its status items go to the
  // StatusNotifier tray of the session bus while one answers there (when `sessionBus`), and
  // to the XEmbed tray otherwise, following either as it comes and goes.
  static void installOnDesktop(X11Connection& connection, bool sessionBus);

  bool isAvailable() const override { return true; }
  void itemAdded(StatusItem& item) override;
  void itemChanged(StatusItem& item) override;
  void itemRemoved(StatusItem& item) override;

  // Off while another tray shows the items: nothing is docked here then.
  void setEnabled(bool enabled);
  bool isEnabled() const { return enabled_; }
  // The tray's window while a tray runs.
  std::optional<xcb_window_t> manager() const;
  // The window an item shows in, once asked to dock.
  std::optional<xcb_window_t> iconWindow(const StatusItem& item) const;

  static constexpr std::uint32_t requestDock = 0;

 private:
  struct Icon;
  void findManager();
  void adoptManager(xcb_window_t manager);
  void managerGone();
  void readColours();
  void dockAll();
  void dock(StatusItem& item);
  void undock(Icon& icon);
  void draw(Icon& icon);
  void clicked(Icon& icon);
  void holdPointerWhileOpen(Menu& menu);
  void holdKeyboard(int attempts);
  void releasePointer();
  void handleIconEvent(Icon& icon, const xcb_generic_event_t& event);
  Icon* find(const StatusItem& item) const;
  bool wanted(const StatusItem& item) const;

  X11Connection& connection_;
  xcb_atom_t selection_ = 0;
  xcb_window_t manager_ = 0;
  std::optional<Color> trayColour_;
  xcb_visualid_t visual_ = 0;
  std::uint8_t depth_ = 0;
  xcb_colormap_t colormap_ = 0;
  bool enabled_ = true;
  std::vector<StatusItem*> items_;
  std::vector<std::unique_ptr<Icon>> icons_;
  X11Subscription rootSubscription_;
  X11Subscription managerSubscription_;
  X11Subscription pointerSubscription_;
  bool pointerHeld_ = false;
  bool keyboardHeld_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform
