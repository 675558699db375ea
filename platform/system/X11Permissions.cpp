#include "platform/system/X11Permissions.h"

#include <xcb/xcb.h>

#include "platform/x11/X11Connection.h"

namespace platform {

std::unique_ptr<Permissions> Permissions::makeReal(X11Connection& connection) {
  return std::make_unique<X11Permissions>(connection.displayName());
}

X11Permissions::X11Permissions(std::string displayName) : displayName_(std::move(displayName)) {}
X11Permissions::~X11Permissions() = default;

X11Connection* X11Permissions::probe() {
  if (connection_ && !connection_->isLost()) return connection_.get();
  connection_.reset();
  auto opened = X11Connection::open(displayName_);
  if (!opened) return nullptr;
  connection_ = std::move(*opened);
  // Not attached to any loop: it only asks and waits for answers.
  connection_->setConnectionLostHandler([](const std::string&) {});
  return connection_.get();
}

bool X11Permissions::screenCaptureAccess() {
  std::lock_guard lock(mutex_);
  X11Connection* x = probe();
  if (!x) return false;
  auto pixel = x->reply(xcb_get_image(x->xcb(), XCB_IMAGE_FORMAT_Z_PIXMAP, x->root(), 0, 0, 1, 1, ~0u), xcb_get_image_reply);
  return pixel.has_value();
}

bool X11Permissions::isSecureInputEnabled() {
  std::lock_guard lock(mutex_);
  X11Connection* x = probe();
  if (!x) return false;
  // Grabbing the keyboard for an instant tells whether someone else holds it.
  auto grabbed = x->reply(xcb_grab_keyboard(x->xcb(), 0, x->root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                            XCB_GRAB_MODE_ASYNC),
                          xcb_grab_keyboard_reply);
  if (!grabbed) return false;
  if ((*grabbed)->status == XCB_GRAB_STATUS_SUCCESS) {
    // Let go at once, and wait until the server has: the next client to grab must find it free.
    (void)x->check(xcb_ungrab_keyboard_checked(x->xcb(), XCB_CURRENT_TIME));
    return false;
  }
  return (*grabbed)->status == XCB_GRAB_STATUS_ALREADY_GRABBED || (*grabbed)->status == XCB_GRAB_STATUS_FROZEN;
}

}  // namespace platform
