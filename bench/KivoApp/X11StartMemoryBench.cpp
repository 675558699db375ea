// What Kivo holds of the machine's memory at rest, as a person leaves it: the built program
// started on an X server, window manager and session bus of the benchmark's own, over a fixture
// home with 1,000 desktop entries, its panel shown once with the hot key and hidden again, and the
// process left until its memory settles (target: 25 MB resident). The peer launcher
// (KIVO_BENCH_PEER, "rofi -show drun" when rofi is installed) is measured in the same run over the
// same home and server while its window is open, run by run in turn with Kivo, so that both sides
// and their ratio come from one machine at one load. KIVO_BENCH_BUNDLE names another built
// Kivo.app to measure (an earlier build, side by side). KIVO_BENCH_SMAPS names a folder into which
// each side's resident memory by mapping is written ("kivo-smaps.txt", "peer-smaps.txt").
//
// Memory after real use: the panel shown and hidden again and again (100 shows by default,
// KIVO_BENCH_SHOWS for more, the typing case with a few letters typed each show), and settings
// changed through the bridge as the settings program changes them (KIVO_BENCH_SETTINGS_CHANGES,
// 100 by default). Both give the resident size along the way and the processor time per show or
// change at the start and at the end, so that a cache that keeps growing shows as memory and as
// cost.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Kivo/tests/support/KivoOnX11.h"
#include "core/settings/SettingsBridge.h"
#include "core/settings/SettingsRequest.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kivo::testing::KivoOnX11;
namespace SettingsBridge = kivo::SettingsBridge;
using kivo::SettingsRequest;

// A process's resident memory in kB: the whole, its anonymous and file-backed parts, and its
// proportional share (pages shared with other processes counted by the share).
struct Resident {
  double rss = 0, anonymous = 0, file = 0, pss = 0;

  static Resident of(pid_t pid) {
    Resident resident;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      auto value = [&] { return std::atof(line.c_str() + line.find(':') + 1); };
      if (line.starts_with("VmRSS:")) resident.rss = value();
      if (line.starts_with("RssAnon:")) resident.anonymous = value();
      if (line.starts_with("RssFile:")) resident.file = value();
    }
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
      if (line.starts_with("Pss:")) resident.pss = std::atof(line.c_str() + 4);
    }
    return resident;
  }
};

// The resident kB by mapping (a library, the executable, [heap]; anonymous mappings together),
// largest first, with each one's proportional share and its anonymous (written) part.
void writeSmaps(pid_t pid, const fs::path& to) {
  struct Share {
    double rss = 0, pss = 0, anonymous = 0;
  };
  std::map<std::string, Share> shares;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string mapping = "[anonymous]";
  for (std::string line; std::getline(smaps, line);) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first.empty()) continue;
    if (first.back() != ':') {
      // "address perms offset dev inode [path]": a new mapping.
      std::string perms, offset, device, inode, path;
      words >> perms >> offset >> device >> inode;
      std::getline(words >> std::ws, path);
      mapping = path.empty() ? "[anonymous]" : fs::path(path).filename().string();
      if (path.starts_with("[")) mapping = path;
      continue;
    }
    double kilobytes = 0;
    words >> kilobytes;
    if (first == "Rss:") shares[mapping].rss += kilobytes;
    if (first == "Pss:") shares[mapping].pss += kilobytes;
    if (first == "Anonymous:") shares[mapping].anonymous += kilobytes;
  }
  std::vector<std::pair<std::string, Share>> sorted(shares.begin(), shares.end());
  std::ranges::sort(sorted, [](const auto& a, const auto& b) { return a.second.rss > b.second.rss; });
  std::ofstream out(to);
  Share total;
  for (const auto& [name, share] : sorted) {
    total.rss += share.rss;
    total.pss += share.pss;
    total.anonymous += share.anonymous;
  }
  out << "rss_kB pss_kB anon_kB mapping\n";
  for (const auto& [name, share] : sorted) {
    if (share.rss == 0) continue;
    out << share.rss << ' ' << share.pss << ' ' << share.anonymous << ' ' << name << '\n';
  }
  out << total.rss << ' ' << total.pss << ' ' << total.anonymous << " total\n";
}

void keepSmaps(pid_t pid, const std::string& name) {
  if (const char* folder = std::getenv("KIVO_BENCH_SMAPS")) {
    fs::create_directories(folder);
    writeSmaps(pid, fs::path(folder) / name);
  }
}

// Waits until the resident size stays within 64 kB for three seconds in a row (a late free, a
// thread ending, the return of freed pages a moment after the panel hid), at most `limit`.
Resident settled(pid_t pid, std::chrono::seconds limit) {
  Resident last = Resident::of(pid);
  auto until = Clock::now() + limit;
  for (int still = 0; still < 3 && Clock::now() < until;) {
    std::this_thread::sleep_for(1s);
    Resident now = Resident::of(pid);
    still = std::abs(now.rss - last.rss) <= 64 ? still + 1 : 0;
    last = now;
  }
  return last;
}

void end(pid_t pid) {
  // A launch that failed leaves no pid, and a kill of -1 would reach every process.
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

bool readable(const fs::path& log, const std::string& text, std::chrono::seconds timeout) {
  return KivoOnX11::waitFor([&] { return KivoOnX11::read(log).find(text) != std::string::npos; }, timeout);
}

KivoOnX11& desktop() {
  static KivoOnX11* shared = [] {
    auto* made = new KivoOnX11();
    if (auto failed = made->prepare("kivo-memory-bench"); !failed.empty()) {
      std::fprintf(stderr, "no desktop: %s\n", failed.c_str());
      std::exit(1);
    }
    fs::path folder = made->home / ".local/share/applications";
    for (int i = 0; i < 1000; ++i) {
      std::ofstream(folder / ("org.example.App" + std::to_string(i) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=Program " << i << " Writer\nExec=true\n";
    }
    made->storeSettings("");
    std::atexit([] { delete shared; });
    return made;
  }();
  return *shared;
}

// Kivo after its panel was shown once and hidden; -1 kB when a step failed. KIVO_BENCH_BUNDLE
// serves here as in the benchmarks of real use below.
Resident kivoAtRest(KivoOnX11& d) {
  const char* bundle = std::getenv("KIVO_BENCH_BUNDLE");
  fs::path executable = bundle != nullptr ? fs::path(bundle) / "Contents/MacOS/Kivo" : fs::path(KIVO_BUNDLE_PATH "/Contents/MacOS/Kivo");
  fs::remove(d.home / "kivo.log");
  pid_t pid = KivoOnX11::launch(d.home, d.xvfb->displayName(), d.session.address(), executable);
  Resident resident{-1, -1, -1, -1};
  if (readable(d.home / "kivo.log", "Katalog klart", 20s) && d.showPanel()) {
    // Shown as a person sees it: drawn, then let go.
    std::this_thread::sleep_for(500ms);
    d.key("Escape");
    if (KivoOnX11::waitFor([&] { return !d.panelShown(); }, 5000ms)) {
      resident = settled(pid, 20s);
      keepSmaps(pid, "kivo-smaps.txt");
    }
  }
  end(pid);
  return resident;
}

const std::string& peerCommand() {
  static const std::string command = [] {
    if (const char* named = std::getenv("KIVO_BENCH_PEER")) return std::string(named);
    return fs::exists("/usr/bin/rofi") ? std::string("rofi -show drun") : std::string();
  }();
  return command;
}

// The peer with its window open over the same home and environment as Kivo's.
Resident peerOpen(KivoOnX11& d) {
  std::istringstream words(peerCommand());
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
  Resident resident{-1, -1, -1, -1};
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return resident;
  auto shown = [&] {
    // rofi names its application list's window "rofi - drun".
    const char* name = std::getenv("KIVO_BENCH_PEER_WINDOW");
    auto found = d.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", name != nullptr ? name : "^rofi - drun$"});
    return found && !found->standardOutput.empty();
  };
  if (KivoOnX11::waitFor(shown, 10000ms)) {
    resident = settled(pid, 20s);
    keepSmaps(pid, "peer-smaps.txt");
  }
  end(pid);
  return resident;
}

// The processor time a process has used, all threads, in milliseconds.
double cpuMilliseconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> values{std::istream_iterator<std::string>(fields), {}};
  if (values.size() <= 12) return 0;
  return (std::stod(values[11]) + std::stod(values[12])) * 1000 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

int knob(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ResidentAfterOneShow(benchmark::State& state) {
  auto& d = desktop();
  bool withPeer = !peerCommand().empty();
  std::vector<double> rss, anonymous, file, pss, peerRss, peerAnonymous, peerPss;
  for (auto _ : state) {
    Resident kivo = kivoAtRest(d);
    if (kivo.rss < 0) {
      state.SkipWithError("Kivo's panel did not show and hide");
      return;
    }
    rss.push_back(kivo.rss);
    anonymous.push_back(kivo.anonymous);
    file.push_back(kivo.file);
    pss.push_back(kivo.pss);
    if (withPeer) {
      Resident peer = peerOpen(d);
      if (peer.rss < 0) {
        state.SkipWithError("the peer's window did not show");
        return;
      }
      peerRss.push_back(peer.rss);
      peerAnonymous.push_back(peer.anonymous);
      peerPss.push_back(peer.pss);
    }
  }
  state.counters["VmRSS_MB"] = median(rss) / 1024;
  state.counters["RssAnon_MB"] = median(anonymous) / 1024;
  state.counters["RssFile_MB"] = median(file) / 1024;
  state.counters["Pss_MB"] = median(pss) / 1024;
  if (withPeer) {
    state.counters["peer_VmRSS_MB"] = median(peerRss) / 1024;
    state.counters["peer_RssAnon_MB"] = median(peerAnonymous) / 1024;
    state.counters["peer_Pss_MB"] = median(peerPss) / 1024;
    state.counters["VmRSS_ratio"] = median(rss) / median(peerRss);
  }
}
BENCHMARK(BM_ResidentAfterOneShow)->Unit(benchmark::kMillisecond)->Iterations(3);

// Kivo started as the person starts it, on the shared desktop, its catalog ready; -1 when not.
pid_t startKivo(KivoOnX11& d) {
  fs::remove(d.home / "kivo.log");
  const char* bundle = std::getenv("KIVO_BENCH_BUNDLE");
  fs::path executable = bundle != nullptr ? fs::path(bundle) / "Contents/MacOS/Kivo" : fs::path(KIVO_BUNDLE_PATH "/Contents/MacOS/Kivo");
  pid_t pid = KivoOnX11::launch(d.home, d.xvfb->displayName(), d.session.address(), executable);
  if (!readable(d.home / "kivo.log", "Katalog klart", 20s)) {
    end(pid);
    return -1;
  }
  return pid;
}

// One show as a person makes it: the shortcut, (letters typed and taken away again), Escape,
// and the panel gone.
bool showOnce(KivoOnX11& d, bool typing, int round) {
  if (!d.showPanel()) return false;
  if (typing) {
    static constexpr const char* words[] = {"wri", "pro", "1", "gram 4", "ter"};
    if (!d.type(words[round % 5])) return false;
    std::this_thread::sleep_for(100ms);
  }
  return d.key("Escape") && KivoOnX11::waitFor([&] { return !d.panelShown(); }, 5000ms);
}

// Shows and hides, `state.range(0)` typing a few letters each time. The resident size after the
// first show, after the 100th and after the last (each settled), and the processor time per show over
// the first and the last twentieth of them.
void BM_ResidentOverShows(benchmark::State& state) {
  auto& d = desktop();
  bool typing = state.range(0) != 0;
  const int shows = std::max(knob("KIVO_BENCH_SHOWS", 100), 20);
  const int stretch = std::max(shows / 20, 5);
  for (auto _ : state) {
    pid_t pid = startKivo(d);
    if (pid < 0) {
      state.SkipWithError("Kivo did not start");
      return;
    }
    double afterFirst = 0, afterHundred = 0, firstCost = 0, lastCost = 0, startedAt = 0;
    for (int i = 0; i < shows; ++i) {
      if (i == 1) startedAt = cpuMilliseconds(pid);
      if (i == 1 + stretch) firstCost = (cpuMilliseconds(pid) - startedAt) / stretch;
      if (i == shows - stretch) startedAt = cpuMilliseconds(pid);
      if (!showOnce(d, typing, i)) {
        end(pid);
        state.SkipWithError("the panel did not show and hide");
        return;
      }
      if (i == 0) afterFirst = settled(pid, 20s).rss;
      if (i == 99) afterHundred = settled(pid, 20s).rss;
      // Along a long run, every 500 shows.
      if (i % 500 == 499 && i + 1 < shows) {
        state.counters["VmRSS_" + std::to_string(i + 1) + "_MB"] = settled(pid, 20s).rss / 1024;
      }
    }
    lastCost = (cpuMilliseconds(pid) - startedAt) / stretch;
    double last = settled(pid, 20s).rss;
    end(pid);
    state.counters["shows"] = shows;
    state.counters["VmRSS_1_MB"] = afterFirst / 1024;
    if (afterHundred > 0) state.counters["VmRSS_100_MB"] = afterHundred / 1024;
    state.counters["VmRSS_last_MB"] = last / 1024;
    state.counters["cpu_ms_per_show_first"] = firstCost;
    state.counters["cpu_ms_per_show_last"] = lastCost;
    if (!peerCommand().empty()) {
      Resident peer = peerOpen(d);
      if (peer.rss > 0) {
        state.counters["peer_VmRSS_MB"] = peer.rss / 1024;
        state.counters["VmRSS_100_over_peer"] = (afterHundred > 0 ? afterHundred : last) / peer.rss;
      }
    }
  }
}
BENCHMARK(BM_ResidentOverShows)->ArgName("typing")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Settings changed over the bridge, as the settings program sends them: the appearance turned
// dark and light again, the panel shown after every tenth of them. The resident size after the
// first change and after the last (settled), and the processor time per change (a showing
// included) at the start and at the end.
void BM_ResidentOverSettingsChanges(benchmark::State& state) {
  auto& d = desktop();
  const int changes = std::max(knob("KIVO_BENCH_SETTINGS_CHANGES", 100), 20);
  const int stretch = std::max(changes / 10, 5);
  for (auto _ : state) {
    pid_t pid = startKivo(d);
    if (pid < 0) {
      state.SkipWithError("Kivo did not start");
      return;
    }
    // Kivo opens its bridge only while the settings program runs.
    auto bridge = [&] { return d.ask(SettingsBridge::Message::state).has_value(); };
    bool open = d.showPanel() && d.key("ctrl+comma") && KivoOnX11::waitFor(bridge, 30s);
    if (!open) {
      end(pid);
      KivoOnX11::endGroup(pid);
      state.SkipWithError("the settings program did not open its bridge");
      return;
    }
    double afterFirst = 0, firstCost = 0, lastCost = 0, startedAt = 0;
    for (int i = 0; i < changes; ++i) {
      if (i == 1) startedAt = cpuMilliseconds(pid);
      if (i == 1 + stretch) firstCost = (cpuMilliseconds(pid) - startedAt) / stretch;
      if (i == changes - stretch) startedAt = cpuMilliseconds(pid);
      SettingsRequest request;
      request.appearance = i % 2 == 0 ? "dark" : "light";
      if (!d.ask(SettingsBridge::Message::setAppearance, request)) {
        end(pid);
        KivoOnX11::endGroup(pid);
        state.SkipWithError("the bridge did not answer a change");
        return;
      }
      // The panel is looked at now and then, in the appearance last set.
      if (i % stretch == stretch - 1 && !showOnce(d, false, i)) {
        end(pid);
        KivoOnX11::endGroup(pid);
        state.SkipWithError("the panel did not show and hide between changes");
        return;
      }
      if (i == 0) afterFirst = settled(pid, 20s).rss;
    }
    lastCost = (cpuMilliseconds(pid) - startedAt) / stretch;
    double last = settled(pid, 20s).rss;
    end(pid);
    KivoOnX11::endGroup(pid);
    state.counters["changes"] = changes;
    state.counters["VmRSS_1_MB"] = afterFirst / 1024;
    state.counters["VmRSS_last_MB"] = last / 1024;
    state.counters["cpu_ms_per_change_first"] = firstCost;
    state.counters["cpu_ms_per_change_last"] = lastCost;
  }
}
BENCHMARK(BM_ResidentOverSettingsChanges)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
