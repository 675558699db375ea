// The built program left alone on an X server, window manager and session bus of the
// benchmark's own, over a fixture home with 1,000 desktop entries: its share of a core and its
// wake-ups a second with the panel hidden (target at most 0.05 % and 1 a second) and with the
// panel shown (target: no more than the peer's open window), each on a machine as it is and
// with 500 more sleeping processes of the same user, started by the benchmark and ended after
// it, so that a cost growing with the machine's processes shows. KIVO_BENCH_PEER names another
// launcher's command line ("rofi -show drun"), whose open window is measured in the same run,
// right after Kivo's, with the same sleepers; KIVO_BENCH_BUNDLE names another built Kivo.app to
// measure (an earlier build); KIVO_BENCH_IDLE_SECONDS sets each measurement's length (20 s) and
// KIVO_BENCH_ROUNDS how many times the whole set runs, Kivo and the peer taking turns.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kivo::testing::KivoOnX11;

KivoOnX11& desktop() {
  static KivoOnX11* shared = [] {
    auto* made = new KivoOnX11();
    if (auto failed = made->prepare("kivo-idle-bench"); !failed.empty()) {
      std::fprintf(stderr, "no desktop: %s\n", failed.c_str());
      std::exit(1);
    }
    fs::path applications = made->home / ".local/share/applications";
    for (int i = 0; i < 1000; ++i) {
      std::ofstream(applications / ("org.example.App" + std::to_string(i) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=Program " << i << " Writer\nExec=true\n";
    }
    std::atexit([] { delete shared; });
    return made;
  }();
  return *shared;
}

std::chrono::seconds idleSeconds() {
  const char* given = std::getenv("KIVO_BENCH_IDLE_SECONDS");
  return std::chrono::seconds(given != nullptr ? std::max(1, std::atoi(given)) : 20);
}

void end(pid_t pid) {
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

// Processes of this user that only sleep, as a busy desktop has hundreds of.
class Sleepers {
 public:
  explicit Sleepers(int count) {
    for (int i = 0; i < count; ++i) {
      pid_t pid = ::fork();
      if (pid == 0) {
        ::execl("/bin/sleep", "sleep", "1000", nullptr);
        ::_exit(127);
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~Sleepers() {
    for (pid_t pid : pids_) ::kill(pid, SIGKILL);
    for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
  }
  Sleepers(const Sleepers&) = delete;
  Sleepers& operator=(const Sleepers&) = delete;

 private:
  std::vector<pid_t> pids_;
};

// What a process's threads have used of the processor (seconds; a thread that ended since is
// lost, as Kivo's idle threads do not end) and how often each of them was switched out
// (voluntary and involuntary), by thread.
struct ProcessUsage {
  std::map<std::string, double> cpu;
  std::map<std::string, double> switches;
  static ProcessUsage of(pid_t pid) {
    ProcessUsage usage;
    // Each thread's time on a processor in nanoseconds (the first field of its schedstat): the
    // clock ticks of /proc/<pid>/stat are too coarse for a program that is nearly always asleep.
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
      std::ifstream schedstat(task.path() / "schedstat");
      double nanoseconds = 0;
      if (schedstat >> nanoseconds) usage.cpu[task.path().filename().string()] = nanoseconds / 1e9;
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
  // Since `before`, thread by thread: a thread started since counts whole, one that ended since
  // is lost.
  static double since(const std::map<std::string, double>& now, const std::map<std::string, double>& before) {
    double sum = 0;
    for (const auto& [task, count] : now) {
      auto earlier = before.find(task);
      sum += count - (earlier != before.end() ? earlier->second : 0);
    }
    return sum;
  }
};

// Left alone: two seconds to settle, then the measured stretch.
void leftAlone(benchmark::State& state, pid_t pid) {
  for (auto _ : state) {
    std::this_thread::sleep_for(2s);
    ProcessUsage before = ProcessUsage::of(pid);
    auto started = Clock::now();
    std::this_thread::sleep_for(idleSeconds());
    ProcessUsage after = ProcessUsage::of(pid);
    double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    state.counters["cpu_percent"] = 100 * ProcessUsage::since(after.cpu, before.cpu) / seconds;
    state.counters["wakeups_per_s"] = ProcessUsage::since(after.switches, before.switches) / seconds;
  }
  std::ifstream loadavg("/proc/loadavg");
  double load = 0;
  loadavg >> load;
  state.counters["load"] = load;
}

pid_t launchKivo(KivoOnX11& d) {
  const char* bundle = std::getenv("KIVO_BENCH_BUNDLE");
  fs::path executable = bundle != nullptr ? fs::path(bundle) / "Contents/MacOS/Kivo" : fs::path(KIVO_BUNDLE_PATH "/Contents/MacOS/Kivo");
  fs::remove(d.home / "kivo.log");
  return KivoOnX11::launch(d.home, d.xvfb->displayName(), d.session.address(), executable);
}

bool ready(KivoOnX11& d) {
  return KivoOnX11::waitFor([&] { return KivoOnX11::read(d.home / "kivo.log").find("Katalog klart") != std::string::npos; }, 30s);
}

void BM_IdleHiddenPanel(benchmark::State& state) {
  auto& d = desktop();
  d.storeSettings("");
  Sleepers sleepers(static_cast<int>(state.range(0)));
  pid_t pid = launchKivo(d);
  if (ready(d)) {
    leftAlone(state, pid);
  } else {
    state.SkipWithError("Kivo did not get ready");
  }
  end(pid);
}

void BM_IdleShownPanel(benchmark::State& state) {
  auto& d = desktop();
  d.storeSettings("");
  Sleepers sleepers(static_cast<int>(state.range(0)));
  pid_t pid = launchKivo(d);
  if (ready(d) && d.showPanel()) {
    leftAlone(state, pid);
  } else {
    state.SkipWithError("the panel did not show");
  }
  end(pid);
}

const char* peerCommand() { return std::getenv("KIVO_BENCH_PEER"); }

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

bool peerWindowShown(KivoOnX11& d) {
  auto found = d.xvfb->run("xdotool", {"search", "--onlyvisible", "--name", "rofi"});
  return found && !found->standardOutput.empty();
}

void BM_PeerIdleShown(benchmark::State& state) {
  auto& d = desktop();
  Sleepers sleepers(static_cast<int>(state.range(0)));
  pid_t pid = launchPeer(d, peerCommand());
  if (pid > 0 && KivoOnX11::waitFor([&] { return peerWindowShown(d); }, 20s)) {
    leftAlone(state, pid);
  } else {
    state.SkipWithError("the peer's window did not show");
  }
  end(pid);
}

[[maybe_unused]] const bool registered = [] {
  const char* given = std::getenv("KIVO_BENCH_ROUNDS");
  const int rounds = given != nullptr ? std::max(1, std::atoi(given)) : 1;
  for (int round = 0; round < rounds; ++round) {
    for (int sleepers : {0, 500}) {
      benchmark::RegisterBenchmark("BM_IdleHiddenPanel", BM_IdleHiddenPanel)
          ->ArgName("sleepers")->Arg(sleepers)->Unit(benchmark::kMillisecond)->Iterations(1);
      benchmark::RegisterBenchmark("BM_IdleShownPanel", BM_IdleShownPanel)
          ->ArgName("sleepers")->Arg(sleepers)->Unit(benchmark::kMillisecond)->Iterations(1);
      if (peerCommand() != nullptr) {
        benchmark::RegisterBenchmark("BM_PeerIdleShown", BM_PeerIdleShown)
            ->ArgName("sleepers")->Arg(sleepers)->Unit(benchmark::kMillisecond)->Iterations(1);
      }
    }
  }
  return true;
}();

}  // namespace
