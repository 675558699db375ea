// Reading the desktop's applications: one scan of 1,000 entries (a tenth of them one folder down,
// as vendors nest theirs) in the user's folder under a deep home, as Kivo's start does it. The
// scan's cost is its reads; naming an entry must not add a system call per path component.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/system/DesktopEntries.h"

namespace {

namespace fs = std::filesystem;

const fs::path& dataHome() {
  static const fs::path root = [] {
    fs::path p = fs::temp_directory_path() / ("kivo-entries-bench-" + std::to_string(::getpid())) /
                 "home/person/with/a/deep/home/.local/share";
    fs::path applications = p / "applications";
    fs::create_directories(applications / "vendor");
    for (int i = 0; i < 1000; ++i) {
      fs::path folder = i % 10 == 0 ? applications / "vendor" : applications;
      std::ofstream(folder / ("org.example.App" + std::to_string(i) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=Program " << i << "\nName[da]=Program " << i
          << " på dansk\nExec=true %U\nIcon=org.example.App" << i << "\nCategories=Utility;\n";
    }
    fs::create_directories(p / "none");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(fs::temp_directory_path() / ("kivo-entries-bench-" + std::to_string(::getpid())), ignored);
    });
    return p;
  }();
  return root;
}

void BM_ScanThousandEntries(benchmark::State& state) {
  std::map<std::string, std::string> variables{{"XDG_DATA_HOME", dataHome().string()},
                                               {"XDG_DATA_DIRS", (dataHome() / "none").string()},
                                               {"PATH", "/usr/bin:/bin"}};
  platform::DesktopEntries::Environment environment = [&](std::string_view name) -> std::optional<std::string> {
    auto found = variables.find(std::string(name));
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  std::size_t found = 0;
  for (auto _ : state) {
    auto entries = platform::DesktopEntries::scan(environment);
    found = entries.size();
    benchmark::DoNotOptimize(entries);
  }
  state.counters["entries"] = static_cast<double>(found);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * found));
}
BENCHMARK(BM_ScanThousandEntries)->Unit(benchmark::kMillisecond);

}  // namespace
