#include "platform/foundation/TerminationSignals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

TerminationSignals::TerminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  // An ignored signal is dropped before it can be read, and a parent may have ignored these.
  for (int number : {SIGINT, SIGTERM, SIGHUP}) ::signal(number, SIG_DFL);
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  descriptor_ = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

TerminationSignals::~TerminationSignals() {
  if (source_ != 0) loop_->unwatch(source_);
  if (descriptor_ >= 0) ::close(descriptor_);
}

void TerminationSignals::stopOnSignal(RunLoop& loop) {
  if (descriptor_ < 0 || source_ != 0) return;
  loop_ = &loop;
  int descriptor = descriptor_;
  source_ = loop.watch(descriptor, [descriptor, &loop](unsigned) {
    signalfd_siginfo info{};
    while (::read(descriptor, &info, sizeof info) == sizeof info) {
    }
    loop.stop();
  });
}

}  // namespace platform
