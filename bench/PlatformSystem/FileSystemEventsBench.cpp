// The file-system event stream over a tree of 20,661 folders, 2,030 of them in .git and
// node_modules: what making a stream costs its owner's thread (the main queue), and how long
// the walk that sets the watches takes off it, with and without leaving the skipped folders out.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/system/FileSystemEvents.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kept = 18000;
constexpr int skipped = 2000;

const fs::path& tree() {
  static const fs::path root = [] {
    fs::path p = fs::temp_directory_path() / ("kivo-events-bench-" + std::to_string(::getpid()));
    fs::remove_all(p);
    // 30 projects of 600 folders each (three levels of 20, then leaves), and their skipped parts.
    for (int folder = 0; folder < kept; ++folder) {
      int project = folder / 600, rest = folder % 600;
      fs::create_directories(p / ("project" + std::to_string(project)) / ("d" + std::to_string(rest / 30)) /
                             ("e" + std::to_string(rest % 30)));
    }
    for (int folder = 0; folder < skipped; ++folder) {
      int project = folder % 30;
      const char* kind = folder % 2 ? ".git" : "node_modules";
      fs::create_directories(p / ("project" + std::to_string(project)) / kind / ("x" + std::to_string(folder)));
    }
    std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("kivo-events-bench-" + std::to_string(::getpid()))); });
    return p;
  }();
  return root;
}

platform::FileSystemEventStreamOptions options(bool skipping) {
  platform::FileSystemEventStreamOptions o;
  if (skipping) {
    o.watchesFolder = [](const std::string& folder) {
      auto name = fs::path(folder).filename().string();
      return name != ".git" && name != "node_modules";
    };
  }
  return o;
}

// The owner's share: only the root is watched on its thread.
void BM_MakeStreamOnTheOwnersThread(benchmark::State& state) {
  const fs::path& root = tree();
  platform::RunLoop loop;
  for (auto _ : state) {
    auto stream = platform::FileSystemEventStream::create({root.string()}, 3s, platform::FileSystemEventFlags::noDefer,
                                                          loop, [](auto) {}, options(true));
    benchmark::DoNotOptimize(stream.get());
    state.PauseTiming();
    stream.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MakeStreamOnTheOwnersThread)->Unit(benchmark::kMicrosecond);

// The walk, from creation until every folder is watched; it runs on the background pool.
void BM_WalkTheTree(benchmark::State& state) {
  const fs::path& root = tree();
  const bool skipping = state.range(0) != 0;
  platform::RunLoop loop;
  std::size_t watched = 0;
  for (auto _ : state) {
    auto stream = platform::FileSystemEventStream::create({root.string()}, 3s, platform::FileSystemEventFlags::noDefer,
                                                          loop, [](auto) {}, options(skipping));
    while (stream->isWalking()) std::this_thread::sleep_for(100us);
    watched = stream->watchedFolderCount();
    state.PauseTiming();
    stream.reset();
    state.ResumeTiming();
  }
  state.counters["watches"] = static_cast<double>(watched);
}
BENCHMARK(BM_WalkTheTree)->Arg(0)->Arg(1)->ArgName("skipping")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
