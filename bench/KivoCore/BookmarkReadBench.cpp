// Reading a heavy user's Chromium bookmark store: a generated file of 1.2 million bookmarks
// (some 200 MB), read as the bookmark cache reads it (streamed, the rows' 500 addresses kept,
// no more than 64 MB read), against reading the whole file into a tree first. Each run reports
// the growth of the process's peak resident memory while it ran and what was kept.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/sources/BookmarkReaders.h"
#include "platform/foundation/FileManager.h"

namespace {

namespace fs = std::filesystem;

fs::path storePath() {
  static const fs::path path = [] {
    fs::path folder = fs::temp_directory_path() / ("kivo-bookmark-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(fs::temp_directory_path() / ("kivo-bookmark-bench-" + std::to_string(::getpid())), ignored);
    });
    fs::path file = folder / "Bookmarks";
    std::ofstream out(file, std::ios::binary);
    // Folders of a thousand bookmarks each, with the keys and sizes Chromium writes.
    out << R"({"checksum": "0123456789abcdef0123456789abcdef", "roots": {"bookmark_bar": {"children": [)";
    constexpr int folders = 1200, perFolder = 1000;
    for (int f = 0; f < folders; ++f) {
      if (f > 0) out << ",";
      out << R"({"children": [)";
      for (int b = 0; b < perFolder; ++b) {
        int n = f * perFolder + b;
        if (b > 0) out << ",";
        out << R"({"date_added": "13300000000000000", "guid": "00000000-0000-4000-8000-)"
            << std::to_string(100000000000 + n) << R"(", "id": ")" << n << R"(", "name": "A page about topic number )" << n
            << R"(", "type": "url", "url": "https://www.example.org/articles/)" << n << R"(/index.html"})";
      }
      out << R"(], "date_added": "13300000000000000", "date_modified": "0", "guid": "f", "id": "f)" << f
          << R"(", "name": "Folder )" << f << R"(", "type": "folder"})";
    }
    out << R"(], "date_added": "0", "id": "1", "name": "Bookmarks bar", "type": "folder"},)"
        << R"( "other": {"children": [], "id": "2", "name": "Other", "type": "folder"},)"
        << R"( "synced": {"children": [], "id": "3", "name": "Mobile", "type": "folder"}}, "version": 1})";
    return file;
  }();
  return path;
}

std::optional<long long> procStatus(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.starts_with(prefix)) return std::stoll(line.substr(prefix.size())) * 1024;
  }
  return std::nullopt;
}

// Sets the peak back to the present resident size, so that the next peak is this run's.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

void report(benchmark::State& state, long long before) {
  auto peak = procStatus("VmHWM");
  if (peak) state.counters["peakGrowthMB"] = static_cast<double>(*peak - before) / (1 << 20);
  state.counters["fileMB"] = static_cast<double>(fs::file_size(storePath())) / (1 << 20);
}

void BM_StreamedAsTheCacheReadsIt(benchmark::State& state) {
  auto path = storePath().string();
  long long before = 0;
  for (auto _ : state) {
    resetPeak();
    before = procStatus("VmRSS").value_or(0);
    kivo::Bookmarks::ReadLimit limit{.limit = 500, .bytes = 64ull << 20};
    auto read = kivo::Bookmarks::readChromiumFile(platform::defaultFileManager(), path, limit);
    benchmark::DoNotOptimize(read);
    state.counters["kept"] = read ? static_cast<double>(read->size()) : 0;
    state.counters["counted"] = static_cast<double>(limit.seen);
    state.counters["cutShort"] = limit.cutShort ? 1 : 0;
  }
  report(state, before);
}
BENCHMARK(BM_StreamedAsTheCacheReadsIt)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StreamedWhole(benchmark::State& state) {
  auto path = storePath().string();
  long long before = 0;
  for (auto _ : state) {
    resetPeak();
    before = procStatus("VmRSS").value_or(0);
    kivo::Bookmarks::ReadLimit limit{.limit = 500};
    auto read = kivo::Bookmarks::readChromiumFile(platform::defaultFileManager(), path, limit);
    benchmark::DoNotOptimize(read);
    state.counters["kept"] = read ? static_cast<double>(read->size()) : 0;
    state.counters["counted"] = static_cast<double>(limit.seen);
  }
  report(state, before);
}
BENCHMARK(BM_StreamedWhole)->Unit(benchmark::kMillisecond)->Iterations(2);

// The earlier reading's first two steps: the whole file in memory, then the whole tree.
void BM_WholeFileAsATree(benchmark::State& state) {
  auto path = storePath();
  long long before = 0;
  for (auto _ : state) {
    resetPeak();
    before = procStatus("VmRSS").value_or(0);
    auto bytes = platform::defaultFileManager().contents(path);
    auto tree = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    benchmark::DoNotOptimize(tree);
  }
  report(state, before);
}
BENCHMARK(BM_WholeFileAsATree)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
