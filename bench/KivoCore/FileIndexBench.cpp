// The file index: query latency per keystroke over a million generated paths, the build rate of
// the builder and of scans of real trees (with their peak memory), and what one query allocates.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <unordered_set>

#include "core/files/FileIndex.h"
#include "core/files/FileIndexBuilder.h"
#include "core/files/FileIndexScanner.h"

namespace {

std::atomic<std::uint64_t> allocations{0};

}  // namespace

// The counting operator new hands out malloc'd memory, which the matching delete frees; GCC
// cannot see that they pair up once both are inlined.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace fs = std::filesystem;
using kivo::FileIndex;

fs::path scratch() {
  static const fs::path folder = [] {
    fs::path p = fs::temp_directory_path() / ("kivo-bench-" + std::to_string(::getpid()));
    fs::create_directories(p);
    // The generated tree and index files are large; nothing of them outlives the run.
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(fs::temp_directory_path() / ("kivo-bench-" + std::to_string(::getpid())), ignored);
    });
    return p;
  }();
  return folder;
}

// Paths shaped like a home folder's: a few levels of project folders, words, numbers, endings.
std::vector<std::string> generatedPaths(std::size_t count) {
  static const char* words[] = {"report", "Readme", "photo", "invoice", "notes", "draft", "budget", "plan", "src",
                                "main", "index", "test", "Design", "meeting", "summary", "config", "data", "Kivo",
                                "résumé", "backup", "client", "build", "final", "Projects", "archive", "letter"};
  static const char* endings[] = {".pdf", ".txt", ".md", "", ".jpg", ".cpp", ".h", ".json", ".png", ".docx"};
  std::mt19937 random(42);
  std::vector<std::string> paths;
  paths.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string path = "/home/user";
    for (int depth = 0, n = 1 + static_cast<int>(random() % 4); depth < n; ++depth) {
      path += "/";
      path += words[random() % 26];
      if (random() % 3 == 0) path += std::to_string(random() % 20);
    }
    path += "/";
    path += words[random() % 26];
    path += random() % 2 ? "-" : "_";
    path += words[random() % 26];
    path += std::to_string(random() % 1000);
    path += endings[random() % 10];
    paths.push_back(std::move(path));
  }
  return paths;
}

std::shared_ptr<const FileIndex> millionIndex() {
  static std::shared_ptr<const FileIndex> index = [] {
    fs::path file = scratch() / "million.kvfi";
    auto paths = generatedPaths(1000000);
    if (!kivo::FileIndexBuilder::build(paths, file)) std::abort();
    auto opened = FileIndex::open(file);
    opened->adviseWillNeed();
    return opened;
  }();
  return index;
}

// CPU time of the whole process, every thread's: a query spread over threads must not spend much
// more of it than one core would.
double processCPUMilliseconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

const FileIndex::Bonus bonus = [](std::string_view p) { return static_cast<std::int64_t>(p.size() % 9); };

// One keystroke: the whole query as typed so far, limit 50, as the panel asks.
void BM_QueryKeystroke(benchmark::State& state, const char* typed) {
  auto index = millionIndex();
  std::uint64_t allocated = 0, queries = 0;
  double cpuBefore = processCPUMilliseconds();
  for (auto _ : state) {
    std::uint64_t before = allocations.load();
    auto hits = index->search(typed, std::nullopt, 50, bonus, FileIndex::HabitEntries::none());
    allocated += allocations.load() - before;
    ++queries;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["entries"] = static_cast<double>(index->count());
  state.counters["allocations/query"] = static_cast<double>(allocated) / static_cast<double>(queries);
  state.counters["process CPU ms/query"] = (processCPUMilliseconds() - cpuBefore) / static_cast<double>(queries);
}

// The candidate scan on one core alone: what a query costs where no other core helps.
void BM_ScanOneCore(benchmark::State& state, const char* typed) {
  auto index = millionIndex();
  std::vector<std::string> tokens;
  for (const char* c = typed; *c; ++c) tokens.emplace_back(1, *c);
  auto query = FileIndex::queryBytes(tokens);
  for (auto _ : state) {
    auto found = index->candidates(query, {}, false);
    benchmark::DoNotOptimize(found);
  }
}
// The whole query, as the panel asks it, with the process held to one processor: its threads
// then share that one, as on a machine whose other cores are busy.
void BM_QueryOneCore(benchmark::State& state, const char* typed) {
  auto index = millionIndex();
  cpu_set_t before, one;
  CPU_ZERO(&before);
  ::sched_getaffinity(0, sizeof before, &before);
  CPU_ZERO(&one);
  CPU_SET(::sched_getcpu(), &one);
  auto holdEveryThread = [](const cpu_set_t& set) {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
      ::sched_setaffinity(static_cast<pid_t>(std::stol(task.path().filename().string())), sizeof set, &set);
    }
  };
  holdEveryThread(one);
  for (auto _ : state) {
    auto hits = index->search(typed, std::nullopt, 50, bonus, FileIndex::HabitEntries::none());
    benchmark::DoNotOptimize(hits);
  }
  holdEveryThread(before);
}

BENCHMARK_CAPTURE(BM_QueryOneCore, rep, "rep")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_QueryOneCore, kvo, "kvo")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_QueryOneCore, main, "main")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_QueryOneCore, readme, "readme")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ScanOneCore, main, "main")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ScanOneCore, readme, "readme")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ScanOneCore, r, "r")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ScanOneCore, rep, "rep")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_ScanOneCore, kvo, "kvo")->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_QueryKeystroke, r, "r")->Unit(benchmark::kMillisecond)->Repetitions(15)->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
BENCHMARK_CAPTURE(BM_QueryKeystroke, rep, "rep")->Unit(benchmark::kMillisecond)->Repetitions(15)->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
BENCHMARK_CAPTURE(BM_QueryKeystroke, repo, "repo")->Unit(benchmark::kMillisecond)->Repetitions(15)->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
BENCHMARK_CAPTURE(BM_QueryKeystroke, kvo, "kvo")->Unit(benchmark::kMillisecond)->Repetitions(15)->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
BENCHMARK_CAPTURE(BM_QueryKeystroke, xyz_none, "xqz")->Unit(benchmark::kMillisecond)->Repetitions(15)->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });

// The same keystroke over smaller indexes, where waking every thread of the pool costs more than
// the scan gains from it.
void BM_QueryKeystrokeSmall(benchmark::State& state, const char* typed) {
  static std::map<std::int64_t, std::shared_ptr<const FileIndex>> indexes;
  const std::int64_t entries = state.range(0);
  auto& index = indexes[entries];
  if (!index) {
    fs::path file = scratch() / ("small" + std::to_string(entries) + ".kvfi");
    if (!kivo::FileIndexBuilder::build(generatedPaths(static_cast<std::size_t>(entries)), file)) std::abort();
    index = FileIndex::open(file);
  }
  double cpuBefore = processCPUMilliseconds();
  std::uint64_t queries = 0;
  for (auto _ : state) {
    auto hits = index->search(typed, std::nullopt, 50, bonus, FileIndex::HabitEntries::none());
    benchmark::DoNotOptimize(hits);
    ++queries;
  }
  state.counters["process CPU ms/query"] = (processCPUMilliseconds() - cpuBefore) / static_cast<double>(queries);
}
BENCHMARK_CAPTURE(BM_QueryKeystrokeSmall, rep, "rep")->Arg(20000)->Arg(60000)->Arg(200000)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Opening the million-path index and paging it in, which also marks once the names whose word
// starts follow from their bytes (done in the background after each opening).
void BM_OpenAndPageIn(benchmark::State& state) {
  millionIndex();
  for (auto _ : state) {
    auto index = FileIndex::open(scratch() / "million.kvfi");
    index->adviseWillNeed();
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_OpenAndPageIn)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_EndingAlone(benchmark::State& state) {
  auto index = millionIndex();
  auto ending = kivo::FileEnding::parse(".pdf");
  for (auto _ : state) {
    auto hits = index->search("", ending, 50, bonus, FileIndex::HabitEntries::none());
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_EndingAlone)->Unit(benchmark::kMillisecond);

// A cold start of the file search: the path list in hand, build the index file, open it and
// answer the first query, over a million paths.
void BM_ColdStartMillion(benchmark::State& state) {
  static const std::vector<std::string> paths = generatedPaths(1000000);
  fs::path file = scratch() / "cold.kvfi";
  for (auto _ : state) {
    auto count = kivo::FileIndexBuilder::build(paths, file);
    auto index = FileIndex::open(file);
    auto hits = index->search("rep", std::nullopt, 50, bonus, FileIndex::HabitEntries::none());
    benchmark::DoNotOptimize(count);
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_ColdStartMillion)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The builder alone over 200,000 generated paths.
void BM_BuildGenerated(benchmark::State& state) {
  auto paths = generatedPaths(static_cast<std::size_t>(state.range(0)));
  fs::path file = scratch() / "built.kvfi";
  for (auto _ : state) {
    auto count = kivo::FileIndexBuilder::build(paths, file);
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BuildGenerated)->Arg(200000)->Unit(benchmark::kMillisecond);

// Scanning a real tree of files and folders and writing its index.
void BM_ScanAndBuildRealTree(benchmark::State& state) {
  fs::path tree = scratch() / "tree";
  static bool made = false;
  if (!made) {
    auto paths = generatedPaths(40000);
    for (const std::string& p : paths) {
      fs::path target = tree / fs::path(p).relative_path();
      fs::create_directories(target.parent_path());
      std::ofstream(target).put('x');
    }
    made = true;
  }
  kivo::FileIndexRule rule(tree.string(), -1, kivo::FileTypeCollection::everything, kivo::FileIndexRule::standardSkips());
  platform::SystemFileManager files;
  fs::path file = scratch() / "tree.kvfi";
  std::size_t entries = 0;
  for (auto _ : state) {
    auto paths = kivo::FileIndexScanner::scan({rule}, files, "/nonexistent-home");
    entries = paths.size();
    auto count = kivo::FileIndexBuilder::buildFromScan(paths, file);
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entries));
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ScanAndBuildRealTree)->Unit(benchmark::kMillisecond);

// One scan and build in a process of its own, so that its peak resident memory is the scan's and
// the builder's alone: the child measures its wall time and reads its high-water mark, and sends
// both back through a pipe.
struct ChildMeasure {
  double seconds = 0;
  double scanSeconds = 0;
  double peakMB = 0;
  double startMB = 0;  // resident at the start, inherited from this process
  std::size_t entries = 0;
};

double residentMB() {
  std::ifstream statm("/proc/self/statm");
  double pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

ChildMeasure scanAndBuildInChild(const std::string& tree, const fs::path& file) {
  int pipe[2];
  if (::pipe(pipe) != 0) std::abort();
  pid_t child = ::fork();
  if (child < 0) std::abort();
  if (child == 0) {
    ::close(pipe[0]);
    ChildMeasure m;
    m.startMB = residentMB();
    kivo::FileIndexRule rule(tree, -1, kivo::FileTypeCollection::everything, kivo::FileIndexRule::standardSkips());
    platform::SystemFileManager files;
    auto start = std::chrono::steady_clock::now();
    auto paths = kivo::FileIndexScanner::scan({rule}, files, "/nonexistent-home");
    m.scanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto count = kivo::FileIndexBuilder::buildFromScan(paths, file);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!count) ::_exit(1);
    m.entries = paths.size();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    m.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (::write(pipe[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) ::_exit(1);
    ::_exit(0);
  }
  ::close(pipe[1]);
  ChildMeasure m;
  ssize_t got = ::read(pipe[0], &m, sizeof m);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (got != static_cast<ssize_t>(sizeof m) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return m;
}

void reportChildMeasures(benchmark::State& state, const std::string& tree, const fs::path& file) {
  ChildMeasure last;
  for (auto _ : state) {
    last = scanAndBuildInChild(tree, file);
    state.SetIterationTime(last.seconds);
  }
  state.counters["entries"] = static_cast<double>(last.entries);
  state.counters["scan ms"] = last.scanSeconds * 1e3;
  state.counters["peak RSS MB"] = last.peakMB;
  state.counters["start RSS MB"] = last.startMB;
}

// A system tree as it is on this machine (KIVO_BENCH_TREE, else /usr): scan and build, each run
// in a process of its own for its peak resident memory.
void BM_ScanAndBuildSystemTree(benchmark::State& state) {
  const char* named = std::getenv("KIVO_BENCH_TREE");
  reportChildMeasures(state, named ? named : "/usr", scratch() / "system.kvfi");
}
BENCHMARK(BM_ScanAndBuildSystemTree)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);

// A generated tree of a million files (empty, so it costs inodes and folder blocks, not data),
// made once by a child process so this one stays small, and removed with the scratch folder.
// Making it takes minutes: KIVO_BENCH_MILLION_TREE names a folder where it is made once and kept,
// so that runs compared back to back walk the same tree.
fs::path millionFileTree() {
  static const fs::path tree = [] {
    const char* kept = std::getenv("KIVO_BENCH_MILLION_TREE");
    fs::path root = kept ? fs::path(kept) : scratch() / "million-tree";
    fs::path made = root.string() + ".made";  // beside the tree, so it is no entry of it
    if (kept && fs::exists(made)) return root;
    pid_t child = ::fork();
    if (child < 0) std::abort();
    if (child == 0) {
      std::unordered_set<std::string> folders;
      for (const std::string& p : generatedPaths(1000000)) {
        fs::path target = root / fs::path(p).relative_path();
        std::string folder = target.parent_path().string();
        if (folders.insert(folder).second) fs::create_directories(folder);
        int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) ::_exit(1);
        ::close(fd);
      }
      if (kept) std::ofstream(made).put('x');
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    return root;
  }();
  return tree;
}

void BM_ScanAndBuildMillionTree(benchmark::State& state) {
  reportChildMeasures(state, millionFileTree().string(), scratch() / "million-tree.kvfi");
}
BENCHMARK(BM_ScanAndBuildMillionTree)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(5);

}  // namespace
