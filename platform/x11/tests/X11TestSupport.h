#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/foundation/RunLoop.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/testing/XvfbServer.h"

namespace platform {

// A fresh Xvfb per test, a connection to it served by the test's own run loop.
class X11Fixture : public ::testing::Test {
 protected:
  void SetUp() override { startServer(false); }

  void startServer(bool windowManager) {
    testing::XvfbServer::Options options;
    options.windowManager = windowManager;
    auto started = testing::XvfbServer::start(options);
    ASSERT_TRUE(started) << started.error();
    server = std::move(*started);
    auto opened = X11Connection::open(server->displayName());
    ASSERT_TRUE(opened) << opened.error().message;
    connection = std::move(*opened);
    connection->attach(loop);
  }

  // Serves the loop until `done` holds, for at most `timeout`.
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    connection->flush();
    return loop.runUntil(done, timeout);
  }

  // Runs an outside tool against the server and expects it to succeed.
  void tool(const std::string& program, const std::vector<std::string>& arguments) {
    auto result = server->run(program, arguments);
    ASSERT_TRUE(result) << program << " did not start";
    ASSERT_TRUE(result->status.succeeded()) << program << ": " << result->standardError;
  }

  RunLoop loop;
  std::unique_ptr<testing::XvfbServer> server;
  std::unique_ptr<X11Connection> connection;
};

}  // namespace platform
