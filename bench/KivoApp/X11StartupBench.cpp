// The built program started as a person starts it, on an X server, window manager and session
// bus of the benchmark's own, over a fixture home with 1,000 desktop entries: from the start until
// its hot key is held (target under 150 ms at the median), and until the log line that says its
// catalog is ready, the resident memory after the panel was shown once (target under
// 35 MB), and the resident memory once its file index of a large tree is built (target: the
// index's mapped bytes and 40 MB). KIVO_BENCH_TREE_FILES sets the tree's size (300,000 files);
// KIVO_BENCH_BUNDLE names another built Kivo.app to measure (an earlier build, side by side).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kivo::testing::KivoOnX11;

void writeEntries(const fs::path& folder, int count) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    std::ofstream(folder / ("org.example.App" + std::to_string(i) + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=Program " << i << " Writer\nExec=true\n";
  }
}

std::string readAll(const fs::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The kB of one line of /proc/<pid>/status ("VmRSS", "VmHWM").
double statusKilobytes(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key + ":")) return std::atof(line.c_str() + key.size() + 1);
  }
  return 0;
}

bool waitForLog(const fs::path& log, const std::string& text, std::chrono::milliseconds timeout) {
  auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    if (readAll(log).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

void end(pid_t pid) {
  ::kill(pid, SIGINT);
  auto until = Clock::now() + 10s;
  while (::waitpid(pid, nullptr, WNOHANG) != pid) {
    if (Clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(5ms);
  }
}

// One server, bus and home for the whole program; each run starts Kivo afresh in it.
KivoOnX11& desktop() {
  static KivoOnX11* shared = [] {
    auto* made = new KivoOnX11();
    if (auto failed = made->prepare("kivo-start-bench"); !failed.empty()) {
      std::fprintf(stderr, "no desktop: %s\n", failed.c_str());
      std::exit(1);
    }
    writeEntries(made->home / ".local/share/applications", 1000);
    std::atexit([] { delete shared; });
    return made;
  }();
  return *shared;
}

// Another client at the keyboard: a window of its own holds the focus, and Control+Space typed
// through XTest reaches it until a program holds that chord; from then on the server gives the
// key to the grab instead.
class ChordProbe {
 public:
  explicit ChordProbe(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    window_ = xcb_generate_id(connection_);
    std::uint32_t values[] = {1, XCB_EVENT_MASK_KEY_PRESS};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK,
                      values);
    xcb_map_window(connection_, window_);
    auto* mapping = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
        nullptr);
    if (mapping == nullptr) return;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    for (int code = setup->min_keycode; code <= setup->max_keycode; ++code) {
      xcb_keysym_t sym = syms[(code - setup->min_keycode) * mapping->keysyms_per_keycode];
      if (sym == 0xffe3 && control_ == 0) control_ = static_cast<std::uint8_t>(code);  // Control_L
      if (sym == 0x20 && space_ == 0) space_ = static_cast<std::uint8_t>(code);
    }
    std::free(mapping);
  }
  ~ChordProbe() { xcb_disconnect(connection_); }
  bool ready() const { return !xcb_connection_has_error(connection_) && control_ != 0 && space_ != 0; }

  // Types the chord once; true when it did not reach the probe's window.
  bool chordIsHeld() {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    for (auto [type, code] : {std::pair{XCB_KEY_PRESS, control_}, {XCB_KEY_PRESS, space_}, {XCB_KEY_RELEASE, space_},
                              {XCB_KEY_RELEASE, control_}}) {
      xcb_test_fake_input(connection_, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    // A round trip: what the typing delivered to us is queued before its reply.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    bool reached = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      if ((event->response_type & 0x7f) == XCB_KEY_PRESS &&
          reinterpret_cast<xcb_key_press_event_t*>(event)->detail == space_) {
        reached = true;
      }
      std::free(event);
    }
    return !reached;
  }

 private:
  xcb_connection_t* connection_;
  xcb_window_t window_ = 0;
  std::uint8_t control_ = 0, space_ = 0;
};

// The program measured: the named bundle's, else the one built beside this benchmark.
pid_t launch(KivoOnX11& d) {
  const char* bundle = std::getenv("KIVO_BENCH_BUNDLE");
  fs::path executable = bundle != nullptr ? fs::path(bundle) / "Contents/MacOS/Kivo" : fs::path(KIVO_BUNDLE_PATH "/Contents/MacOS/Kivo");
  return KivoOnX11::launch(d.home, d.xvfb->displayName(), d.session.address(), executable);
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_StartToReady(benchmark::State& state) {
  auto& d = desktop();
  d.storeSettings("");
  std::vector<double> times;
  for (auto _ : state) {
    fs::remove(d.home / "kivo.log");
    auto started = Clock::now();
    pid_t pid = launch(d);
    bool ready = waitForLog(d.home / "kivo.log", "Katalog klart", 20s);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    end(pid);
    if (!ready) {
      state.SkipWithError("Kivo did not get ready");
      return;
    }
    times.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["p50_ms"] = median(times);
}
BENCHMARK(BM_StartToReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Until the launcher's chord is Kivo's: the first moment a person's Control+Space opens the panel.
void BM_StartToHotKey(benchmark::State& state) {
  auto& d = desktop();
  d.storeSettings("");
  ChordProbe probe(d.xvfb->displayName());
  if (!probe.ready()) {
    state.SkipWithError("no keyboard on the server");
    return;
  }
  std::vector<double> times;
  for (auto _ : state) {
    fs::remove(d.home / "kivo.log");
    if (probe.chordIsHeld()) {
      state.SkipWithError("the chord is held before Kivo starts");
      return;
    }
    auto started = Clock::now();
    pid_t pid = launch(d);
    bool held = false;
    while (!held && Clock::now() - started < 20s) {
      // Once a millisecond, so that the typing does not crowd out the program's own requests.
      std::this_thread::sleep_for(1ms);
      held = probe.chordIsHeld();
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    // The chord showed the panel; Kivo ends before the next start.
    waitForLog(d.home / "kivo.log", "Katalog klart", 20s);
    end(pid);
    if (!held) {
      state.SkipWithError("Kivo did not take its chord");
      return;
    }
    times.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["p50_ms"] = median(times);
}
BENCHMARK(BM_StartToHotKey)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_MemoryAfterOneShow(benchmark::State& state) {
  auto& d = desktop();
  d.storeSettings("");
  for (auto _ : state) {
    fs::remove(d.home / "kivo.log");
    pid_t pid = launch(d);
    if (!waitForLog(d.home / "kivo.log", "Katalog klart", 20s)) {
      end(pid);
      state.SkipWithError("Kivo did not get ready");
      return;
    }
    d.key("ctrl+space");
    KivoOnX11::waitFor([&] { return d.panelShown(); }, 5000ms);
    std::this_thread::sleep_for(500ms);
    d.key("Escape");
    std::this_thread::sleep_for(3s);
    state.counters["VmRSS_MB"] = statusKilobytes(pid, "VmRSS") / 1024;
    state.counters["VmHWM_MB"] = statusKilobytes(pid, "VmHWM") / 1024;
    state.counters["RssAnon_MB"] = statusKilobytes(pid, "RssAnon") / 1024;
    state.counters["threads"] = statusKilobytes(pid, "Threads");
    end(pid);
  }
}
BENCHMARK(BM_MemoryAfterOneShow)->Unit(benchmark::kMillisecond)->Iterations(1);

// A tree shaped like a home's: a few hundred folders of empty files.
fs::path makeTree(const fs::path& root, int files) {
  fs::create_directories(root);
  for (int i = 0; i < files; ++i) {
    fs::path folder = root / ("folder" + std::to_string(i % 400)) / ("sub" + std::to_string(i % 7));
    if (i < 2800) fs::create_directories(folder);
    std::ofstream(folder / ("report-" + std::to_string(i) + ".txt"));
  }
  return root;
}

void BM_MemoryAfterIndexBuild(benchmark::State& state) {
  auto& d = desktop();
  const char* size = std::getenv("KIVO_BENCH_TREE_FILES");
  int files = size != nullptr ? std::atoi(size) : 300000;
  fs::path tree = d.home / "tree";
  if (!fs::exists(tree)) makeTree(tree, files);
  d.storeSettings("<key>fileSearchRules</key><array><dict><key>folder</key><string>" + tree.string() +
                  "</string><key>subfolderLevels</key><integer>-1</integer><key>types</key><string>everything</string>"
                  "<key>skip</key><array/></dict></array><key>fileSearchRulesVersion</key><integer>3</integer>");
  for (auto _ : state) {
    fs::remove(d.home / "kivo.log");
    fs::remove_all(d.home / ".local/share/dk.brenvald.kivo");
    pid_t pid = launch(d);
    if (!waitForLog(d.home / "kivo.log", "Filindeks bygget", 120s)) {
      end(pid);
      state.SkipWithError("the index was not built");
      return;
    }
    std::this_thread::sleep_for(2s);
    state.counters["built_VmRSS_MB"] = statusKilobytes(pid, "VmRSS") / 1024;
    state.counters["built_VmHWM_MB"] = statusKilobytes(pid, "VmHWM") / 1024;
    state.counters["built_RssAnon_MB"] = statusKilobytes(pid, "RssAnon") / 1024;
    state.counters["built_RssFile_MB"] = statusKilobytes(pid, "RssFile") / 1024;
    d.key("ctrl+space");
    KivoOnX11::waitFor([&] { return d.panelShown(); }, 5000ms);
    std::this_thread::sleep_for(500ms);
    d.key("Escape");
    std::this_thread::sleep_for(3s);
    state.counters["shown_VmRSS_MB"] = statusKilobytes(pid, "VmRSS") / 1024;
    state.counters["shown_RssAnon_MB"] = statusKilobytes(pid, "RssAnon") / 1024;
    std::error_code ignored;
    for (auto& file : fs::directory_iterator(d.home / ".local/share/dk.brenvald.kivo", ignored)) {
      if (file.path().filename().string().find("index") != std::string::npos && file.is_regular_file()) {
        state.counters["index_file_MB"] = static_cast<double>(file.file_size()) / (1024 * 1024);
      }
    }
    end(pid);
  }
  state.counters["files"] = files;
}
BENCHMARK(BM_MemoryAfterIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
