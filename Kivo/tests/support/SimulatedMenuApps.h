#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedWorkspace.h"

namespace kivo::testing {

// An app launched on the simulated desktop with a menu bar of its own: an "App" menu and a
// "File" menu holding `items`, every element pressable.
struct SimulatedMenuApp {
  pid_t pid = 0;
  std::vector<platform::AppElement> items;  // the File menu's items, in order
};

inline SimulatedMenuApp launchWithFileMenu(platform::SimulatedWorkspace& workspace, platform::SimulatedDesktop& desktop,
                                           const std::string& bundle,
                                           std::vector<platform::SimulatedElementContent> items) {
  using platform::AXValue;
  auto running = workspace.launch({.processIdentifier = 0, .bundleIdentifier = bundle,
                                   .bundleURL = std::filesystem::path("/usr/share/applications/" + bundle)});
  SimulatedMenuApp app;
  app.pid = running->processIdentifier();
  auto add = [&](std::optional<platform::AppElement> parent, platform::SimulatedElementContent content) {
    content.actions["AXPress"] = platform::AXError::success;
    return desktop.addElement(app.pid, parent, std::move(content));
  };
  platform::AppElement bar = add(std::nullopt, {{{"AXRole", AXValue("AXMenuBar")}}});
  add(bar, {{{"AXTitle", AXValue("App")}}});
  platform::AppElement file = add(bar, {{{"AXTitle", AXValue("File")}}});
  platform::AppElement menu = add(file, {{{"AXRole", AXValue("AXMenu")}}});
  for (auto& item : items) app.items.push_back(add(menu, std::move(item)));
  desktop.setMenuBar(app.pid, bar);
  return app;
}

}  // namespace kivo::testing
