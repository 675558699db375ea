// Every test program runs over a home of its own, made before its first test and removed after
// its last: HOME, the XDG folders, a runtime folder closed to other users and GSettings' memory
// backend, with the session's bus and display taken away. So whatever a test starts without a
// fixture of its own (a window manager, a bus, an accessibility launcher, a helper program) reads
// and writes there and in a settings store of its own, never in the machine's home, runtime
// folder, dconf database or session, whatever the machine's default GSettings backend is. A test
// that wants a home of its own sets these variables itself, as before.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

class OwnHome final {
 public:
  OwnHome() {
    namespace fs = std::filesystem;
    std::error_code error;
    // A test program that a test starts again (a death test's child, a case rerun in a user
    // namespace, the program playing a helper under a fixture's home) keeps the environment it
    // was given: it may end without running its destructors, and the run that made the home
    // removes it.
    if (std::getenv("KIVO_TEST_HOME") != nullptr) return;
    fs::path temporary = fs::temp_directory_path(error);
    if (error) temporary = "/tmp";
    std::string pattern = (temporary / "kivo-test-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    owner_ = ::getpid();
    const fs::path home = root_ / "home";
    const fs::path runtime = root_ / "runtime";
    for (const fs::path& folder : {home / ".config", home / ".local/share", home / ".local/state", home / ".cache", runtime}) {
      fs::create_directories(folder, error);
    }
    fs::permissions(runtime, fs::perms::owner_all, error);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("KIVO_TEST_HOME", root_.c_str(), 1);
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "KIVO_RUNTIME_DIR"}) {
      ::unsetenv(name);
    }
  }

  ~OwnHome() {
    // A forked child that ends through exit() leaves the folder to the test program.
    if (root_.empty() || ::getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  OwnHome(const OwnHome&) = delete;
  OwnHome& operator=(const OwnHome&) = delete;

 private:
  std::filesystem::path root_;
  pid_t owner_ = -1;
};

// Made before main and before the test files' own objects, which may read the home.
__attribute__((init_priority(101))) OwnHome ownHome;

// A run whose every case passed but some did not run says which, and why, in a line CTest looks
// for (SKIP_REGULAR_EXPRESSION in cmake/KivoTargets.cmake), so that its summary counts the
// program as not run rather than passed. A run with a failure stays a failure.
class CasesNotRun final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramEnd(const ::testing::UnitTest& run) override {
    if (!run.Passed() || run.skipped_test_count() == 0) return;
    std::printf("Cases that did not run: %d\n", run.skipped_test_count());
    for (int s = 0; s < run.total_test_suite_count(); ++s) {
      const ::testing::TestSuite* suite = run.GetTestSuite(s);
      for (int t = 0; t < suite->total_test_count(); ++t) {
        const ::testing::TestInfo* info = suite->GetTestInfo(t);
        if (!info->should_run() || !info->result()->Skipped()) continue;
        std::string reason;
        for (int p = 0; p < info->result()->total_part_count(); ++p) {
          const auto& part = info->result()->GetTestPartResult(p);
          if (part.skipped()) reason = part.message();
        }
        // Its first line: a reason that carries another run's output says it after that line.
        reason = reason.substr(0, reason.find('\n'));
        std::printf("  %s.%s: %s\n", suite->name(), info->name(), reason.c_str());
      }
    }
    std::fflush(stdout);
  }
};

const bool listening = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new CasesNotRun);
  return true;
}();

}  // namespace
