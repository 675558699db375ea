#pragma once

// A launcher on the simulated desktop with a manual clock, a temporary home of real files, and
// waits for the answers that other threads post back: the fixture of the launcher's modes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/app/AppEnvironment.h"
#include "Kivo/launcher/LauncherController.h"
#include "core/sources/Emoji.h"
#include "core/sources/Bookmarks.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/SimulatedPasteboard.h"
#include "platform/system/SimulatedWorkspace.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/TextView.h"
#include "platform/ui/tests/UITestSupport.h"

namespace kivo::testing {

namespace fs = std::filesystem;

struct ModesLauncher {
  platform::testing::UIEnvironment ui;
  fs::path folder = fs::temp_directory_path() / ("kivo-modes-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path home = folder / "home";
  platform::SimulatedWorkspace workspace;
  platform::SimulatedPasteboard pasteboard;
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  std::shared_ptr<platform::MemoryLogSink> log = std::make_shared<platform::MemoryLogSink>();
  std::vector<AppEntry> apps;
  std::unique_ptr<LauncherController> controller;
  // The feature services the launcher is handed, as the program hands over its own; none: no
  // feature rows, clipboard or menus modes.
  KivoServices* featureServices = nullptr;

  std::string app(const std::string& name) {
    fs::path path = folder / "apps" / (name + ".desktop");
    std::ofstream(path) << "[Desktop Entry]\nName=" << name << "\n";
    return path.string();
  }
  std::string file(const std::string& relative, const std::string& text = "x") {
    fs::path path = home / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    return path.string();
  }

  explicit ModesLauncher(const std::function<void(LauncherController::Environment&)>& adjust = {}) {
    prepare();
    begin(adjust);
  }
  // For fixtures that build what the controller uses first: prepare, then begin.
  struct Deferred {};
  explicit ModesLauncher(Deferred) { prepare(); }
  void prepare() {
    fs::remove_all(folder);
    fs::create_directories(folder / "apps");
    fs::create_directories(folder / "data");
    fs::create_directories(home);
    platform::setLogSink(log);
    Emoji::setEnabled(true, *defaults);
    Bookmarks::setEnabled(false, *defaults);
    for (auto name : {"Safari", "Mail", "Notes"}) apps.emplace_back(name, app(name));
  }
  // The program's own assembly, with the platform's ends put in its place: the simulated
  // desktop and pasteboard, an in-memory domain, the fixture's folders, the main screen, and the
  // apps of the fixture's folder as the desktop's list. What a test adjusts beyond that is its
  // own stand-in for a service.
  LauncherEnds ends() {
    LauncherEnds ends;
    ends.workspace = &workspace;
    ends.pasteboard = &pasteboard;
    ends.defaults = defaults.get();
    ends.dataFolder = folder / "data";
    ends.home = home.string();
    ends.isTestRun = true;
    ends.screenWithMouse = [] { return platform::Screen::main(); };
    return ends;
  }
  void begin(const std::function<void(LauncherController::Environment&)>& adjust) {
    LauncherController::Environment env = makeLauncherEnvironment(ends(), nullptr, featureServices);
    env.loadApps = [this](const AppPreferences&) { return apps; };
    if (adjust) adjust(env);
    controller = std::make_unique<LauncherController>(env);
    controller->start();
    settle();
  }
  ~ModesLauncher() {
    controller.reset();
    platform::setLogSink(nullptr);
    fs::remove_all(folder);
  }
  void settle() {
    for (int round = 0; round < 3; ++round) {
      controller->finishSaves();
      ui.loop.drain();
    }
  }
  // Waits in real time for work of another thread to answer on the manual loop.
  bool waitFor(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (ui.loop.drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  void type(const std::string& text) {
    controller->field().setStringValue(text);
    if (auto* editor = controller->field().currentEditor()) {
      editor->setSelectedRange({text.size(), 0});
    }
    controller->keystroke();
  }
  bool command(std::string_view name) {
    auto* editor = controller->field().currentEditor();
    EXPECT_NE(editor, nullptr);
    if (!editor) return false;
    return controller->doCommandBySelector(controller->field(), *editor, name);
  }
  std::vector<std::string> rowNames() const {
    std::vector<std::string> names;
    for (const auto& row : controller->content().results().rows()) names.push_back(row.entry.name);
    return names;
  }
  int selectRow(const std::string& name) {
    auto& results = controller->content().results();
    for (int i = 0; i < static_cast<int>(results.rows().size()); ++i) {
      if (results.rows()[static_cast<std::size_t>(i)].entry.name == name) {
        results.select(i);
        return i;
      }
    }
    ADD_FAILURE() << "no row " << name;
    return -1;
  }
  int logged(std::string_view part) const {
    int count = 0;
    for (const auto& entry : log->entries()) count += entry.message.find(part) != std::string::npos;
    return count;
  }
  void render(const std::string& name, std::string_view appearance) {
    controller->panel().setAppearance(platform::Appearance::named(appearance));
    controller->panel().layoutIfNeeded();
    ui.advance(1);
    platform::HeadlessDisplay::writeArtifact(controller->panel(), name);
  }
};

// Picks the action row of that title; the panel runs it as Return would.
inline void choose(ModesLauncher& l, const std::string& title) {
  ASSERT_GE(l.selectRow(title), 0) << title;
  l.controller->runSelection();
}

// A file's row as a search would give it.
inline SearchResult fileRow(const std::string& path) { return SearchResult::fromEntry(AppEntry::forFile(path, {})); }

inline std::string slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace kivo::testing
