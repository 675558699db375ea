#include "platform/system/PowerAssertions.h"

#include <xcb/screensaver.h>

#include <vector>

#include "platform/system/FreedesktopPowerAssertions.h"
#include "platform/system/SimulatedPowerAssertions.h"
#include "platform/system/SystemPlatform.h"
#include "platform/x11/X11Atoms.h"
#include "platform/x11/X11Connection.h"

namespace platform {

PowerAssertions& PowerAssertions::shared() { return SystemPlatform::get<PowerAssertions>(); }
std::unique_ptr<PowerAssertions> PowerAssertions::makeSimulated() { return std::make_unique<SimulatedPowerAssertions>(); }

std::unique_ptr<PowerAssertions> PowerAssertions::makeReal(X11Connection& connection) {
  FreedesktopPowerAssertions::Options options;
  // Without a screen-saver service the X server's own screen saver is held off instead. The
  // program's connection is the main thread's, where keep-awake asks.
  if (connection.extension(xcb_screensaver_id)) {
    options.suspendScreenSaver = [&connection](bool suspend) {
      return connection.check(xcb_screensaver_suspend_checked(connection.xcb(), suspend ? 1 : 0)).has_value();
    };
  }
  // xscreensaver keeps its own idle time, which that suspend does not reach; it answers the
  // messages its own command sends to its window (a child of the root that carries its version).
  options.nudgeScreenSaver = [&connection]() {
    xcb_connection_t* c = connection.xcb();
    auto tree = connection.reply(xcb_query_tree(c, connection.root()), xcb_query_tree_reply);
    if (!tree) return false;
    const xcb_window_t* children = xcb_query_tree_children(tree->get());
    int count = xcb_query_tree_children_length(tree->get());
    xcb_atom_t version = connection.atoms()("_SCREENSAVER_VERSION");
    std::vector<xcb_get_property_cookie_t> asked;
    asked.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) asked.push_back(xcb_get_property(c, 0, children[i], version, XCB_ATOM_STRING, 0, 0));
    xcb_window_t saver = XCB_NONE;
    for (int i = 0; i < count; ++i) {
      auto property = connection.reply(asked[static_cast<std::size_t>(i)], xcb_get_property_reply);
      if (saver == XCB_NONE && property && (*property)->type == XCB_ATOM_STRING) saver = children[i];
    }
    if (saver == XCB_NONE) return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = saver;
    message.type = connection.atoms()("SCREENSAVER");
    message.data.data32[0] = connection.atoms()("DEACTIVATE");
    xcb_send_event(c, 0, saver, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    connection.flush();
    return true;
  };
  return std::make_unique<FreedesktopPowerAssertions>(std::move(options));
}

}  // namespace platform
