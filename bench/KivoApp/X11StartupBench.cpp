// The built program started as a person starts it, on an X server, window manager and session
// bus of the benchmark's own, over a fixture home with 1,000 desktop entries: from the start to
// the log line that says its catalog is ready (the hot key is grabbed before it; target under
// 150 ms at the median), the resident memory after the panel was shown once (target under
// 35 MB), and the resident memory once its file index of a large tree is built (target: the
// index's mapped bytes and 40 MB). KIVO_BENCH_TREE_FILES sets the tree's size (300,000 files).
#include <benchmark/benchmark.h>
#include <signal.h>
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
    pid_t pid = KivoOnX11::launch(d.home, d.xvfb->displayName(), d.session.address());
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

void BM_MemoryAfterOneShow(benchmark::State& state) {
  auto& d = desktop();
  d.storeSettings("");
  for (auto _ : state) {
    fs::remove(d.home / "kivo.log");
    pid_t pid = KivoOnX11::launch(d.home, d.xvfb->displayName(), d.session.address());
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
    pid_t pid = KivoOnX11::launch(d.home, d.xvfb->displayName(), d.session.address());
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
