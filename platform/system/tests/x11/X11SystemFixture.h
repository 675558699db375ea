#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/testing/XvfbServer.h"

extern char** environ;

namespace platform {

// A fresh Xvfb with openbox for each test, a connection served by the test's loop (which is
// the main queue for the test's duration), and other programs started against it that the
// fixture ends with the test.
class X11SystemFixture : public ::testing::Test {
 protected:
  // The server a test runs on: openbox unless a test needs another window manager.
  virtual testing::XvfbServer::Options serverOptions() const {
    testing::XvfbServer::Options options;
    options.windowManager = true;
    return options;
  }

  void SetUp() override {
    testing::XvfbServer::Options options = serverOptions();
    auto started = testing::XvfbServer::start(options);
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started);
    auto opened = X11Connection::open(server->displayName());
    ASSERT_TRUE(opened) << opened.error().message;
    connection = std::move(*opened);
    setMainQueue(&loop);
    connection->attach(loop);
    ASSERT_TRUE(windowManagerServes()) << "openbox never managed a window";
  }

  // openbox announces itself before it takes map requests: a window mapped in between stays
  // unmanaged and unmapped. A probe window of our own shows when it really serves.
  bool windowManagerServes() {
    xcb_connection_t* c = connection->xcb();
    xcb_window_t probe = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, connection->root(), 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, probe);
    const char name[] = "_NET_CLIENT_LIST";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    xcb_atom_t clientList = atom != nullptr ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(atom);
    int attempts = 0;
    bool managed = waitFor([&] {
      // A map request openbox took before it served is lost: ask again now and then.
      if (++attempts % 5 == 0) xcb_map_window(c, probe);
      auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, connection->root(), clientList, XCB_ATOM_WINDOW, 0, 1024), nullptr);
      if (reply == nullptr) return false;
      auto* windows = static_cast<xcb_window_t*>(xcb_get_property_value(reply));
      bool found = std::find(windows, windows + xcb_get_property_value_length(reply) / 4, probe) !=
                   windows + xcb_get_property_value_length(reply) / 4;
      std::free(reply);
      return found;
    });
    xcb_destroy_window(c, probe);
    connection->flush();
    return managed;
  }

  void TearDown() override {
    for (pid_t pid : clients) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    for (pid_t group : groups) {
      ::kill(-group, SIGKILL);
      ::waitpid(group, nullptr, 0);
    }
    connection.reset();
    setMainQueue(nullptr);
    server.reset();
  }

  // Starts another program on the test's display; ended with the test.
  pid_t spawn(const std::vector<std::string>& arguments, std::vector<std::string> extraEnvironment = {},
              bool ownGroup = false) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string_view text(*entry);
      if (!text.starts_with("DISPLAY=")) environment.emplace_back(text);
    }
    environment.push_back("DISPLAY=" + server->displayName());
    for (auto& entry : extraEnvironment) environment.push_back(entry);
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (ownGroup) {
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
      posix_spawnattr_setpgroup(&attributes, 0);
    }
    int failed = ::posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return 0;
    (ownGroup ? groups : clients).insert(pid);
    return pid;
  }

  // Runs an outside tool against the server and expects it to succeed.
  void tool(const std::string& program, const std::vector<std::string>& arguments) {
    auto result = server->run(program, arguments);
    ASSERT_TRUE(result) << program << " did not start";
    ASSERT_TRUE(result->status.succeeded()) << program << ": " << result->standardError;
  }

  // Runs an outside tool while the test's loop goes on serving, as the program's main thread
  // goes on while another program sends it input: the program's other threads that ask the main
  // thread something (and wait for it only briefly) get their answer meanwhile. Expects success.
  void toolServing(const std::string& program, const std::vector<std::string>& arguments,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) {
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (!std::string_view(*entry).starts_with("DISPLAY=")) environment.emplace_back(*entry);
    }
    environment.push_back("DISPLAY=" + server->displayName());
    std::vector<char*> argv, envp;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0) << program << " did not start";
    int status = 0;
    bool ended = waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, timeout);
    if (!ended) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << program << " did not end";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << program << " failed";
  }

  // Serves the loop until `done` holds, for at most `timeout`: long enough that only a fault,
  // never a busy machine, reaches it.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::milliseconds(20000)) {
    // The condition is looked at between short turns of the loop, not after every item it
    // serves: asking the server in a tight loop would keep it from serving the other clients.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      connection->flush();
      loop.runUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    return done();
  }

  // Whether an image shows more than one colour (a window that drew something).
  static bool hasContent(const Image& image) {
    Rgba8 first = image.pixel(0, 0);
    for (int y = 0; y < image.pixelHeight(); y += 2) {
      for (int x = 0; x < image.pixelWidth(); x += 2) {
        if (!(image.pixel(x, y) == first)) return true;
      }
    }
    return false;
  }

  RunLoop loop;
  std::unique_ptr<testing::XvfbServer> server;
  std::unique_ptr<X11Connection> connection;
  std::set<pid_t> clients;
  // Programs that start helpers of their own (a bus launcher): their whole group is ended.
  std::set<pid_t> groups;
};

}  // namespace platform
