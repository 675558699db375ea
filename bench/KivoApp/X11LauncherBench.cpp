// The launcher on an X server of the benchmark's own (Xvfb), through the real display and hot-key
// center: from the hot key pressed on the server to the panel's first frame there (target under
// 16 ms), and from one key typed into the panel to the frame that shows its rows (target under
// 8 ms at the median) with 1,000 apps, 2,000 bookmarks and a 1,000,000-path file index, and the
// resident memory of the launcher at rest after a showing with that index mapped (target under
// 80 MB). A frame counts as on the
// server once a round trip after its pixels were put has come back. Each reports its median, 90th
// and 99th percentile and worst case as counters. The panel shown and left alone is measured
// too: its share of a core, its frames and its wake-ups per second.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>
#include <random>
#include <thread>

#include "Kivo/launcher/LauncherController.h"
#include "core/files/FileIndex.h"
#include "core/files/FileIndexBuilder.h"
#include "core/sources/Bookmarks.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/system/SimulatedPasteboard.h"
#include "platform/system/SimulatedWorkspace.h"
#include "platform/system/X11HotKeyCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/X11DisplayServer.h"
#include "platform/x11/X11Keyboard.h"
#include "platform/x11/testing/XvfbServer.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const words[] = {"report", "Readme", "photo", "invoice", "notes", "draft", "budget", "plan", "src",
                             "main", "index", "test", "Design", "meeting", "summary", "config", "data", "Kivo",
                             "résumé", "backup", "client", "build", "final", "Projects", "archive", "letter"};
constexpr std::size_t wordCount = std::size(words);

fs::path scratch() {
  static const fs::path folder = [] {
    fs::path p = fs::temp_directory_path() / ("kivo-launcher-bench-" + std::to_string(::getpid()));
    fs::create_directories(p / "data");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(fs::temp_directory_path() / ("kivo-launcher-bench-" + std::to_string(::getpid())), ignored);
    });
    return p;
  }();
  return folder;
}

// Paths shaped like a home folder's: a few levels of folders, words, numbers, endings.
std::shared_ptr<const kivo::FileIndex> millionIndex() {
  static std::shared_ptr<const kivo::FileIndex> index = [] {
    static const char* endings[] = {".pdf", ".txt", ".md", "", ".jpg", ".cpp", ".h", ".json", ".png", ".docx"};
    std::mt19937 random(42);
    std::vector<std::string> paths;
    paths.reserve(1000000);
    for (int i = 0; i < 1000000; ++i) {
      std::string path = "/home/user";
      for (int depth = 0, n = 1 + static_cast<int>(random() % 4); depth < n; ++depth) {
        path += "/";
        path += words[random() % wordCount];
      }
      path += "/";
      path += words[random() % wordCount];
      path += random() % 2 ? "-" : "_";
      path += std::to_string(random() % 1000);
      path += endings[random() % 10];
      paths.push_back(std::move(path));
    }
    fs::path file = scratch() / "million.kvfi";
    if (!kivo::FileIndexBuilder::build(paths, file)) std::abort();
    auto opened = kivo::FileIndex::open(file);
    if (!opened) std::abort();
    opened->adviseWillNeed();
    return std::shared_ptr<const kivo::FileIndex>(std::move(opened));
  }();
  return index;
}

std::vector<kivo::AppEntry> thousandApps() {
  std::vector<kivo::AppEntry> apps;
  std::mt19937 random(7);
  for (int i = 0; i < 1000; ++i) {
    std::string name = std::string(words[random() % wordCount]) + " " + words[random() % wordCount] + " " +
                       std::to_string(i);
    apps.emplace_back(name, "/usr/share/applications/app" + std::to_string(i) + ".desktop");
  }
  return apps;
}

// Bookmarks of a browser, in the list beside the apps.
std::vector<kivo::AppEntry> twoThousandBookmarks() {
  std::vector<kivo::AppEntry> rows;
  std::mt19937 random(11);
  for (int i = 0; i < 2000; ++i) {
    std::string label = std::string(words[random() % wordCount]) + " " + words[random() % wordCount] + " side " +
                        std::to_string(i);
    std::string address = "https://example.org/" + std::to_string(i);
    rows.emplace_back(label, address, kivo::Opening::Bookmark{address, "/usr/share/applications/browser.desktop", label});
  }
  return rows;
}

struct Samples {
  std::vector<double> ms;
  void report(benchmark::State& state) {
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p90_ms"] = at(0.9);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = ms.back();
  }
};

// Kivo's launcher on its own Xvfb, its hot key grabbed on the server.
struct Launcher {
  platform::RunLoop loop;
  std::unique_ptr<platform::testing::XvfbServer> xvfb;
  platform::StartedDisplay started;
  platform::X11DisplayServer* server = nullptr;
  std::unique_ptr<platform::X11HotKeyCenter> hotKeys;
  platform::SimulatedWorkspace workspace;
  platform::SimulatedPasteboard pasteboard;
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  std::unique_ptr<kivo::LauncherController> controller;

  bool start(benchmark::State& state) {
    platform::setMainQueue(&loop);
    platform::Application::resetForTesting();
    auto xvfbStarted = platform::testing::XvfbServer::start();
    if (!xvfbStarted) {
      state.SkipWithError("Xvfb did not start");
      return false;
    }
    xvfb = std::move(*xvfbStarted);
    started = platform::startDisplay("Kivo", xvfb->displayName());
    server = dynamic_cast<platform::X11DisplayServer*>(started.server.get());
    if (!server) {
      state.SkipWithError("no X display");
      return false;
    }
    auto index = millionIndex();
    kivo::LauncherController::Environment env;
    env.dataFolder = scratch() / "data";
    env.isTestRun = true;
    env.workspace = &workspace;
    env.pasteboard = &pasteboard;
    env.loadApps = [](const kivo::AppPreferences&) { return thousandApps(); };
    kivo::Bookmarks::setEnabled(true, *defaults);
    kivo::Bookmarks::setInList(true, *defaults);
    env.defaults = defaults.get();
    env.loadBookmarks = [](const std::vector<kivo::AppEntry>&, const std::set<std::string>&) {
      return twoThousandBookmarks();
    };
    env.screenWithMouse = [] { return platform::Screen::main(); };
    env.fileSearchSettings = kivo::FileSearchSettings{};
    env.fileSearch = [index]() -> kivo::PanelResults::FileSearch {
      return [index](const std::string& query, const std::optional<kivo::FileEnding>& ending, int limit,
                     const kivo::PanelResults::HabitBonus&) {
        return index->search(query, ending, limit, {}, kivo::FileIndex::HabitEntries::none());
      };
    };
    controller = std::make_unique<kivo::LauncherController>(env);
    controller->start();
    if (!loop.runUntil([&] { return controller->apps().size() == 3000; }, 20s)) {
      state.SkipWithError("the catalog did not load");
      return false;
    }
    hotKeys = std::make_unique<platform::X11HotKeyCenter>(*started.connection);
    (void)hotKeys->installHandler(
        [this](const platform::HotKeyEvent& event) {
          if (event.kind == platform::HotKeyEvent::Kind::pressed) controller->toggleLauncher();
          return platform::HotKeyStatus::noErr;
        },
        false);
    if (!hotKeys->registerHotKey(platform::KeyCode::space, platform::HotKeyModifier::control,
                                 {platform::fourCharCode("KIVO"), 1})) {
      state.SkipWithError("the hot key was refused");
      return false;
    }
    return true;
  }

  ~Launcher() {
    hotKeys.reset();
    controller.reset();
    platform::Application::resetForTesting();
    platform::Application::shared().setTextInputContext(nullptr);
    server = nullptr;
    started.server.reset();
    started.connection.reset();
    xvfb.reset();
    platform::setMainQueue(nullptr);
  }

  void roundTrip() {
    auto c = started.connection->xcb();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  }
  bool awaitFrame(std::uint64_t before) {
    bool ok = loop.runUntil([&] { return server->framesPresented() > before; }, 2s);
    roundTrip();
    return ok;
  }
  void press(std::uint16_t virtualKey, bool withControl) {
    auto c = started.connection->xcb();
    auto key = server->keyboard().xKeyCode(virtualKey);
    auto control = server->keyboard().xKeyCode(platform::KeyCode::control);
    if (!key || !control) return;
    if (withControl) xcb_test_fake_input(c, XCB_KEY_PRESS, *control, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_PRESS, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c, XCB_KEY_RELEASE, *key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    if (withControl) xcb_test_fake_input(c, XCB_KEY_RELEASE, *control, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    started.connection->flush();
  }
  bool panelFocused() {
    auto c = started.connection->xcb();
    auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    bool ours = focus != nullptr && focus->focus == server->xWindow(controller->panel());
    std::free(focus);
    return ours;
  }
};

void BM_HotKeyToFirstFrame(benchmark::State& state) {
  Launcher launcher;
  if (!launcher.start(state)) return;
  Samples samples;
  for (auto _ : state) {
    std::uint64_t before = launcher.server->framesPresented();
    auto pressed = Clock::now();
    launcher.press(platform::KeyCode::space, true);
    bool shown = launcher.awaitFrame(before);
    auto elapsed = std::chrono::duration<double>(Clock::now() - pressed).count();
    state.SetIterationTime(elapsed);
    samples.ms.push_back(elapsed * 1000);
    if (!shown || !launcher.controller->isPanelShown()) {
      state.SkipWithError("the panel did not show");
      break;
    }
    // The same chord closes it; its card runs out before the next press.
    launcher.loop.runUntil([] { return false; }, 40ms);
    launcher.press(platform::KeyCode::space, true);
    launcher.loop.runUntil([&] { return !launcher.controller->panel().isVisible(); }, 2s);
    launcher.loop.runUntil([] { return false; }, 20ms);
  }
  samples.report(state);
}
BENCHMARK(BM_HotKeyToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);

void BM_KeystrokeToFrame(benchmark::State& state) {
  Launcher launcher;
  if (!launcher.start(state)) return;
  launcher.press(platform::KeyCode::space, true);
  if (!launcher.loop.runUntil([&] { return launcher.controller->isPanelShown() && launcher.panelFocused(); }, 5s)) {
    state.SkipWithError("the panel never took the keyboard");
    return;
  }
  // "rep", then "repo" and back: every key ranks the apps and searches the whole index.
  for (auto key : {platform::KeyCode::r, platform::KeyCode::e, platform::KeyCode::p}) {
    launcher.press(key, false);
    launcher.loop.runUntil([] { return false; }, 30ms);
  }
  Samples samples;
  bool add = true;
  for (auto _ : state) {
    // Frames come at most once a refresh: each key starts from an idle display.
    launcher.loop.runUntil([] { return false; }, 17ms);
    std::uint64_t before = launcher.server->framesPresented();
    auto pressed = Clock::now();
    launcher.press(add ? platform::KeyCode::o : platform::KeyCode::deleteKey, false);
    add = !add;
    bool drawn = launcher.awaitFrame(before);
    auto elapsed = std::chrono::duration<double>(Clock::now() - pressed).count();
    state.SetIterationTime(elapsed);
    samples.ms.push_back(elapsed * 1000);
    if (!drawn) {
      state.SkipWithError("no frame");
      break;
    }
  }
  state.counters["rows"] = static_cast<double>(launcher.controller->content().results().rows().size());
  samples.report(state);
}
BENCHMARK(BM_KeystrokeToFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// What the process has used of the processor (every thread) and how often its threads went to
// sleep and woke again (voluntary switches, summed over /proc/self/task/*/status).
struct Usage {
  double cpu = 0;
  double switches = 0;
  static Usage now() {
    Usage u;
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    u.cpu = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
      std::ifstream status(task.path() / "status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) u.switches += std::stod(line.substr(24));
      }
    }
    return u;
  }
};

// The panel shown and left alone, its caret blinking: the share of a core it takes, the frames it
// sends and the wake-ups of its threads, per second over each iteration's three seconds. The
// caret's fade sends about 27 frames a second; beyond those, at most 2 wake-ups a second. The share
// of a core is set against another launcher's open window in X11IdleBench.
void BM_IdleOpenPanel(benchmark::State& state) {
  Launcher launcher;
  if (!launcher.start(state)) return;
  launcher.press(platform::KeyCode::space, true);
  if (!launcher.loop.runUntil([&] { return launcher.controller->isPanelShown() && launcher.panelFocused(); }, 5s)) {
    state.SkipWithError("the panel never took the keyboard");
    return;
  }
  // The caret starts blinking half a second after the panel shows.
  launcher.loop.runUntil([] { return false; }, 1s);
  double seconds = 0, cpu = 0, switches = 0, frames = 0;
  for (auto _ : state) {
    Usage before = Usage::now();
    std::uint64_t framesBefore = launcher.server->framesPresented();
    auto start = Clock::now();
    launcher.loop.runUntil([] { return false; }, 3s);
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    Usage after = Usage::now();
    seconds += elapsed;
    cpu += after.cpu - before.cpu;
    switches += after.switches - before.switches;
    frames += static_cast<double>(launcher.server->framesPresented() - framesBefore);
    state.SetIterationTime(elapsed);
  }
  if (!launcher.controller->content().caret().isBlinking()) state.SkipWithError("the caret does not blink");
  state.counters["cpu_percent"] = seconds > 0 ? 100 * cpu / seconds : 0;
  state.counters["frames_per_s"] = seconds > 0 ? frames / seconds : 0;
  state.counters["wakeups_per_s"] = seconds > 0 ? switches / seconds : 0;
}
BENCHMARK(BM_IdleOpenPanel)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// One step of the caret's fade in the open panel, as the program runs it: the processor time of
// this thread from one frame sent to the next (the wake-up, the animation's step, the frame and
// its pixels sent). Only the caret's few points change, so a step should cost what they cost,
// not what the window does.
void BM_CaretFadeStep(benchmark::State& state) {
  Launcher launcher;
  if (!launcher.start(state)) return;
  launcher.press(platform::KeyCode::space, true);
  if (!launcher.loop.runUntil([&] { return launcher.controller->isPanelShown() && launcher.panelFocused(); }, 5s)) {
    state.SkipWithError("the panel never took the keyboard");
    return;
  }
  // The caret starts blinking half a second after the panel shows; the first steps draw what
  // the later ones reuse.
  launcher.loop.runUntil([] { return false; }, 2s);
  auto threadTime = [] {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  Samples samples;
  std::uint64_t last = launcher.server->framesPresented();
  launcher.loop.runUntil([&] { return launcher.server->framesPresented() > last; }, 2s);
  for (auto _ : state) {
    last = launcher.server->framesPresented();
    double before = threadTime();
    bool stepped = launcher.loop.runUntil([&] { return launcher.server->framesPresented() > last; }, 2s);
    double used = threadTime() - before;
    state.SetIterationTime(used);
    samples.ms.push_back(used * 1000);
    if (!stepped) {
      state.SkipWithError("the caret does not blink");
      break;
    }
  }
  samples.report(state);
}
BENCHMARK(BM_CaretFadeStep)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(60);

// Resident set of this process (the launcher with its catalog, its drawn panel and the mapped
// index), from the kernel's own count.
// "VmRSS:" for all of it, "RssAnon:" for the heap, "RssFile:" for mapped files (the index).
double residentMegabytes(std::string_view field = "VmRSS:") {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
  }
  return 0;
}

void BM_IdleMemory(benchmark::State& state) {
  Launcher launcher;
  if (!launcher.start(state)) return;
  // One showing with a query over the index and the rows drawn, then the panel closed and left.
  launcher.press(platform::KeyCode::space, true);
  launcher.loop.runUntil([&] { return launcher.controller->isPanelShown(); }, 5s);
  for (auto key : {platform::KeyCode::r, platform::KeyCode::e, platform::KeyCode::p}) {
    launcher.press(key, false);
    launcher.loop.runUntil([] { return false; }, 30ms);
  }
  launcher.press(platform::KeyCode::escape, false);
  launcher.loop.runUntil([] { return false; }, 500ms);
  for (auto _ : state) {
    launcher.loop.runUntil([] { return false; }, 100ms);
  }
  // The paths the index was built from are this program's own making, not the launcher's: their
  // freed heap goes back before the count.
  ::malloc_trim(0);
  state.counters["rss_mb"] = residentMegabytes();
  state.counters["anon_mb"] = residentMegabytes("RssAnon:");
  state.counters["file_mb"] = residentMegabytes("RssFile:");
  std::error_code error;
  state.counters["index_file_mb"] = static_cast<double>(fs::file_size(scratch() / "million.kvfi", error)) / (1024.0 * 1024.0);
  state.counters["apps"] = static_cast<double>(launcher.controller->apps().size());
}
BENCHMARK(BM_IdleMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
