#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/X11DisplayServer.h"
#include "platform/x11/testing/XvfbServer.h"

namespace kivo::testing {

// The settings program's display on a real X server of the test's own: the test's main queue,
// the server (with a window manager when asked for) and the program's connection to it. A
// fixture's TearDown ends what it built on the display first, then calls stopDisplay.
class X11SettingsDisplay : public ::testing::Test {
 protected:
  void startDisplay(bool windowManager = false, bool pointingDevices = false) {
    platform::setMainQueue(&loop);
    platform::Application::resetForTesting();
    platform::displayOptions() = platform::DisplayOptions{};
    platform::testing::XvfbServer::Options options;
    options.windowManager = windowManager;
    options.pointingDevices = pointingDevices;
    auto started = platform::testing::XvfbServer::start(options);
    ASSERT_TRUE(started) << started.error();
    xvfb = std::move(*started);
    platform::X11DisplayServer::Options names;
    names.programName = "KivoSettings";
    names.shownName = "Kivo Settings";
    auto display = platform::startDisplay(names, xvfb->displayName());
    ASSERT_TRUE(display.connection);
    connection = std::move(display.connection);
    server = display.server;
  }
  void stopDisplay() {
    platform::Application::resetForTesting();
    server.reset();
    connection.reset();
    xvfb.reset();
    platform::displayOptions() = platform::DisplayOptions{};
    platform::setMainQueue(nullptr);
  }
  bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    connection->flush();
    return loop.runUntil(done, timeout);
  }
  // The whole screen as a PNG among the run's artifacts, when the run keeps them.
  void screenshot(const std::string& name) {
    if (const char* folder = std::getenv("KIVO_ARTIFACTS"); folder && *folder) {
      (void)xvfb->run("import", {"-window", "root", std::string(folder) + "/" + name + ".png"});
    }
  }

  platform::RunLoop loop;
  std::unique_ptr<platform::testing::XvfbServer> xvfb;
  std::unique_ptr<platform::X11Connection> connection;
  std::shared_ptr<platform::DisplayServer> server;
};

}  // namespace kivo::testing
