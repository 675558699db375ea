/*
 * Forks and runs a program with its own DISPLAY and silenced standard streams, then ends it with
 * SIGTERM and reaps it on destruction, so that no zombie is left.
 */
#include "BackgroundTool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::testing {

BackgroundTool::BackgroundTool(const std::string& displayName, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setenv("DISPLAY", displayName.c_str(), 1);
    int quiet = ::open("/dev/null", O_RDWR);
    ::dup2(quiet, STDIN_FILENO);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
}

BackgroundTool::~BackgroundTool() {
  // After a failed fork the pid is -1, and kill would then signal every process it may reach.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace platform::testing
