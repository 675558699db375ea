#pragma once

// A process in which an installed shared library cannot be opened, as on a machine where it is
// missing: the process moves into a mount namespace of its own and lays an empty file over the
// library there, so nothing outside it is touched. For a death test's statement (the
// "threadsafe" style, which starts the test binary afresh, so that no earlier test has opened
// the library already).

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::testing {

// Whether this machine lets a process make a private mount namespace (root with CAP_SYS_ADMIN).
// Tried in a child, so that the caller's own mounts stay as they are.
inline bool canHideLibraries() {
  pid_t child = ::fork();
  if (child == 0) {
    bool ok = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Makes `soname` unopenable for the rest of this process. False when it could not be done (and
// then nothing was changed outside this process either: the namespace is made private first).
inline bool hideLibrary(std::string_view soname) {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  // Without this a shared root would carry the mount below to every other process.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  for (const char* folder : {"/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib64", "/usr/lib"}) {
    std::error_code error;
    auto file = std::filesystem::canonical(std::filesystem::path(folder) / std::string(soname), error);
    if (error) continue;
    return ::mount("/dev/null", file.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  return false;
}

}  // namespace platform::testing
