#pragma once

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/X11SystemTray.h"

namespace platform::testing {

// The desktop's system tray, as small as the protocol allows: another X client that owns
// _NET_SYSTEM_TRAY_S0, tells the root it does, and takes each icon that asks to dock into its
// own window, at the icon size it chooses.
class TrayManager final {
 public:
  struct Look {
    std::uint32_t background = 0x202020;
    // _NET_SYSTEM_TRAY_COLORS' foreground, 16 bits a component, when the tray sets it.
    std::optional<std::array<std::uint32_t, 3>> foreground;
    bool offersArgb = false;
    int iconSize = 32;
  };

  TrayManager(const std::string& display, Look look) : look_(look) {
    c_ = xcb_connect(display.c_str(), nullptr);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    window_ = xcb_generate_id(c_);
    std::uint32_t values[] = {look.background, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0, 240, static_cast<std::uint16_t>(look.iconSize),
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c_, window_);
    if (look.foreground) {
      std::uint32_t colours[12] = {};
      for (int i = 0; i < 12; ++i) colours[i] = (*look.foreground)[i % 3];
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_SYSTEM_TRAY_COLORS"), XCB_ATOM_CARDINAL, 32,
                          12, colours);
    }
    if (look.offersArgb) {
      if (auto visual = argbVisual()) {
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, atom("_NET_SYSTEM_TRAY_VISUAL"), XCB_ATOM_VISUALID, 32,
                            1, &*visual);
      }
    }
    xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
    xcb_set_selection_owner(c_, window_, selection, XCB_CURRENT_TIME);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = screen_->root;
    message.type = atom("MANAGER");
    message.data.data32[0] = XCB_CURRENT_TIME;
    message.data.data32[1] = selection;
    message.data.data32[2] = window_;
    xcb_send_event(c_, 0, screen_->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&message));
    xcb_flush(c_);
  }
  ~TrayManager() { xcb_disconnect(c_); }

  xcb_window_t window() const { return window_; }
  const std::vector<xcb_window_t>& icons() { return icons_; }

  // Handles what came: dock requests are granted in the order they arrive, left to right;
  // icons that are destroyed leave the tray.
  void poll() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
      std::uint8_t type = event->response_type & 0x7f;
      if (type == XCB_CLIENT_MESSAGE) {
        auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (m->type == atom("_NET_SYSTEM_TRAY_OPCODE") && m->data.data32[1] == X11SystemTray::requestDock) {
          xcb_window_t icon = m->data.data32[2];
          auto x = static_cast<std::int16_t>(icons_.size() * look_.iconSize);
          xcb_reparent_window(c_, icon, window_, x, 0);
          std::uint32_t size[] = {static_cast<std::uint32_t>(look_.iconSize), static_cast<std::uint32_t>(look_.iconSize)};
          xcb_configure_window(c_, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
          xcb_map_window(c_, icon);
          icons_.push_back(icon);
          xcb_flush(c_);
        }
      } else if (type == XCB_DESTROY_NOTIFY) {
        std::erase(icons_, reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window);
      }
      std::free(event);
    }
  }

  // What the tray shows where its first icon is: its background with the icon drawn over it,
  // or (for an icon of its own transparency) the icon's own premultiplied pixels.
  std::optional<Image> shownIcon(std::optional<xcb_window_t> which = std::nullopt) {
    if (icons_.empty()) return std::nullopt;
    xcb_window_t icon = which.value_or(icons_.front());
    int left = xOf(icon);
    if (left < 0) return std::nullopt;
    bool own = look_.offersArgb && argbVisual();
    auto* reply = xcb_get_image_reply(
        c_,
        xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, own ? icon : xcb_window_t{window_},
                      static_cast<std::int16_t>(own ? 0 : left), 0, static_cast<std::uint16_t>(look_.iconSize),
                      static_cast<std::uint16_t>(look_.iconSize), ~0u),
        nullptr);
    if (!reply) return std::nullopt;
    std::vector<std::uint8_t> pixels(xcb_get_image_data(reply), xcb_get_image_data(reply) + xcb_get_image_data_length(reply));
    std::free(reply);
    if (!own) {
      for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    }
    return Image::fromPixels(look_.iconSize, look_.iconSize, pixels, look_.iconSize * 4);
  }

  // Where an icon sits in the tray (its left edge, on the screen too), -1 for none docked.
  int xOf(xcb_window_t icon) const {
    auto at = std::find(icons_.begin(), icons_.end(), icon);
    return at == icons_.end() ? -1 : static_cast<int>(at - icons_.begin()) * look_.iconSize;
  }
  // The docked icon whose window has the name (_NET_WM_NAME), which trays show as its tip.
  std::optional<xcb_window_t> iconNamed(const std::string& name) {
    for (xcb_window_t icon : icons_) {
      auto* reply = xcb_get_property_reply(
          c_, xcb_get_property(c_, 0, icon, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 256), nullptr);
      if (!reply) continue;
      std::string value(static_cast<const char*>(xcb_get_property_value(reply)),
                        static_cast<std::size_t>(xcb_get_property_value_length(reply)));
      std::free(reply);
      if (value == name) return icon;
    }
    return std::nullopt;
  }

  std::optional<xcb_visualid_t> argbVisual() const {
    for (auto d = xcb_screen_allowed_depths_iterator(screen_); d.rem; xcb_depth_next(&d)) {
      if (d.data->depth != 32) continue;
      for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) return v.data->visual_id;
      }
    }
    return std::nullopt;
  }

 private:
  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return a;
  }

  Look look_;
  xcb_connection_t* c_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t window_ = 0;
  std::vector<xcb_window_t> icons_;
};

}  // namespace platform::testing
