// The built program started as a person starts it, on an X server, window manager and session
// bus of the benchmark's own, over a fixture home with 1,000 desktop entries: from the start until
// its hot key is held (target under 150 ms at the median), until its panel is on the screen for
// a person who presses the chord from the start (target: no later than the peer's window), and
// until the log line that says its catalog is ready; from a key typed into the shown panel until its window's pixels change on the
// server (target under 8 ms at the median); the shown panel left alone (its share of a core and
// its wake-ups); the resident memory after the panel was shown once
// (target under 35 MB), and the resident memory once its file index of a large tree is built
// (target: the index's mapped bytes and 40 MB). KIVO_BENCH_TREE_FILES sets the tree's size (300,000
// files); KIVO_BENCH_BUNDLE names another built Kivo.app to measure (an earlier build, side by
// side). KIVO_BENCH_PEER names another launcher's command line ("rofi -show drun"), run over the
// same home and server and measured in the same ways (start to its window, keystroke to pixels,
// memory while open), so that both sides come from one run on one machine.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/shm.h>
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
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
  // A program that did not start has no pid; -1 and 0 would signal every process or the group.
  if (pid <= 0) return;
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

// A client of the benchmark's own on the server: it types through XTest and reads a window's
// pixels with GetImage, as the person's eye sees them, so that nothing inside the program
// measured is trusted to say when its frame is on screen.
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
      for (int column = 0; column < mapping->keysyms_per_keycode; ++column) {
        xcb_keysym_t sym = syms[(code - setup->min_keycode) * mapping->keysyms_per_keycode + column];
        if (sym != 0 && !codes_.contains(sym)) codes_[sym] = static_cast<std::uint8_t>(code);
      }
    }
    std::free(mapping);
  }
  ~Onlooker() {
    stopWatching();
    dropSegment();
    xcb_disconnect(connection_);
  }
  Onlooker(const Onlooker&) = delete;
  Onlooker& operator=(const Onlooker&) = delete;

  bool ready() const { return !xcb_connection_has_error(connection_) && !codes_.empty(); }

  // One key pressed and let go (a keysym: 'a', 0xff08 for BackSpace), sent at once.
  void tap(xcb_keysym_t sym) {
    auto code = codes_.find(sym);
    if (code == codes_.end()) return;
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, code->second, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code->second, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection_);
  }

  xcb_window_t root() const { return root_; }
  // Where the window lies on the screen, whole.
  std::optional<xcb_rectangle_t> placeOnScreen(xcb_window_t window) {
    auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (geometry == nullptr) return std::nullopt;
    xcb_rectangle_t place{0, 0, geometry->width, geometry->height};
    std::free(geometry);
    auto* at = xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
    if (at == nullptr) return std::nullopt;
    place.x = at->dst_x;
    place.y = at->dst_y;
    std::free(at);
    // Only what lies on the screen can be seen, or read.
    auto* screen = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr);
    if (screen == nullptr) return std::nullopt;
    int right = std::min<int>(place.x + place.width, screen->width), bottom = std::min<int>(place.y + place.height, screen->height);
    std::free(screen);
    place.x = static_cast<std::int16_t>(std::max<int>(place.x, 0));
    place.y = static_cast<std::int16_t>(std::max<int>(place.y, 0));
    if (right <= place.x || bottom <= place.y) return std::nullopt;
    place.width = static_cast<std::uint16_t>(right - place.x);
    place.height = static_cast<std::uint16_t>(bottom - place.y);
    return place;
  }

  // The viewable window whose WM_NAME is `name`, searched through the window manager's frames.
  std::optional<xcb_window_t> windowNamed(const std::string& name) { return find(root_, name, 0); }

  // The window's pixels, row by row (empty when it is not viewable).
  struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
    std::span<const std::uint8_t> row(int y) const {
      std::size_t stride = bytes.size() / static_cast<std::size_t>(std::max(height, 1));
      return std::span(bytes).subspan(static_cast<std::size_t>(y) * stride, stride);
    }
  };
  Picture grab(xcb_window_t window) {
    Picture picture;
    grab(window, picture);
    return picture;
  }
  // Into a picture of the caller's, whose bytes are reused: a look costs the same for every
  // program looked at, and what the eye spends is not counted to the program.
  void grab(xcb_window_t window, Picture& picture) {
    picture.width = picture.height = 0;
    auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (geometry == nullptr) {
      picture.bytes.clear();
      return;
    }
    xcb_rectangle_t whole{0, 0, geometry->width, geometry->height};
    std::free(geometry);
    grab(window, whole, picture);
  }
  // One part of a window (the root's: a part of the screen).
  void grab(xcb_window_t window, xcb_rectangle_t part, Picture& picture) {
    picture.width = part.width;
    picture.height = part.height;
    std::size_t size = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4;
    // Shared memory spares the pixels the trip through the socket; the server still reads them
    // from the window at the moment of the request.
    if (const std::uint8_t* pixels = sharedSegment(size)) {
      auto* reply = xcb_shm_get_image_reply(
          connection_,
          xcb_shm_get_image(connection_, window, part.x, part.y, part.width, part.height, ~0u,
                            XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
          nullptr);
      if (reply != nullptr) {
        std::free(reply);
        picture.bytes.assign(pixels, pixels + size);
        return;
      }
    }
    auto* image = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, part.x, part.y, part.width, part.height, ~0u),
        nullptr);
    if (image == nullptr) {
      picture.bytes.clear();
      return;
    }
    const std::uint8_t* data = xcb_get_image_data(image);
    picture.bytes.assign(data, data + xcb_get_image_data_length(image));
    std::free(image);
  }

  // A rectangle the server drew into a watched window (in the window's own coordinates, with the
  // window's size then), and when the onlooker heard of it.
  struct Drawing {
    xcb_rectangle_t area{};
    int width = 0, height = 0;
    Clock::time_point heard;
  };

  // Asks the server to tell of every drawing into the window, rectangle by rectangle, as it puts
  // the pixels there; false where the server has no DAMAGE extension.
  bool watchDrawing(xcb_window_t window) {
    stopWatching();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_damage_id);
    if (extension == nullptr || !extension->present) return false;
    // The server takes no damage requests from a client that has not agreed on a version.
    auto* version = xcb_damage_query_version_reply(
        connection_, xcb_damage_query_version(connection_, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr);
    if (version == nullptr) return false;
    std::free(version);
    damage_ = xcb_generate_id(connection_);
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_damage_create_checked(connection_, damage_, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES));
    if (error != nullptr) {
      std::free(error);
      damage_ = 0;
      return false;
    }
    damageEvent_ = static_cast<std::uint8_t>(extension->first_event + XCB_DAMAGE_NOTIFY);
    return true;
  }
  void stopWatching() {
    if (damage_ == 0) return;
    xcb_damage_destroy(connection_, damage_);
    xcb_flush(connection_);
    damage_ = 0;
  }

  // Forgets the drawings told of so far: what the server has answered up to now is read first.
  void forgetDrawings() {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
  }

  // The next drawing told of, waiting on the connection until `until` (none then, or when the
  // connection is lost). The onlooker sleeps in the meantime, so that it takes no processor from
  // the program it watches.
  std::optional<Drawing> nextDrawing(Clock::time_point until) {
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        auto heard = Clock::now();
        std::optional<Drawing> drawing;
        if (damage_ != 0 && (event->response_type & 0x7f) == damageEvent_) {
          auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
          drawing = Drawing{notify->area, notify->geometry.width, notify->geometry.height, heard};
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

  // The pixels of one rectangle of the window (`stride` bytes a row) in the kept segment, or
  // empty where the server has no shared memory or the window cannot be read. The segment is
  // the one of the whole window's looks, so a look at a part allocates nothing.
  std::span<const std::uint8_t> grabArea(xcb_window_t window, xcb_rectangle_t area, std::size_t& stride) {
    std::size_t size = static_cast<std::size_t>(area.width) * area.height * 4;
    const std::uint8_t* pixels = size <= sharedSize_ ? sharedSegment(size) : nullptr;
    if (pixels == nullptr || size == 0) return {};
    auto* reply = xcb_shm_get_image_reply(
        connection_,
        xcb_shm_get_image(connection_, window, area.x, area.y, area.width, area.height, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          segment_, 0),
        nullptr);
    if (reply == nullptr) return {};
    std::size_t got = std::min<std::size_t>(reply->size, sharedSize_);
    std::free(reply);
    stride = got / area.height;
    return {pixels, got};
  }

  // Waits for the first window mapped after this call (the root's substructure heard), for a
  // program that maps its window as it starts.
  void listenForMaps() {
    std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
  }
  bool heardAMap() {
    bool mapped = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
      mapped |= (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
      std::free(event);
    }
    return mapped;
  }

 private:
  std::optional<xcb_window_t> find(xcb_window_t window, const std::string& name, int depth) {
    auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
    if (tree == nullptr) return std::nullopt;
    std::vector<xcb_window_t> children(xcb_query_tree_children(tree), xcb_query_tree_children(tree) + tree->children_len);
    std::free(tree);
    for (xcb_window_t child : children) {
      auto* attributes = xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, child), nullptr);
      bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(attributes);
      if (!viewable) continue;
      auto* property = xcb_get_property_reply(
          connection_, xcb_get_property(connection_, 0, child, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
      bool named = property != nullptr &&
                   std::string(static_cast<const char*>(xcb_get_property_value(property)),
                               static_cast<std::size_t>(xcb_get_property_value_length(property))) == name;
      std::free(property);
      if (named) return child;
      if (depth < 2) {
        if (auto found = find(child, name, depth + 1)) return found;
      }
    }
    return std::nullopt;
  }

  // A segment of at least `size` bytes attached on the server, or none where the server has no
  // shared memory (the socket is used then).
  const std::uint8_t* sharedSegment(std::size_t size) {
    if (sharedFailed_) return nullptr;
    if (size <= sharedSize_) return sharedPixels_;
    dropSegment();
    int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) {
      sharedFailed_ = true;
      return nullptr;
    }
    void* address = ::shmat(id, nullptr, 0);
    segment_ = xcb_generate_id(connection_);
    xcb_generic_error_t* error = xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment_, static_cast<std::uint32_t>(id), 0));
    ::shmctl(id, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1) || error != nullptr) {
      std::free(error);
      if (address != reinterpret_cast<void*>(-1)) ::shmdt(address);
      sharedFailed_ = true;
      return nullptr;
    }
    sharedPixels_ = static_cast<std::uint8_t*>(address);
    sharedSize_ = size;
    return sharedPixels_;
  }
  void dropSegment() {
    if (sharedPixels_ == nullptr) return;
    xcb_shm_detach(connection_, segment_);
    ::shmdt(sharedPixels_);
    sharedPixels_ = nullptr;
    sharedSize_ = 0;
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  std::map<xcb_keysym_t, std::uint8_t> codes_;
  xcb_shm_seg_t segment_ = 0;
  std::uint8_t* sharedPixels_ = nullptr;
  std::size_t sharedSize_ = 0;
  bool sharedFailed_ = false;
  xcb_damage_damage_t damage_ = 0;
  std::uint8_t damageEvent_ = 0;
};

// Whether a drawing told of by the server put other pixels than the window showed at rest
// (`before`), outside the rows that change by themselves: a caret's blink, or a part drawn again
// as it was, is not what the key brought.
// `sight` is the part of the watched window that `before` shows: the whole window, or the part
// of the screen where it lies.
bool drawingDiffers(Onlooker& eye, xcb_window_t watched, xcb_rectangle_t sight, const Onlooker::Drawing& drawing,
                    const Onlooker::Picture& before, const std::vector<bool>& moving) {
  bool whole = watched != eye.root();
  if (whole && (drawing.width != before.width || drawing.height != before.height)) return true;
  int left = std::max<int>(drawing.area.x - sight.x, 0), top = std::max<int>(drawing.area.y - sight.y, 0);
  int right = std::min<int>(drawing.area.x - sight.x + drawing.area.width, before.width);
  int bottom = std::min<int>(drawing.area.y - sight.y + drawing.area.height, before.height);
  if (left >= right || top >= bottom) return false;
  xcb_rectangle_t area{static_cast<std::int16_t>(left + sight.x), static_cast<std::int16_t>(top + sight.y),
                       static_cast<std::uint16_t>(right - left), static_cast<std::uint16_t>(bottom - top)};
  std::size_t stride = 0;
  std::span<const std::uint8_t> pixels = eye.grabArea(watched, area, stride);
  auto rowBytes = static_cast<std::size_t>(area.width) * 4;
  if (pixels.empty() || stride < rowBytes) return false;
  for (int y = top; y < bottom; ++y) {
    if (moving[static_cast<std::size_t>(y)]) continue;
    auto was = before.row(y).subspan(static_cast<std::size_t>(left) * 4, rowBytes);
    if (!std::ranges::equal(pixels.subspan(static_cast<std::size_t>(y - top) * stride, rowBytes), was)) return true;
  }
  return false;
}

// How long after a key its window's pixels change, as the person sees it. The rows that change by
// themselves (a blinking caret) are found first, over more than one blink, and left out; each
// measure then starts from a quiet window: a letter is typed after the first, the time runs
// until the window shows other pixels in another row, and BackSpace takes the letter away again.
// Three ways of looking (the benchmark's argument): 0 reads the whole window again and again until
// it differs, so the time also holds what a look costs and how late the last look came, which
// grows with the window and with what the server must do to read it; 1 has the server tell of
// each drawing into the window as it lands, reads only the drawn part to see whether it differs,
// and times the drawing from when it was heard; 2 does the same with the screen where the window
// lies, which is what the person sees: a window the server keeps apart (one with an alpha
// channel, as Kivo's is) reaches the screen only when the server copies it there.
// `letters` are the keys measured in turn after the first. With `timeTheBackSpace` the letter is
// typed untimed and left to settle, and the BackSpace that takes it away is the key measured: for
// a letter that makes the card shorter, this is the key that makes it taller again.
void keystrokesToPixels(benchmark::State& state, Onlooker& eye, xcb_window_t window, char first,
                        std::string_view letters = "rogamite", bool timeTheBackSpace = false) {
  bool toldByServer = state.range(0) >= 1;
  bool onScreen = state.range(0) == 2;
  // The first letter gives the window the size it keeps while letters come and go.
  eye.tap(static_cast<xcb_keysym_t>(first));
  std::this_thread::sleep_for(400ms);
  std::optional<xcb_rectangle_t> place = eye.placeOnScreen(window);
  if (!place) {
    state.SkipWithError("the window cannot be found on the screen");
    return;
  }
  xcb_window_t watched = onScreen ? eye.root() : window;
  xcb_rectangle_t sight = onScreen ? *place : xcb_rectangle_t{0, 0, place->width, place->height};
  auto look = [&](Onlooker::Picture& picture) {
    if (onScreen) {
      eye.grab(watched, sight, picture);
    } else {
      eye.grab(window, picture);
    }
  };
  Onlooker::Picture still;
  look(still);
  if (still.bytes.empty()) {
    state.SkipWithError("the window cannot be read");
    return;
  }
  if (toldByServer && !eye.watchDrawing(watched)) {
    state.SkipWithError("the server does not tell of drawing");
    return;
  }
  std::vector<bool> moving(static_cast<std::size_t>(still.height), false);
  Onlooker::Picture now;
  for (auto until = Clock::now() + 1500ms; Clock::now() < until; std::this_thread::sleep_for(30ms)) {
    look(now);
    if (now.bytes.size() != still.bytes.size()) continue;
    for (int y = 0; y < still.height; ++y) {
      if (!std::ranges::equal(now.row(y), still.row(y))) moving[static_cast<std::size_t>(y)] = true;
    }
  }
  auto changed = [&](const Onlooker::Picture& before, const Onlooker::Picture& now) {
    if (now.bytes.size() != before.bytes.size()) return !now.bytes.empty();
    for (int y = 0; y < before.height; ++y) {
      if (!moving[static_cast<std::size_t>(y)] && !std::ranges::equal(now.row(y), before.row(y))) return true;
    }
    return false;
  };
  std::size_t next = 0;
  std::vector<double> times;
  Onlooker::Picture before;
  Clock::duration looking{};
  int looks = 0, passedOver = 0;
  for (auto _ : state) {
    auto letter = static_cast<xcb_keysym_t>(letters[next++ % letters.size()]);
    if (timeTheBackSpace) {
      eye.tap(letter);
      std::this_thread::sleep_for(250ms);
    }
    // What was drawn before the window at rest was read is in that picture already.
    if (toldByServer) eye.forgetDrawings();
    look(before);
    auto typed = Clock::now();
    eye.tap(timeTheBackSpace ? 0xff08 : letter);
    bool seen = false;
    double ms = 0;
    if (toldByServer) {
      while (auto drawing = eye.nextDrawing(typed + 2s)) {
        auto looked = Clock::now();
        seen = drawingDiffers(eye, watched, sight, *drawing, before, moving);
        looking += Clock::now() - looked;
        ++looks;
        if (seen) {
          ms = std::chrono::duration<double, std::milli>(drawing->heard - typed).count();
          break;
        }
        ++passedOver;
      }
    } else {
      while (!seen && Clock::now() - typed < 2s) {
        look(now);
        seen = changed(before, now);
      }
      ms = std::chrono::duration<double, std::milli>(Clock::now() - typed).count();
    }
    if (!timeTheBackSpace) eye.tap(0xff08);
    std::this_thread::sleep_for(250ms);
    if (!seen) {
      state.SkipWithError("the window did not change after a key");
      return;
    }
    times.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  if (toldByServer) {
    // A look at a drawn part is taken after the drawing was heard, so it is not in the time.
    state.counters["grab_ms"] = std::chrono::duration<double, std::milli>(looking).count() / std::max(looks, 1);
    state.counters["passed_over"] = static_cast<double>(passedOver) / static_cast<double>(times.size());
  } else {
    // What one look costs, since a change is seen at most one look late: a larger window is read
    // more slowly.
    auto looked = Clock::now();
    for (int i = 0; i < 20; ++i) look(now);
    state.counters["grab_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - looked).count() / 20;
  }
  state.counters["window_px"] = static_cast<double>(still.width) * still.height;
  std::ranges::sort(times);
  state.counters["p50_ms"] = times[times.size() / 2];
  state.counters["p90_ms"] = times[times.size() * 9 / 10];
  state.counters["moving_rows"] = static_cast<double>(std::ranges::count(moving, true));
}

void BM_KeystrokeToPixels(benchmark::State& state) {
  auto& d = desktop();
  d.storeSettings("");
  fs::remove(d.home / "kivo.log");
  pid_t pid = launch(d);
  Onlooker eye(d.xvfb->displayName());
  std::optional<xcb_window_t> panel;
  if (eye.ready() && waitForLog(d.home / "kivo.log", "Katalog klart", 20s) && d.showPanel()) {
    panel = eye.windowNamed("Kivo");
  }
  if (panel) {
    keystrokesToPixels(state, eye, *panel, 'p');
  } else {
    state.SkipWithError("the panel did not show");
  }
  end(pid);
}
BENCHMARK(BM_KeystrokeToPixels)
    ->ArgName("look")->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// A key that changes the card's size: after "s", which none of the writers' names holds and which
// shows Kivo's own rows, "c" leaves fewer of them, and BackSpace brings them back. The card and
// its shadow take another size with every key, so this measures the frame that lays the shadow
// out anew, on the screen (look 2) and as drawn into the window (look 1).
void BM_CardResizingKeystrokeToPixels(benchmark::State& state) {
  auto& d = desktop();
  d.storeSettings("");
  fs::remove(d.home / "kivo.log");
  pid_t pid = launch(d);
  Onlooker eye(d.xvfb->displayName());
  std::optional<xcb_window_t> panel;
  if (eye.ready() && waitForLog(d.home / "kivo.log", "Katalog klart", 20s) && d.showPanel()) {
    panel = eye.windowNamed("Kivo");
  }
  if (panel) {
    keystrokesToPixels(state, eye, *panel, 's', "c");
  } else {
    state.SkipWithError("the panel did not show");
  }
  end(pid);
}
BENCHMARK(BM_CardResizingKeystrokeToPixels)
    ->ArgName("look")->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The other way: from "sc" at rest, the BackSpace that brings Kivo's rows back, so the card and its
// shadow grow, and the window with them.
void BM_CardGrowingKeystrokeToPixels(benchmark::State& state) {
  auto& d = desktop();
  d.storeSettings("");
  fs::remove(d.home / "kivo.log");
  pid_t pid = launch(d);
  Onlooker eye(d.xvfb->displayName());
  std::optional<xcb_window_t> panel;
  if (eye.ready() && waitForLog(d.home / "kivo.log", "Katalog klart", 20s) && d.showPanel()) {
    panel = eye.windowNamed("Kivo");
  }
  if (panel) {
    keystrokesToPixels(state, eye, *panel, 's', "c", true);
  } else {
    state.SkipWithError("the panel did not show");
  }
  end(pid);
}
BENCHMARK(BM_CardGrowingKeystrokeToPixels)
    ->ArgName("look")->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// What a process has used of the processor (every thread, seconds) and how often each of its
// threads was switched out (voluntary and involuntary), by thread.
struct ProcessUsage {
  double cpu = 0;
  std::map<std::string, double> switches;
  static ProcessUsage of(pid_t pid) {
    ProcessUsage usage;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
    if (values.size() > 12) usage.cpu = (std::stod(values[11]) + std::stod(values[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      std::ifstream status(task.path() / "status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:")) {
          usage.switches[task.path().filename().string()] += std::stod(line.substr(line.find(':') + 1));
        }
      }
    }
    return usage;
  }
  // The switches since `before`: a thread started since counts whole; one that ended since is lost.
  double switchesSince(const ProcessUsage& before) const {
    double sum = 0;
    for (const auto& [task, count] : switches) {
      auto earlier = before.switches.find(task);
      sum += count - (earlier != before.switches.end() ? earlier->second : 0);
    }
    return sum;
  }
};

// A shown window left alone for ten seconds: its program's share of a core and its wake-ups a
// second (target at most 0.5 % and 5 while the caret blinks).
void idleWhileShown(benchmark::State& state, pid_t pid) {
  for (auto _ : state) {
    std::this_thread::sleep_for(2s);
    ProcessUsage before = ProcessUsage::of(pid);
    auto started = Clock::now();
    std::this_thread::sleep_for(10s);
    ProcessUsage after = ProcessUsage::of(pid);
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    state.counters["cpu_percent"] = 100 * (after.cpu - before.cpu) / seconds;
    state.counters["wakeups_per_s"] = after.switchesSince(before) / seconds;
  }
}

void BM_IdleShownPanel(benchmark::State& state) {
  auto& d = desktop();
  d.storeSettings("");
  fs::remove(d.home / "kivo.log");
  pid_t pid = launch(d);
  if (waitForLog(d.home / "kivo.log", "Katalog klart", 20s) && d.showPanel()) {
    idleWhileShown(state, pid);
  } else {
    state.SkipWithError("the panel did not show");
  }
  end(pid);
}
BENCHMARK(BM_IdleShownPanel)->Unit(benchmark::kMillisecond)->Iterations(1);

// The other launcher, started over the same home with the same environment as Kivo.
pid_t launchPeer(KivoOnX11& d, const std::string& commandLine) {
  std::istringstream words(commandLine);
  std::vector<std::string> arguments{std::istream_iterator<std::string>(words), {}};
  std::vector<std::string> environment{
      "HOME=" + d.home.string(), "XDG_CONFIG_HOME=" + (d.home / ".config").string(),
      "XDG_DATA_HOME=" + (d.home / ".local/share").string(), "XDG_DATA_DIRS=" + (d.home / "none").string(),
      "XDG_CACHE_HOME=" + (d.home / ".cache").string(), "DISPLAY=" + d.xvfb->displayName(),
      "DBUS_SESSION_BUS_ADDRESS=" + d.session.address(), "PATH=/usr/bin:/bin"};
  std::vector<char*> argv, envp;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  if (arguments.empty() || ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

const char* peerCommand() {
  const char* command = std::getenv("KIVO_BENCH_PEER");
  return command != nullptr && *command != '\0' ? command : nullptr;
}
// The title of the peer's window ("rofi - drun" for rofi's application list).
std::string peerWindowName() {
  const char* name = std::getenv("KIVO_BENCH_PEER_WINDOW");
  return name != nullptr ? name : "rofi - drun";
}

void BM_PeerStartToWindow(benchmark::State& state) {
  auto& d = desktop();
  Onlooker eye(d.xvfb->displayName());
  std::vector<double> times;
  for (auto _ : state) {
    eye.listenForMaps();
    auto started = Clock::now();
    pid_t pid = launchPeer(d, peerCommand());
    bool mapped = false;
    while (pid > 0 && !mapped && Clock::now() - started < 20s) {
      std::this_thread::sleep_for(1ms);
      mapped = eye.heardAMap();
    }
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    end(pid);
    if (!mapped) {
      state.SkipWithError("the peer showed no window");
      return;
    }
    times.push_back(ms);
    state.SetIterationTime(ms / 1000);
  }
  state.counters["p50_ms"] = median(times);
}

void BM_PeerKeystrokeToPixels(benchmark::State& state) {
  auto& d = desktop();
  pid_t pid = launchPeer(d, peerCommand());
  Onlooker eye(d.xvfb->displayName());
  std::optional<xcb_window_t> window;
  KivoOnX11::waitFor([&] { return (window = eye.windowNamed(peerWindowName())).has_value(); }, 10000ms);
  std::this_thread::sleep_for(500ms);
  if (window) {
    keystrokesToPixels(state, eye, *window, 'p');
  } else {
    state.SkipWithError("the peer's window did not show");
  }
  end(pid);
}

// The same keys as BM_CardResizingKeystrokeToPixels ("s", then "c" and BackSpace) in the peer,
// whose window keeps its size: the peer's side of the key that changes Kivo's card.
void BM_PeerCardKeystrokeToPixels(benchmark::State& state) {
  auto& d = desktop();
  pid_t pid = launchPeer(d, peerCommand());
  Onlooker eye(d.xvfb->displayName());
  std::optional<xcb_window_t> window;
  KivoOnX11::waitFor([&] { return (window = eye.windowNamed(peerWindowName())).has_value(); }, 10000ms);
  std::this_thread::sleep_for(500ms);
  if (window) {
    keystrokesToPixels(state, eye, *window, 's', "c");
  } else {
    state.SkipWithError("the peer's window did not show");
  }
  end(pid);
}

// The BackSpace after "sc" in the peer, as BM_CardGrowingKeystrokeToPixels times it in Kivo.
void BM_PeerCardGrowingKeystrokeToPixels(benchmark::State& state) {
  auto& d = desktop();
  pid_t pid = launchPeer(d, peerCommand());
  Onlooker eye(d.xvfb->displayName());
  std::optional<xcb_window_t> window;
  KivoOnX11::waitFor([&] { return (window = eye.windowNamed(peerWindowName())).has_value(); }, 10000ms);
  std::this_thread::sleep_for(500ms);
  if (window) {
    keystrokesToPixels(state, eye, *window, 's', "c", true);
  } else {
    state.SkipWithError("the peer's window did not show");
  }
  end(pid);
}

void BM_PeerIdleShown(benchmark::State& state) {
  auto& d = desktop();
  Onlooker eye(d.xvfb->displayName());
  pid_t pid = launchPeer(d, peerCommand());
  if (KivoOnX11::waitFor([&] { return eye.windowNamed(peerWindowName()).has_value(); }, 10000ms)) {
    idleWhileShown(state, pid);
  } else {
    state.SkipWithError("the peer's window did not show");
  }
  end(pid);
}

void BM_PeerMemoryOpen(benchmark::State& state) {
  auto& d = desktop();
  for (auto _ : state) {
    pid_t pid = launchPeer(d, peerCommand());
    std::this_thread::sleep_for(3s);
    state.counters["VmRSS_MB"] = statusKilobytes(pid, "VmRSS") / 1024;
    state.counters["RssAnon_MB"] = statusKilobytes(pid, "RssAnon") / 1024;
    state.counters["threads"] = statusKilobytes(pid, "Threads");
    end(pid);
  }
}

// Until the panel is on screen for a person who presses Control+Space from the moment Kivo is
// started, again every 5 ms until Kivo takes it: start to the panel mapped on the screen. The
// typing stops at the first chord Kivo holds, as each further one would hide the panel again;
// the panel's drawing off every screen during the start is no showing. With a peer named, each
// run of Kivo is followed (or preceded, in turn) by a start of the peer over the same home and
// server, timed until its window maps, so that both medians and their ratio come from one run
// under one load.
std::optional<double> startToPanelHammered(KivoOnX11& d, ChordProbe& probe, Onlooker& eye) {
  fs::remove(d.home / "kivo.log");
  eye.listenForMaps();
  auto started = Clock::now();
  pid_t pid = launch(d);
  bool taken = false, mapped = false, shown = false;
  auto next = started;
  while (!shown && Clock::now() - started < 20s) {
    next += 5ms;
    std::this_thread::sleep_until(next);
    if (!taken) taken = probe.chordIsHeld();
    mapped |= eye.heardAMap();
    if (taken && mapped) {
      auto panel = eye.windowNamed("Kivo");
      shown = panel && eye.placeOnScreen(*panel).has_value();
    }
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  // The next start begins from a Kivo that finished its own, and ended.
  waitForLog(d.home / "kivo.log", "Katalog klart", 20s);
  end(pid);
  if (!shown) return std::nullopt;
  return ms;
}

std::optional<double> peerStartToWindow(KivoOnX11& d, Onlooker& eye) {
  eye.listenForMaps();
  auto started = Clock::now();
  pid_t pid = launchPeer(d, peerCommand());
  bool heard = false, mapped = false;
  auto next = started;
  while (pid > 0 && !mapped && Clock::now() - started < 20s) {
    next += 5ms;
    std::this_thread::sleep_until(next);
    heard |= eye.heardAMap();
    if (heard) mapped = eye.windowNamed(peerWindowName()).has_value();
  }
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
  end(pid);
  if (!mapped) return std::nullopt;
  return ms;
}

void BM_StartToPanelHammered(benchmark::State& state) {
  auto& d = desktop();
  d.storeSettings("");
  ChordProbe probe(d.xvfb->displayName());
  Onlooker eye(d.xvfb->displayName());
  if (!probe.ready() || !eye.ready()) {
    state.SkipWithError("no keyboard on the server");
    return;
  }
  std::vector<double> times, peerTimes;
  bool peerFirst = false;
  for (auto _ : state) {
    if (probe.chordIsHeld()) {
      state.SkipWithError("the chord is held before Kivo starts");
      return;
    }
    if (peerCommand() != nullptr && peerFirst) {
      if (auto ms = peerStartToWindow(d, eye)) peerTimes.push_back(*ms);
    }
    auto ms = startToPanelHammered(d, probe, eye);
    if (!ms) {
      state.SkipWithError("the panel did not show for the chord");
      return;
    }
    times.push_back(*ms);
    state.SetIterationTime(*ms / 1000);
    if (peerCommand() != nullptr && !peerFirst) {
      if (auto peerMs = peerStartToWindow(d, eye)) peerTimes.push_back(*peerMs);
    }
    peerFirst = !peerFirst;
  }
  state.counters["p50_ms"] = median(times);
  if (!peerTimes.empty()) {
    state.counters["peer_p50_ms"] = median(peerTimes);
    state.counters["ratio"] = median(times) / median(peerTimes);
  }
}

BENCHMARK(BM_StartToPanelHammered)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The peer's benchmarks exist only when a peer is named, so that a plain run lists Kivo's alone.
[[maybe_unused]] const bool peerRegistered = [] {
  if (peerCommand() == nullptr) return false;
  benchmark::RegisterBenchmark("BM_PeerStartToWindow", BM_PeerStartToWindow)
      ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
  benchmark::RegisterBenchmark("BM_PeerKeystrokeToPixels", BM_PeerKeystrokeToPixels)
      ->ArgName("look")->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);
  benchmark::RegisterBenchmark("BM_PeerCardKeystrokeToPixels", BM_PeerCardKeystrokeToPixels)
      ->ArgName("look")->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
  benchmark::RegisterBenchmark("BM_PeerCardGrowingKeystrokeToPixels", BM_PeerCardGrowingKeystrokeToPixels)
      ->ArgName("look")->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
  benchmark::RegisterBenchmark("BM_PeerIdleShown", BM_PeerIdleShown)->Unit(benchmark::kMillisecond)->Iterations(1);
  benchmark::RegisterBenchmark("BM_PeerMemoryOpen", BM_PeerMemoryOpen)->Unit(benchmark::kMillisecond)->Iterations(1);
  return true;
}();

}  // namespace
