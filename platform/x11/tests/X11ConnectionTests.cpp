/*
 * Exercises the X connection against a live server: how events reach subscribers, how replies and
 * request errors come back, how atoms are looked up, and what happens when the server goes away.
 * Requests go out through raw xcb calls, and handlers append to local lists or counters while the
 * loop runs, so a test must run the loop before it looks at them. The fixture tests share its
 * connection, loop and server; the first and last tests open their own connection, the last one
 * inside a child process.
 */
#include "platform/x11/X11Connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/X11Atoms.h"
#include "platform/x11/tests/X11TestSupport.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// The window starts unmapped and with no event mask, so a test must call selectInput before the
// change it wants to hear about. The width of 100 is checked by the geometry test below.
xcb_window_t createWindow(X11Connection& connection) {
  xcb_window_t window = connection.generateId();
  xcb_create_window(connection.xcb(), XCB_COPY_FROM_PARENT, window, connection.root(), 10, 10, 100, 80, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, connection.screen().root_visual, 0, nullptr);
  return window;
}

TEST(X11ConnectionOpenTests, ADisplayThatIsNotThereFailsWithItsName) {
  auto opened = X11Connection::open(":4093");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().displayName, ":4093");
  EXPECT_NE(opened.error().message.find(":4093"), std::string::npos);
}

using X11ConnectionTests = X11Fixture;

TEST_F(X11ConnectionTests, EventsReachEverySubscriberOfTheirWindowAndType) {
  xcb_window_t window = createWindow(*connection);
  connection->selectInput(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  // A second selection on the same window keeps the first.
  connection->selectInput(window, XCB_EVENT_MASK_PROPERTY_CHANGE);
  std::vector<std::string> seen;
  // The mask 0x7f drops the top bit, which X sets on events sent by another client, leaving the
  // plain event type.
  auto first = connection->onWindow(window, [&](const xcb_generic_event_t& e) {
    if ((e.response_type & 0x7f) == XCB_MAP_NOTIFY) seen.push_back("first map");
  });
  connection->onWindow(window, [&](const xcb_generic_event_t& e) {
    if ((e.response_type & 0x7f) == XCB_MAP_NOTIFY) seen.push_back("second map");
    if ((e.response_type & 0x7f) == XCB_PROPERTY_NOTIFY) seen.push_back("property");
  });
  connection->onEvent(XCB_MAP_NOTIFY, [&](const xcb_generic_event_t&) { seen.push_back("type"); });
  xcb_map_window(connection->xcb(), window);
  ASSERT_TRUE(waitFor([&] { return seen.size() >= 3; }));
  // The exact list also fixes the order: window subscribers in the order they subscribed, then the
  // subscriber by type.
  EXPECT_EQ(seen, (std::vector<std::string>{"first map", "second map", "type"}));

  connection->unsubscribe(first);
  seen.clear();
  // Unmapping first is needed because mapping a mapped window sends no notification. The unmap
  // event itself is recorded by none of the handlers, so three entries remain.
  xcb_unmap_window(connection->xcb(), window);
  xcb_map_window(connection->xcb(), window);
  const char value[] = "x";
  xcb_change_property(connection->xcb(), XCB_PROP_MODE_REPLACE, window, connection->atoms()("KIVO_TEST"),
                      XCB_ATOM_STRING, 8, 1, value);
  ASSERT_TRUE(waitFor([&] { return seen.size() >= 3; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"second map", "type", "property"}));
}

TEST_F(X11ConnectionTests, AHandlerMayUnsubscribeItselfAndOthersWhileEventsAreDispatched) {
  xcb_window_t window = createWindow(*connection);
  connection->selectInput(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  int firstCalls = 0;
  int secondCalls = 0;
  // Both ids are declared ahead of the handlers and captured by reference: the first handler needs
  // its own id, which onWindow returns only after the lambda is made.
  X11Connection::SubscriptionId second = 0;
  X11Connection::SubscriptionId first = 0;
  first = connection->onWindow(window, [&](const xcb_generic_event_t&) {
    ++firstCalls;
    connection->unsubscribe(first);
    connection->unsubscribe(second);
  });
  second = connection->onWindow(window, [&](const xcb_generic_event_t&) { ++secondCalls; });
  xcb_map_window(connection->xcb(), window);
  xcb_unmap_window(connection->xcb(), window);
  ASSERT_TRUE(waitFor([&] { return firstCalls > 0; }));
  // The condition is never true, so the loop runs for the whole 100 ms and the unmap event has
  // time to show up as a wrong extra call.
  loop.runUntil([] { return false; }, 100ms);
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);
}

TEST_F(X11ConnectionTests, EventsReadWhileWaitingForAReplyAreStillDispatched) {
  xcb_window_t window = createWindow(*connection);
  connection->selectInput(window, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  bool mapped = false;
  connection->onWindow(window, [&](const xcb_generic_event_t&) { mapped = true; });
  xcb_map_window(connection->xcb(), window);
  // The reply is read after the map notification, which xcb keeps in its queue.
  auto geometry = connection->reply(xcb_get_geometry(connection->xcb(), window), xcb_get_geometry_reply);
  ASSERT_TRUE(geometry);
  EXPECT_EQ((*geometry)->width, 100);
  // The map event may already have left the socket with the reply, so a loop that waited only for
  // new bytes would time out here.
  EXPECT_TRUE(loop.runUntil([&] { return mapped; }, 2s));
}

TEST_F(X11ConnectionTests, AFailedRequestAnswersItsError) {
  auto geometry = connection->reply(xcb_get_geometry(connection->xcb(), 0x1234567), xcb_get_geometry_reply);
  ASSERT_FALSE(geometry);
  EXPECT_EQ(geometry.error().kind, X11Error::Kind::request);
  // The same unknown id gives two codes: geometry can be asked of any drawable, while mapping
  // takes a window only.
  EXPECT_EQ(geometry.error().code, XCB_DRAWABLE);
  auto mapped = connection->check(xcb_map_window_checked(connection->xcb(), 0x1234567));
  ASSERT_FALSE(mapped);
  EXPECT_EQ(mapped.error().code, XCB_WINDOW);
}

TEST_F(X11ConnectionTests, AtomsAreInternedOnceAndNamedBack) {
  X11Atoms& atoms = connection->atoms();
  xcb_atom_t atom = atoms("_NET_WM_NAME");
  EXPECT_NE(atom, XCB_ATOM_NONE);
  EXPECT_EQ(atoms("_NET_WM_NAME"), atom);
  EXPECT_EQ(atoms.name(atom), "_NET_WM_NAME");
  EXPECT_EQ(atoms.name(XCB_ATOM_WM_CLASS), "WM_CLASS");
  // Asking for an existing atom must not create it, so this name must not be interned elsewhere on
  // the server.
  EXPECT_FALSE(atoms.existing("KIVO_NEVER_INTERNED_ANYWHERE"));
  atoms.prefetch({"UTF8_STRING", "WM_PROTOCOLS"});
  EXPECT_EQ(atoms.existing("UTF8_STRING"), atoms("UTF8_STRING"));
}

TEST_F(X11ConnectionTests, ALostServerIsReportedOnceWithItsReason) {
  std::vector<std::string> reasons;
  connection->setConnectionLostHandler([&](const std::string& reason) { reasons.push_back(reason); });
  server->kill();
  ASSERT_TRUE(loop.runUntil([&] { return !reasons.empty(); }, 5s));
  EXPECT_TRUE(connection->isLost());
  // Requests after the loss fail at once instead of hanging.
  auto geometry = connection->reply(xcb_get_geometry(connection->xcb(), connection->root()), xcb_get_geometry_reply);
  EXPECT_FALSE(geometry);
  loop.runUntil([] { return false; }, 100ms);
  EXPECT_EQ(reasons.size(), 1u);
}

TEST(X11ConnectionLossTests, ALostServerEndsTheProgramWithOneClearLine) {
  // The exit codes tell failures apart: 3 means no server, 4 no connection, 5 that the program
  // outlived the loss. No lost handler is set, unlike in the test above, so the default ending is
  // what runs.
  EXPECT_EXIT(
      {
        auto server = testing::XvfbServer::start();
        if (!server) std::_Exit(3);
        auto connection = X11Connection::open((*server)->displayName());
        if (!connection) std::_Exit(4);
        RunLoop loop;
        (*connection)->attach(loop);
        (*server)->kill();
        loop.runUntil([] { return false; }, 5s);
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "Lost the connection to the X server :[0-9]+ .*; ending\\.");
}

}  // namespace
}  // namespace platform
