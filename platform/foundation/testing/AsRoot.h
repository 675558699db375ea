#pragma once

// For a case that needs root: to act as a second user, or to make a mount namespace of its own.
// As root the case runs where it is. An ordinary user's case is run again, by itself, in a user
// namespace in which this user is root and a block of its subordinate ids (/etc/subuid, mapped
// by unshare through newuidmap) are the other users, so that the refusals it checks are checked
// on any machine whose kernel allows it. Its outcome there is the case's: passed, failed with
// what it printed, or skipped with its reason. Where no such namespace can be made, the case is
// skipped saying so, and the test program names it among the cases that did not run.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace platform::testing {

namespace asRoot {

struct Outcome {
  std::string output;
  bool exitedCleanly = false;
};

inline Outcome run(const std::string& filter) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The case alone, whatever shard or report the outer run was asked for.
    if (std::strncmp(*entry, "GTEST_", 6) == 0) continue;
    environment.emplace_back(*entry);
  }
  // The program by its path: /proc/self/exe would be read by unshare's own process.
  char self[4096];
  ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return {};
  self[length] = '\0';
  std::vector<std::string> arguments{"unshare", "--map-root-user", "--map-auto", "--", self, "--gtest_filter=" + filter};
  std::vector<char*> argv, envp;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  int output[2];
  if (::pipe(output) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(output[1], STDOUT_FILENO);
    ::dup2(output[1], STDERR_FILENO);
    ::close(output[0]);
    ::close(output[1]);
    ::execvpe("unshare", argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(output[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  ::close(output[0]);
  int status = 0;
  bool reaped = ::waitpid(child, &status, 0) == child;
  return {text, reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

}  // namespace asRoot

// True when the case should go on here (this user is root). Otherwise the case has been run in a
// user namespace, or skipped, and the caller returns.
inline bool runsAsRoot() {
  if (::geteuid() == 0) return true;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  const asRoot::Outcome outcome = asRoot::run(name);
  const std::string& output = outcome.output;
  if (output.find("[ RUN      ] " + name) != std::string::npos) {
    if (output.find("[       OK ] " + name) != std::string::npos && outcome.exitedCleanly) return false;
    if (output.find("[  SKIPPED ] " + name) != std::string::npos) {
      [&] { GTEST_SKIP() << "skipped as root in a user namespace:\n" << output; }();
      return false;
    }
    // Failed, or ended badly after it ran (a crash, a sanitizer's report).
    ADD_FAILURE() << "as root in a user namespace:\n" << output;
    return false;
  }
  [&] {
    GTEST_SKIP() << "needs root, or a user namespace in which this user is root and other users exist "
                    "(unshare --map-root-user --map-auto, with newuidmap and an /etc/subuid block), "
                    "which this machine does not give:\n"
                 << output;
  }();
  return false;
}

}  // namespace platform::testing
