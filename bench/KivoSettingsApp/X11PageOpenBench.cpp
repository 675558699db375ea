// A feature page of the settings program, opened as a person opens it: the built Kivo runs on an X
// server, window manager and session bus of the benchmark's own, over a fixture home with every
// feature switched on and 150 programs, and its settings program is opened from the panel with Control-comma, as
// `make run` leaves a person to do. On the Features tab the pointer rests on a row's "Settings"
// and presses it; the time runs from the press until the first pixels of the page reach the
// window on the server, outside the button itself (target: under 100 ms for every page, on its
// first opening and on later ones). Escape then takes the page away, and the list is waited for
// before the next press. KIVO_BENCH_BUNDLE names another built Kivo.app (an earlier build), whose
// pages are measured in the same run on a desktop of their own, side by side with this build's.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kivo::testing::KivoOnX11;

// A row of the Features tab: its segment and where its "Settings" button stands in the window
// (the window's own coordinates, with the fixture's fonts and every feature on).
struct PageRow {
  const char* name;
  bool utility;
  int y;
};
constexpr int settingsButtonX = 532;
constexpr PageRow pageRows[] = {
    {"AppSearch", false, 250},        {"FileSearch", false, 290},      {"WebSearch", false, 330},
    {"Bookmarks", false, 370},        {"MenuSearch", false, 410},      {"WindowManagement", true, 250},
    {"WindowSwitcher", true, 290},    {"ClipboardHistory", true, 330}, {"Screenshots", true, 370},
    {"Snippets", true, 410},          {"Emoji", true, 450},            {"FolderBrowsing", true, 490},
    {"Calculator", true, 530},        {"StayAwake", true, 570},        {"NightLight", true, 610},
};
constexpr int searchSegmentX = 314, utilitySegmentX = 373, segmentY = 207;
// The window's tabs in its tab bar, whose own look changes at a press.
struct TabButton {
  const char* name;
  int x;
};
constexpr TabButton tabButtons[] = {{"General", 183}, {"Appearance", 262}, {"Statistics", 419}, {"Feedback", 496}};
constexpr int featuresTabX = 344, tabY = 40, tabBarBottom = 72;

// The person's hand and eye on the server: the pointer and keys through XTest, and what the
// server draws into the settings window through DAMAGE.
class Onlooker {
 public:
  explicit Onlooker(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    root_ = xcb_setup_roots_iterator(setup).data->root;
    auto* mapping = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
        nullptr);
    if (mapping == nullptr) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    for (int code = setup->min_keycode; code <= setup->max_keycode; ++code) {
      if (syms[(code - setup->min_keycode) * mapping->keysyms_per_keycode] == 0xff1b && escape_ == 0) {
        escape_ = static_cast<std::uint8_t>(code);
      }
    }
    std::free(mapping);
  }
  ~Onlooker() {
    stopWatching();
    xcb_disconnect(connection_);
  }
  bool ready() const { return !xcb_connection_has_error(connection_) && escape_ != 0; }

  // The window's place on the root and its size.
  std::optional<xcb_rectangle_t> place(xcb_window_t window) {
    auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    auto* moved = xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0),
                                                  nullptr);
    std::optional<xcb_rectangle_t> out;
    if (geometry != nullptr && moved != nullptr) out = xcb_rectangle_t{moved->dst_x, moved->dst_y, geometry->width, geometry->height};
    std::free(geometry);
    std::free(moved);
    return out;
  }
  void movePointer(xcb_window_t window, int x, int y) {
    auto at = place(window);
    if (!at) return;
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<std::int16_t>(at->x + x),
                        static_cast<std::int16_t>(at->y + y), 0);
    sync();
  }
  // A press and release of the first button where the pointer rests; when the server took it.
  Clock::time_point click() {
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection_);
    return Clock::now();
  }
  void escape() {
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, escape_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, escape_, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
  }

  // The window's pixels as 32-bit words, row by row; empty when it cannot be read.
  std::vector<std::uint32_t> picture(xcb_window_t window, xcb_rectangle_t area) {
    auto* image = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, area.x, area.y, area.width, area.height, ~0u),
        nullptr);
    if (image == nullptr) return {};
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image));
    std::vector<std::uint32_t> pixels(data, data + static_cast<std::size_t>(xcb_get_image_data_length(image)) / 4);
    std::free(image);
    return pixels;
  }

  bool watchDrawing(xcb_window_t window) {
    stopWatching();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_damage_id);
    if (extension == nullptr || !extension->present) return false;
    auto* version = xcb_damage_query_version_reply(
        connection_, xcb_damage_query_version(connection_, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr);
    if (version == nullptr) return false;
    std::free(version);
    damage_ = xcb_generate_id(connection_);
    xcb_damage_create(connection_, damage_, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
    damageEvent_ = static_cast<std::uint8_t>(extension->first_event + XCB_DAMAGE_NOTIFY);
    sync();
    return true;
  }
  void stopWatching() {
    if (damage_ == 0) return;
    xcb_damage_destroy(connection_, damage_);
    xcb_flush(connection_);
    damage_ = 0;
  }
  // Forgets what the server has told of up to now.
  void forgetDrawings() {
    sync();
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
  }
  struct Drawing {
    xcb_rectangle_t area{};
    Clock::time_point heard;
  };
  // The next rectangle drawn into the watched window, waiting until `until`.
  std::optional<Drawing> nextDrawing(Clock::time_point until) {
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        std::optional<Drawing> drawing;
        if (damage_ != 0 && (event->response_type & 0x7f) == damageEvent_) {
          drawing = Drawing{reinterpret_cast<xcb_damage_notify_event_t*>(event)->area, Clock::now()};
        }
        std::free(event);
        if (drawing) return drawing;
      }
      if (xcb_connection_has_error(connection_)) return std::nullopt;
      auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      if (left <= 0ms) return std::nullopt;
      pollfd ready{xcb_get_file_descriptor(connection_), POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(left.count()));
    }
  }
  // Waits until nothing is drawn into the watched window for `quiet`, or `until` passes.
  void waitForQuiet(std::chrono::milliseconds quiet, Clock::time_point until) {
    while (Clock::now() < until) {
      if (!nextDrawing(std::min(until, Clock::now() + quiet))) return;
    }
  }

 private:
  void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  std::uint8_t escape_ = 0;
  xcb_damage_damage_t damage_ = 0;
  std::uint8_t damageEvent_ = 0;
};

// One desktop with one build's Kivo and its settings program open on the Features tab.
struct Desktop {
  KivoOnX11 kivo;
  xcb_window_t window = 0;
  std::unique_ptr<Onlooker> eye;
  std::optional<bool> shownSegment;
  std::map<std::string, int> opened;
  std::string failed;

  explicit Desktop(const std::optional<fs::path>& bundle, const std::string& name) {
    if (auto prepared = kivo.prepare(name); !prepared.empty()) {
      failed = prepared;
      return;
    }
    std::string on;
    for (const char* key : {"windowManagementEnabled", "appSearchEnabled", "fileSearchEnabled", "webSearchEnabled", "bookmarksEnabled",
                            "menuSearchEnabled", "windowSwitcherEnabled", "clipboardHistoryEnabled", "screenshotsEnabled",
                            "snippetsEnabled", "emojiEnabled", "folderBrowsingEnabled", "calculatorEnabled",
                            "caffeineEnabled", "nightLightEnabled"}) {
      on += std::string("<key>") + key + "</key><true/>";
    }
    kivo.storeSettings(on);
    // A desktop's worth of programs, which the App search page lists.
    for (int i = 0; i < 150; ++i) {
      std::ofstream(kivo.home / ".local/share/applications" / ("org.example.App" + std::to_string(i) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=Program " << i << " Writer\nExec=true\n";
    }
    for (const char* folder : {"Documents", "Downloads"}) fs::create_directories(kivo.home / folder);
    failed = bundle ? startFrom(*bundle) : kivo.start();
    if (!failed.empty()) return;
    if (!kivo.openSettingsProgram()) {
      failed = "the settings program did not open\n" + kivo.log();
      return;
    }
    std::string found;
    bool features = KivoOnX11::waitFor(
        [&] {
          (void)kivo.key("ctrl+3");
          return KivoOnX11::waitFor([&] { return !(found = windowNamed("^Features")).empty(); }, 1s);
        },
        20s);
    if (!features) {
      failed = "no Features tab";
      return;
    }
    window = static_cast<xcb_window_t>(std::stoul(found));
    eye = std::make_unique<Onlooker>(kivo.xvfb->displayName());
    if (!eye->ready() || !eye->watchDrawing(window)) failed = "no XTest or DAMAGE on the server";
  }

  // Kivo from another bundle, started as start() starts the built one.
  std::string startFrom(const fs::path& bundle) {
    pid_t pid = KivoOnX11::launch(kivo.home, kivo.xvfb->displayName(), kivo.session.address(),
                                  bundle / "Contents/MacOS/Kivo");
    if (pid < 0) return "Kivo did not start";
    other_ = pid;
    if (!KivoOnX11::waitFor([&] { return kivo.log().find("Katalog klart") != std::string::npos; }, 20s)) {
      return "Kivo did not finish starting:\n" + kivo.log();
    }
    return "";
  }
  ~Desktop() {
    eye.reset();
    if (other_ > 0) {
      ::kill(other_, SIGINT);
      (void)KivoOnX11::waitFor([&] { return ::waitpid(other_, nullptr, WNOHANG) == other_; }, 10s);
      KivoOnX11::endGroup(other_);
    }
  }

  std::string windowNamed(const std::string& pattern) {
    auto found = kivo.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", pattern});
    if (!found || found->standardOutput.empty()) return "";
    return found->standardOutput.substr(0, found->standardOutput.find('\n'));
  }

  // The window's pixels with the pointer where it is, once nothing has been drawn for a while.
  std::vector<std::uint32_t> settled() {
    eye->waitForQuiet(300ms, Clock::now() + 10s);
    auto at = eye->place(window);
    if (!at) return {};
    return eye->picture(window, {0, 0, at->width, at->height});
  }

  void showSegment(bool utility) {
    if (shownSegment == utility) return;
    eye->movePointer(window, utility ? utilitySegmentX : searchSegmentX, segmentY);
    eye->click();
    shownSegment = utility;
    eye->waitForQuiet(300ms, Clock::now() + 10s);
  }

  // Presses at (x, y) and answers the milliseconds until the first pixels of what the press
  // opens, outside the part `ignored` tells of (the pressed control's own look), or none when
  // nothing else changed within 20 s; `settledMs` is then the time until the last drawing
  // before the window rests (the page has glided in and filled in).
  std::optional<double> press(int x, int y, const std::function<bool(int, int)>& ignored, double& settledMs) {
    auto first = firstPixels(x, y, ignored);
    if (!first) return std::nullopt;
    auto last = first->second;
    auto until = Clock::now() + 20s;
    while (auto drawing = eye->nextDrawing(std::min(until, Clock::now() + 300ms))) last = drawing->heard;
    settledMs = ms(first->first, last);
    return ms(first->first, first->second);
  }
  std::optional<double> openPage(const PageRow& row, double& settledMs) {
    showSegment(row.utility);
    // The button itself (its pressed look) is no sign of the page.
    return press(settingsButtonX, row.y,
                 [&](int x, int y) { return std::abs(x - settingsButtonX) <= 45 && std::abs(y - row.y) <= 16; }, settledMs);
  }

  // The press and the moment the first pixels it brought were heard of.
  std::optional<std::pair<Clock::time_point, Clock::time_point>> firstPixels(int px, int py,
                                                                             const std::function<bool(int, int)>& ignored) {
    eye->movePointer(window, px, py);
    auto before = settled();
    auto at = eye->place(window);
    if (before.empty() || !at) return std::nullopt;
    int width = at->width;
    eye->forgetDrawings();
    auto pressed = eye->click();
    auto until = pressed + 20s;
    while (auto drawing = eye->nextDrawing(until)) {
      xcb_rectangle_t a = drawing->area;
      if (a.x + a.width > width || a.y + a.height > at->height) return std::pair{pressed, drawing->heard};
      auto now = eye->picture(window, a);
      if (now.size() < static_cast<std::size_t>(a.width) * a.height) continue;
      for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
          int wx = a.x + x, wy = a.y + y;
          if (ignored(wx, wy)) continue;
          if (((now[static_cast<std::size_t>(y) * a.width + x] ^ before[static_cast<std::size_t>(wy) * width + wx]) &
               0xffffff) != 0) {
            return std::pair{pressed, drawing->heard};
          }
        }
      }
    }
    return std::nullopt;
  }

  // Escape takes the page away; the list as it was is waited for.
  void closePage(const std::vector<std::uint32_t>& list) {
    eye->waitForQuiet(300ms, Clock::now() + 10s);
    eye->escape();
    auto until = Clock::now() + 10s;
    while (Clock::now() < until) {
      if (settled() == list) return;
    }
  }

  static double ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
  }

 private:
  pid_t other_ = -1;
};

Desktop& desktop(int which) {
  static std::map<int, Desktop*> made;
  auto& slot = made[which];
  if (slot == nullptr) {
    std::optional<fs::path> bundle;
    if (which == 1) bundle = fs::path(std::getenv("KIVO_BENCH_BUNDLE"));
    slot = new Desktop(bundle, which == 0 ? "kivo-page-bench" : "kivo-page-bench-other");
    static bool registered = false;
    if (!registered) {
      registered = true;
      std::atexit([] {
        for (auto& [key, d] : made) delete d;
      });
    }
  }
  return *slot;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
}

// range(0): the row; range(1): 0 for this build, 1 for KIVO_BENCH_BUNDLE's.
void BM_ClickToPageFirstFrame(benchmark::State& state) {
  if (state.range(1) == 1 && std::getenv("KIVO_BENCH_BUNDLE") == nullptr) {
    state.SkipWithError("KIVO_BENCH_BUNDLE names no other build");
    return;
  }
  Desktop& d = desktop(static_cast<int>(state.range(1)));
  if (!d.failed.empty()) {
    state.SkipWithError(d.failed.c_str());
    return;
  }
  const PageRow& row = pageRows[state.range(0)];
  state.SetLabel(std::string(row.name) + (state.range(1) == 1 ? " (other build)" : ""));
  std::vector<double> times, settledTimes;
  std::optional<double> first;
  for (auto _ : state) {
    d.showSegment(row.utility);
    d.eye->movePointer(d.window, settingsButtonX, row.y);
    auto list = d.settled();
    double settled = 0;
    auto took = d.openPage(row, settled);
    if (!took) {
      state.SkipWithError("the page did not show");
      return;
    }
    if (d.opened[row.name]++ == 0) first = *took;
    times.push_back(*took);
    settledTimes.push_back(settled);
    state.SetIterationTime(*took / 1000);
    if (const char* folder = std::getenv("KIVO_ARTIFACTS"); folder != nullptr && times.size() == 1) {
      // The page as it ends up, once it has rested a good while (an earlier build's frames came
      // seconds apart), so that builds can be compared picture for picture.
      d.eye->waitForQuiet(3s, Clock::now() + 20s);
      fs::create_directories(folder);
      (void)d.kivo.xvfb->run("import", {"-window", std::to_string(d.window),
                                        (fs::path(folder) / (std::string("page-open-") + row.name +
                                                             (state.range(1) == 1 ? "-other" : "") + ".png")).string()});
    }
    d.closePage(list);
  }
  state.counters["p50_ms"] = median(times);
  state.counters["max_ms"] = *std::ranges::max_element(times);
  if (first) state.counters["first_ms"] = *first;
  state.counters["settled_p50_ms"] = median(settledTimes);
}

// range(0): the tab; range(1) as above. From the Features tab to another tab's first pixels below
// the tab bar, and back.
void BM_ClickToTabFirstFrame(benchmark::State& state) {
  if (state.range(1) == 1 && std::getenv("KIVO_BENCH_BUNDLE") == nullptr) {
    state.SkipWithError("KIVO_BENCH_BUNDLE names no other build");
    return;
  }
  Desktop& d = desktop(static_cast<int>(state.range(1)));
  if (!d.failed.empty()) {
    state.SkipWithError(d.failed.c_str());
    return;
  }
  const TabButton& tab = tabButtons[state.range(0)];
  state.SetLabel(std::string(tab.name) + (state.range(1) == 1 ? " (other build)" : ""));
  std::vector<double> times;
  for (auto _ : state) {
    double settled = 0;
    auto took = d.press(tab.x, tabY, [](int, int y) { return y < tabBarBottom; }, settled);
    if (!took) {
      state.SkipWithError("the tab did not show");
      return;
    }
    times.push_back(*took);
    state.SetIterationTime(*took / 1000);
    double back = 0;
    if (!d.press(featuresTabX, tabY, [](int, int y) { return y < tabBarBottom; }, back)) {
      state.SkipWithError("the Features tab did not come back");
      return;
    }
  }
  state.counters["p50_ms"] = median(times);
  state.counters["max_ms"] = *std::ranges::max_element(times);
}

void tabs(benchmark::internal::Benchmark* b) {
  bool other = std::getenv("KIVO_BENCH_BUNDLE") != nullptr;
  for (int tab = 0; tab < static_cast<int>(std::size(tabButtons)); ++tab) {
    b->Args({tab, 0});
    if (other) b->Args({tab, 1});
  }
}
BENCHMARK(BM_ClickToTabFirstFrame)->Apply(tabs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void pages(benchmark::internal::Benchmark* b) {
  bool other = std::getenv("KIVO_BENCH_BUNDLE") != nullptr;
  for (int row = 0; row < static_cast<int>(std::size(pageRows)); ++row) {
    b->Args({row, 0});
    if (other) b->Args({row, 1});
  }
}
BENCHMARK(BM_ClickToPageFirstFrame)->Apply(pages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
