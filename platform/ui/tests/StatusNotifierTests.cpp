/*
 * Drives a StatusNotifierHost over a real private D-Bus, with Tray playing the desktop's watcher
 * at the other end. Items made on the test thread go through StatusBar to the host, which
 * registers them with Tray; Tray notes each registration on its own thread and posts an empty task
 * so that the test's run loop looks again. The tests run that loop until the expected count is
 * there, then read icons, menus and clicks back over the bus through Tray::call. The host has to
 * be set before items are made, while a Tray may start before or after either, or be replaced.
 * Replies come back as GVariants that the tests must unref.
 */
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/SymbolImage.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StatusBar.h"
#include "platform/ipc/testing/PrivateBus.h"
#include "platform/ui/StatusNotifierHost.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// The desktop's tray, as far as items see it: the StatusNotifierWatcher, on its own thread,
// writing down each item that registers, and reading items the way a tray does.
class Tray final {
 public:
  // One call of RegisterStatusNotifierItem: the caller's unique bus name, and the argument it
  // sent, which the tests expect to be the item's object path. Together they are the address that
  // property() and call() need.
  struct Registration {
    std::string sender;
    std::string path;
  };

  // Returns only once start() has run on the new thread, so context_, mainLoop_ and owned_ are set
  // before another thread reads them. The wait also keeps `started` alive while the thread still
  // refers to it.
  Tray(std::string address, RunLoop& loop) : loop_(loop) {
    std::promise<void> started;
    auto ready = started.get_future();
    thread_ = std::thread([this, address, &started] {
      context_ = g_main_context_new();
      // GDBus delivers method calls and async replies to the context that was the thread's default
      // when they were set up, so this has to come before start(). It also makes this thread the
      // context's owner, so an invoke from another thread is queued here and does not run in the
      // caller.
      g_main_context_push_thread_default(context_);
      mainLoop_ = g_main_loop_new(context_, FALSE);
      start(address);
      started.set_value();
      g_main_loop_run(mainLoop_);
      // Closing the connection makes the bus release the watcher's name, which is how the host
      // learns that this tray has gone and how a later Tray can claim the name. It happens before
      // the thread ends, so no handler can run on a destroyed Tray.
      if (bus_) {
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
      }
      g_main_context_pop_thread_default(context_);
    });
    ready.wait();
  }
  ~Tray() {
    // The quit is queued as a source on the tray's context, so it takes effect even if the thread
    // has not yet entered g_main_loop_run; a direct quit at that moment would be lost. The loop
    // and context are released only after the join, when nothing runs on them.
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, mainLoop_);
    thread_.join();
    g_main_loop_unref(mainLoop_);
    g_main_context_unref(context_);
  }
  // Needs no lock: owned_ is written before the constructor returns and not changed afterwards.
  // False means that there was no connection or that the name belongs to someone else.
  bool ready() const { return owned_; }
  // Gives a copy taken under the lock, since the watcher's handler appends on the tray's thread
  // while the test's loop polls the size.
  std::vector<Registration> registrations() const {
    std::lock_guard lock(mutex_);
    return registrations_;
  }

  // Calls a method of an item from the tray's thread while the test's run loop serves the
  // items; the reply, or none with the error's name in `error`.
  GVariant* call(const std::string& destination, const std::string& path, const std::string& interface,
                 const std::string& method, GVariant* parameters, std::string* error = nullptr) {
    // What the two threads share for one call. It is held by shared_ptr because the wait below can
    // time out before the reply comes; the callback then still has a live object to write to.
    struct Pending {
      Tray* tray;
      std::string destination, path, interface, method;
      GVariant* parameters;
      std::atomic<bool> done{false};
      GVariant* reply = nullptr;
      std::string error;
    };
    auto pending = std::make_shared<Pending>();
    pending->tray = this;
    pending->destination = destination;
    pending->path = path;
    pending->interface = interface;
    pending->method = method;
    // g_variant_new hands over a floating reference, which the first taker would consume. Sinking
    // it here gives this function a reference of its own, dropped after the wait, while GDBus
    // takes another for the message.
    pending->parameters = g_variant_ref_sink(parameters);
    // A C callback carries only a raw pointer, so a shared_ptr on the heap travels through both
    // callbacks. The reply callback takes it into a unique_ptr, which frees it on every way out.
    auto* held = new std::shared_ptr<Pending>(pending);
    g_main_context_invoke(context_, [](gpointer data) -> gboolean {
      auto* p = static_cast<std::shared_ptr<Pending>*>(data);
      Pending& call = **p;
      g_dbus_connection_call(call.tray->bus_, call.destination.c_str(), call.path.c_str(), call.interface.c_str(),
                             call.method.c_str(), call.parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                             [](GObject* source, GAsyncResult* result, gpointer data) {
                               std::unique_ptr<std::shared_ptr<Pending>> p(static_cast<std::shared_ptr<Pending>*>(data));
                               GError* failure = nullptr;
                               (**p).reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &failure);
                               if (failure) {
                                 // Null when the failure did not come from the other side as a
                                 // D-Bus error; the message then serves as the text. g_free
                                 // accepts the null.
                                 gchar* name = g_dbus_error_get_remote_error(failure);
                                 (**p).error = name ? name : failure->message;
                                 g_free(name);
                                 g_error_free(failure);
                               }
                               (**p).done = true;
                               (**p).tray->loop_.post([] {});  // wakes the test's loop
                             },
                             p);
      return G_SOURCE_REMOVE;
    }, held);
    // The callback stores the reply and the error before it sets done, so a waiter that has seen
    // done can read both without a lock.
    loop_.runUntil([&] { return pending->done.load(); }, 5s);
    g_variant_unref(pending->parameters);
    if (error) *error = pending->error;
    // The reply belongs to the caller, who must unref it. It is null when the call failed.
    return pending->reply;
  }
  // Properties.Get answers with a tuple around a variant, \"(v)\"; this unpacks it and returns the
  // inner value with its own reference, so the outer reply can go at once. The caller unrefs the
  // result, or gets null if the call failed.
  GVariant* property(const Registration& item, const char* name) {
    GVariant* reply = call(item.sender, item.path, "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!reply) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }

 private:
  void start(const std::string& address) {
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    // owned_ stays false, so ready() reports the failure. The thread still enters its main loop,
    // which the destructor needs in order to stop it in the usual way.
    if (!bus_) return;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.kde.StatusNotifierWatcher'>"
        "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
        "<method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
        "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
        "<property name='ProtocolVersion' type='i' access='read'/>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable table = {
        [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
          auto* tray = static_cast<Tray*>(self);
          if (std::string(method) == "RegisterStatusNotifierItem") {
            const gchar* service = nullptr;
            g_variant_get(parameters, "(&s)", &service);
            // The lock covers only the append and is released before the answer goes out and the
            // test's loop is woken, so a predicate that calls registrations() finds the new entry
            // without waiting on this handler.
            std::lock_guard lock(tray->mutex_);
            tray->registrations_.push_back({sender, service});
          }
          // Both methods declare no results, so a null value, the empty reply, suits either. A
          // RegisterStatusNotifierHost call is answered too, but not recorded.
          g_dbus_method_invocation_return_value(invocation, nullptr);
          tray->loop_.post([] {});
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
           gpointer) -> GVariant* {
          // The interface declares just two properties, so any name but this one is the boolean,
          // which says that a tray is there to show items.
          if (std::string(name) == "ProtocolVersion") return g_variant_new_int32(0);
          return g_variant_new_boolean(TRUE);
        },
        nullptr,
        {}};
    // The object goes up before the name is requested, so a host that sees the name appear and
    // registers at once finds something to answer it. The registration keeps its own reference to
    // the interface description, so the node can be released right after.
    g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &table, this, nullptr,
                                      nullptr);
    g_dbus_node_info_unref(node);
    // Flag 4 is D-Bus's \"do not queue\": if the name is taken, the request fails at once and does
    // not wait in line to become the watcher later.
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", StatusNotifierHost::watcherName, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    if (owned) {
      guint answer = 0;
      g_variant_get(owned, "(u)", &answer);
      // Answer 1 means that this connection is now the name's primary owner. With a name already
      // held by another, the answer is 3 and owned_ stays false.
      owned_ = answer == 1;
      g_variant_unref(owned);
    }
  }

  // The test's loop, run on the test's thread. The tray's thread only posts to it, to wake a
  // waiting runUntil.
  RunLoop& loop_;
  GMainContext* context_ = nullptr;
  GMainLoop* mainLoop_ = nullptr;
  // Used on the tray's thread alone: opened in start(), called through in the function that call()
  // queues, and closed after the main loop ends.
  GDBusConnection* bus_ = nullptr;
  bool owned_ = false;
  // Guards registrations_, the one member that both threads touch while the tray runs; mutable so
  // that the const getter can lock it.
  mutable std::mutex mutex_;
  std::vector<Registration> registrations_;
  std::thread thread_;
};

// The menu of the launcher's own item, whose entries tell the test when chosen.
std::shared_ptr<Menu> launcherMenu(std::vector<std::string>& heard) {
  auto menu = std::make_shared<Menu>();
  // The closures keep a reference to the caller's vector, so it must outlive any choice made from
  // this menu.
  menu->addItem("Open Kivo")->onSelect = [&heard](MenuItem&) { heard.push_back("open"); };
  // The only entry with a key. Over the bus the first test expects it as Control and comma.
  menu->addItem("Settings\u2026", "", ",")->onSelect = [&heard](MenuItem&) { heard.push_back("settings"); };
  menu->addItem(MenuItem::separator());
  menu->addItem("Quit Kivo")->onSelect = [&heard](MenuItem&) { heard.push_back("quit"); };
  return menu;
}

// A solid square with no slot, inset 1.5 points on each side of its 18 (1.5 + 15 = 16.5), so that
// the pixel checks find ink in the middle and nothing at the corner.
StatusImage squareGlyph() {
  StatusImage image;
  image.size = {18, 18};
  image.isTemplate = true;
  image.accessibilityDescription = "Kivo";
  image.drawingHandler = [](GraphicsContext& c) {
    c.setFillColor(Color::black());
    c.fill(Path::roundedRect({1.5, 1.5, 15, 15}, 3.375, CornerCurve::circular));
    return true;
  };
  return image;
}

// The test's own loop on the real clock: the bus answers from other threads.
struct TrayEnvironment {
  testing::UIEnvironment ui;
  RunLoop loop;
  testing::PrivateBus bus;
  // The members are built first, so this replaces whatever queue was in place with the loop that
  // the tests run themselves.
  TrayEnvironment() { setMainQueue(&loop); }
  ~TrayEnvironment() {
    // The status bar is reset while the bus and both loops still exist, and the main queue goes
    // back to the UI environment's loop before `loop` is destroyed; otherwise it would point at a
    // dead object.
    StatusBar::resetForTesting();
    setMainQueue(&ui.loop);
  }
};

TEST(StatusNotifierBus, ItemsRegisterWithTheTrayWhichReadsAndUsesThem) {
  TrayEnvironment env;
  ASSERT_FALSE(env.bus.address().empty());
  Tray tray(env.bus.address(), env.loop);
  ASSERT_TRUE(tray.ready());
  auto host = StatusNotifierHost::connect(env.bus.address());
  ASSERT_TRUE(host);
  EXPECT_TRUE((*host)->isAvailable());
  StatusBar::system().setHost(*host);

  std::vector<std::string> heard;
  // Made first, so it is expected as registered[0], and keepAwake as registered[1]; the checks
  // below rely on that order.
  auto indicator = StatusBar::system().statusItem(StatusBar::squareLength);
  ASSERT_NE(indicator->button(), nullptr);
  indicator->button()->setImage(squareGlyph());
  indicator->setMenu(launcherMenu(heard));
  auto keepAwake = StatusBar::system().statusItem(StatusBar::squareLength);
  keepAwake->button()->setImage(squareGlyph());
  keepAwake->button()->setToolTip("Keeping this Mac awake: Meeting. Click to stop.");
  keepAwake->button()->onAction = [&](Control&) { heard.push_back("stop"); };

  ASSERT_TRUE(env.loop.runUntil([&] { return tray.registrations().size() == 2; }, 5s));
  auto registered = tray.registrations();
  EXPECT_EQ(registered[0].sender, (*host)->uniqueName());
  EXPECT_EQ(registered[0].path, (*host)->objectPath(*indicator));
  EXPECT_EQ(registered[1].path, (*host)->objectPath(*keepAwake));

  // What the tray shows: a menu for the launcher's item, a tool tip and icons for both.
  GVariant* isMenu = tray.property(registered[0], "ItemIsMenu");
  ASSERT_NE(isMenu, nullptr);
  EXPECT_TRUE(g_variant_get_boolean(isMenu));
  g_variant_unref(isMenu);
  GVariant* tip = tray.property(registered[1], "ToolTip");
  ASSERT_NE(tip, nullptr);
  const gchar* tipTitle = nullptr;
  // Child 2 of the ToolTip tuple is its title, after the icon name and the icon pixmaps. The
  // \"&s\" format borrows the string from `tip`, so the unref has to wait until after the
  // comparison.
  g_variant_get_child(tip, 2, "&s", &tipTitle);
  EXPECT_STREQ(tipTitle, "Keeping this Mac awake: Meeting. Click to stop.");
  g_variant_unref(tip);
  GVariant* pixmaps = tray.property(registered[0], "IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 2u);
  for (gsize i = 0; i < 2; ++i) {
    gint w = 0, h = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps, i, "(ii@ay)", &w, &h, &bytes);
    // The sizes are 24 and 48 pixels, smallest first, for a normal and a doubled scale.
    EXPECT_EQ(w, 24 * int(i + 1));
    EXPECT_EQ(h, 24 * int(i + 1));
    gsize size = 0;
    // Four bytes a pixel with alpha first. At 24 by 24 that is 2304 bytes, and the middle pixel
    // starts at (12 * 24 + 12) * 4 = 1200, so argb[middle] and argb[0] are both alpha values. The
    // pointer looks into `bytes`, which must stay referenced until the checks are done.
    auto* argb = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
    ASSERT_EQ(size, gsize(w) * h * 4);
    // The glyph's middle is opaque ink, its corner empty.
    std::size_t middle = (std::size_t(h / 2) * w + w / 2) * 4;
    EXPECT_GT(argb[middle], 200);
    EXPECT_EQ(argb[0], 0);
    g_variant_unref(bytes);
  }
  g_variant_unref(pixmaps);

  // The menu as the tray reads it, and a choice from it.
  GVariant* menuPath = tray.property(registered[0], "Menu");
  ASSERT_NE(menuPath, nullptr);
  std::string menu = g_variant_get_string(menuPath, nullptr);
  g_variant_unref(menuPath);
  // Asks for the layout from the root, id 0, to any depth, -1, with an empty name list meaning all
  // properties. The reply holds a revision and then the root node, whose child 2 is the array of
  // its entries.
  GVariant* layout = tray.call(registered[0].sender, menu, "com.canonical.dbusmenu", "GetLayout",
                               g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(layout, nullptr);
  GVariant* root = g_variant_get_child_value(layout, 1);
  GVariant* children = g_variant_get_child_value(root, 2);
  std::vector<std::string> shown;
  int quitId = -1;
  std::string settingsChord;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    // Each entry sits in a variant of its own inside the array, so it is unboxed before its id,
    // properties and children can be read.
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint id = 0;
    g_variant_get_child(child, 0, "i", &id);
    GVariant* props = g_variant_get_child_value(child, 1);
    const gchar* label = nullptr;
    const gchar* type = nullptr;
    // The type is tried first because the separator is known by it. An ordinary entry is expected
    // to leave its type out, so one that sent it would show up in brackets and fail the
    // comparison.
    if (g_variant_lookup(props, "type", "&s", &type)) {
      shown.push_back(std::string("[") + type + "]");
    } else if (g_variant_lookup(props, "label", "&s", &label)) {
      shown.push_back(label);
      if (std::string(label) == "Quit Kivo") quitId = id;
      // Each chord found replaces the one before, so a chord on Quit, which comes after Settings,
      // would also make the later check fail.
      if (GVariant* chord = g_variant_lookup_value(props, "shortcut", G_VARIANT_TYPE("aas"))) {
        gchar* printed = g_variant_print(chord, FALSE);
        settingsChord = printed;
        g_free(printed);
        g_variant_unref(chord);
      }
    }
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(layout);
  EXPECT_EQ(shown, (std::vector<std::string>{"Open Kivo", "Settings\u2026", "[separator]", "Quit Kivo"}));
  EXPECT_EQ(settingsChord, "[['Control', 'comma']]");
  // Sends the dbusmenu event that a tray sends for a chosen entry: its id, \"clicked\", unused
  // data and a timestamp. quitId would still be -1 had no label matched.
  GVariant* done = tray.call(registered[0].sender, menu, "com.canonical.dbusmenu", "Event",
                             g_variant_new("(isvu)", quitId, "clicked", g_variant_new_int32(0), 0u));
  ASSERT_NE(done, nullptr);
  g_variant_unref(done);

  // A click on the item without a menu is its action.
  GVariant* activated = tray.call(registered[1].sender, registered[1].path, "org.kde.StatusNotifierItem", "Activate",
                                  g_variant_new("(ii)", 0, 0));
  ASSERT_NE(activated, nullptr);
  g_variant_unref(activated);
  EXPECT_EQ(heard, (std::vector<std::string>{"quit", "stop"}));

  // Removed, the item answers the tray no more.
  StatusBar::system().removeStatusItem(*keepAwake);
  std::string error;
  // The host's connection is still up, so the call gets an error reply. The unchanged count of two
  // then shows that the removed item's action did not run again.
  GVariant* gone = tray.call(registered[1].sender, registered[1].path, "org.kde.StatusNotifierItem", "Activate",
                             g_variant_new("(ii)", 0, 0), &error);
  EXPECT_EQ(gone, nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(heard.size(), 2u);
}

// A tray that starts after the program (a panel that comes up after a program started at
// login) gets the items made before it, and the ones made since.
TEST(StatusNotifierBus, ItemsMadeBeforeTheTrayRegisterWhenItAnswers) {
  TrayEnvironment env;
  ASSERT_FALSE(env.bus.address().empty());
  auto host = StatusNotifierHost::connect(env.bus.address());
  ASSERT_TRUE(host);
  // With no watcher on the bus, the host still connects and can be set; the button check below
  // shows that items are given buttons in that state too.
  StatusBar::system().setHost(*host);
  auto early = StatusBar::system().statusItem(StatusBar::squareLength);
  ASSERT_NE(early->button(), nullptr) << "an item made before any tray still shows once one comes";
  early->button()->setImage(squareGlyph());

  Tray tray(env.bus.address(), env.loop);
  ASSERT_TRUE(tray.ready());
  ASSERT_TRUE(env.loop.runUntil([&] { return tray.registrations().size() == 1; }, 5s));
  EXPECT_EQ(tray.registrations()[0].path, (*host)->objectPath(*early));
  // The second item is made with the tray already known, so the two registrations cover both
  // paths: the backlog sent when a tray appears, and the direct one.
  auto later = StatusBar::system().statusItem(StatusBar::squareLength);
  ASSERT_NE(later->button(), nullptr);
  ASSERT_TRUE(env.loop.runUntil([&] { return tray.registrations().size() == 2; }, 5s));
  EXPECT_EQ(tray.registrations()[1].path, (*host)->objectPath(*later));
}

// The tray's watcher restarts again and again (a panel that restarts), and the session's bus
// itself ends and starts again at its address: each new watcher gets the item again.
TEST(StatusNotifierBus, ItemsRegisterAgainWithEveryNewTrayAndAfterTheBusCameBack) {
  TrayEnvironment env;
  ASSERT_FALSE(env.bus.address().empty());
  auto host = StatusNotifierHost::connect(env.bus.address());
  ASSERT_TRUE(host);
  StatusBar::system().setHost(*host);
  auto item = StatusBar::system().statusItem(StatusBar::squareLength);
  ASSERT_NE(item->button(), nullptr);
  item->button()->setImage(squareGlyph());
  for (int restart = 0; restart < 3; ++restart) {
    // Each turn's Tray is destroyed at the closing brace, which frees the watcher's name for the
    // next. Its list starts empty, so a size of 1 can only come from a registration made anew with
    // this tray.
    Tray tray(env.bus.address(), env.loop);
    ASSERT_TRUE(tray.ready());
    EXPECT_TRUE(env.loop.runUntil([&] { return tray.registrations().size() == 1; }, 5s)) << "tray " << restart;
  }
  env.bus.end();
  // Waits until the host has noticed the loss, with no watcher and no unique name left, so that
  // state from the old bus cannot pass for a reconnection.
  ASSERT_TRUE(env.loop.runUntil([&] { return !(*host)->watcherPresent() && (*host)->uniqueName().empty(); }, 10s));
  ASSERT_TRUE(env.bus.startAgain());
  Tray tray(env.bus.address(), env.loop);
  ASSERT_TRUE(tray.ready());
  // The wait is longer than elsewhere because the host must first get back onto the bus and find
  // the watcher before it can register.
  ASSERT_TRUE(env.loop.runUntil([&] { return tray.registrations().size() == 1; }, 20s))
      << "the item did not come back with the bus";
  EXPECT_EQ(tray.registrations()[0].path, (*host)->objectPath(*item));
  EXPECT_EQ(tray.registrations()[0].sender, (*host)->uniqueName());
  // The tray reads the item on the new bus.
  GVariant* id = tray.property(tray.registrations()[0], "Status");
  ASSERT_NE(id, nullptr);
  g_variant_unref(id);
}

// The host says nothing of its panel's colour, and panels do not all follow the desktop's look:
// each pixmap is a light glyph in a dark outline, which reads on a black panel and a white one,
// whatever the desktop's look. A glyph drawn by code and a symbol image come out alike.
TEST(StatusNotifierBus, IconPixmapsReadOnADarkPanelAndOnALightOne) {
  TrayEnvironment env;
  Tray tray(env.bus.address(), env.loop);
  ASSERT_TRUE(tray.ready());
  auto host = StatusNotifierHost::connect(env.bus.address());
  ASSERT_TRUE(host);
  StatusBar::system().setHost(*host);
  Application::shared().setAppearance(Appearance::named(Appearance::aqua));
  // The application's look is set to light while the desktop's is dark, so the two disagree as the
  // icons are first made.
  displayOptions().systemIsDark = true;
  auto glyph = StatusBar::system().statusItem(StatusBar::squareLength);
  glyph->button()->setImage(squareGlyph());
  auto cup = StatusBar::system().statusItem(StatusBar::squareLength);
  StatusImage symbol;
  // Takes the symbol route, with an image and no drawing handler, so that both ways of supplying a
  // glyph go through the same checks.
  symbol.image = SymbolImage::named("cup.and.saucer.fill", {.pointSize = 15});
  ASSERT_TRUE(symbol.image);
  symbol.size = symbol.image->size();
  symbol.isTemplate = true;
  cup->button()->setImage(std::move(symbol));
  ASSERT_TRUE(env.loop.runUntil([&] { return tray.registrations().size() == 2; }, 5s));

  // How many of an item's first pixmap's pixels, put on a panel of the given grey, differ from
  // the panel by more than half the scale.
  auto standingOut = [&](const Tray::Registration& item, int panel) {
    GVariant* pixmaps = tray.property(item, "IconPixmap");
    // EXPECT and not ASSERT, since ASSERT returns without a value and this lambda returns a count.
    // The -1 then fails the \"more than 20\" checks as well.
    EXPECT_NE(pixmaps, nullptr);
    if (!pixmaps) return -1;
    gint w = 0, h = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pixmaps, 0, "(ii@ay)", &w, &h, &bytes);
    gsize size = 0;
    auto* argb = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
    int count = 0;
    for (gsize i = 0; i + 3 < size; i += 4) {
      double alpha = argb[i] / 255.0;
      double grey = (argb[i + 1] + argb[i + 2] + argb[i + 3]) / 3.0;
      // Blends the pixel over the panel and measures how far the result moves from it, which is
      // alpha * (grey - panel). Opaque white moves a black panel by 255 and counts, but moves a
      // white one by 0; opaque black does the reverse. A fully clear pixel never counts.
      if (std::abs(alpha * grey + (1 - alpha) * panel - panel) > 128) ++count;
    }
    g_variant_unref(bytes);
    g_variant_unref(pixmaps);
    return count;
  };
  auto registered = tray.registrations();
  for (bool dark : {true, false}) {
    // The flag is set first and the application told afterwards, so whatever answers the change
    // sees the new value.
    displayOptions().systemIsDark = dark;
    Application::shared().systemAppearanceDidChange();
    for (const auto& item : registered) {
      // On the black panel, 0, only light pixels can count, and on the white one, 255, only dark
      // ones, so passing both takes a glyph with ink of each kind.
      EXPECT_GT(standingOut(item, 0), 20) << item.path << (dark ? " dark desktop" : " light desktop");
      EXPECT_GT(standingOut(item, 255), 20) << item.path << (dark ? " dark desktop" : " light desktop");
    }
  }
  // The shared application outlives this test, so the look it was given above is taken back.
  Application::shared().setAppearance(nullptr);
}

TEST(StatusNotifierBus, NoBusIsAFailureNotAHang) {
  // There is no environment and no loop is run here, so the failure has to come straight out of
  // connect() for a socket path that does not exist.
  auto host = StatusNotifierHost::connect("unix:path=/nonexistent/kivo-no-bus");
  ASSERT_FALSE(host);
  EXPECT_EQ(host.error(), StatusNotifierHost::Failure::noBus);
}

}  // namespace
}  // namespace platform
