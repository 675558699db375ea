#include "platform/foundation/TerminationSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

constexpr int caught[] = {SIGINT, SIGTERM, SIGHUP};

// One pipe for the life of the process: a handler running on another thread while the object
// goes could otherwise write into a descriptor number already reused for something else.
int pipeEnds[2] = {-1, -1};
std::atomic<int> writeEnd{-1};

void noteSignal(int) {
  int saved = errno;
  int descriptor = writeEnd.load(std::memory_order_relaxed);
  if (descriptor >= 0) {
    char byte = 1;
    // A full pipe already holds a wake-up; the byte is not needed then.
    (void)!::write(descriptor, &byte, 1);
  }
  errno = saved;
}

bool makePipe() {
  if (pipeEnds[0] >= 0) return true;
  if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
    pipeEnds[0] = pipeEnds[1] = -1;
    return false;
  }
  writeEnd.store(pipeEnds[1]);
  return true;
}

}  // namespace

TerminationSignals::TerminationSignals() {
  if (!makePipe()) return;
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Replaces an ignored disposition too: a parent may have ignored these.
  for (int number : caught) (void)::sigaction(number, &action, nullptr);
  // A parent may also have left them blocked, and this thread's mask is what the threads made
  // after it, and their children, start with.
  sigset_t signals;
  sigemptyset(&signals);
  for (int number : caught) sigaddset(&signals, number);
  (void)::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  installed_ = true;
}

TerminationSignals::~TerminationSignals() {
  if (source_ != 0) loop_->unwatch(source_);
  if (!installed_) return;
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (int number : caught) (void)::sigaction(number, &defaults, nullptr);
  // What a signal left in the pipe would stop the next loop that watches it at once.
  char bytes[64];
  while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
  }
}

void TerminationSignals::stopOnSignal(RunLoop& loop) {
  if (!installed_ || source_ != 0) return;
  loop_ = &loop;
  int descriptor = pipeEnds[0];
  source_ = loop.watch(descriptor, [descriptor, &loop](unsigned) {
    char bytes[64];
    while (::read(descriptor, bytes, sizeof bytes) > 0) {
    }
    loop.stop();
  });
}

}  // namespace platform
