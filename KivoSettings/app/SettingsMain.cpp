#include "KivoSettings/app/SettingsMain.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>


#include "platform/foundation/RunLoop.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/Application.h"
#include "platform/ui/X11DisplayServer.h"

namespace kivo {

namespace {

// Control-C and a polite termination end the run loop, so that the end of the run restores what
// the program changed (paused hot keys above all).
int watchTerminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) ::signal(number, SIG_DFL);
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return -1;
  return signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
}

}  // namespace

int settingsMain(int /*argc*/, char** /*argv*/) {
  int signals = watchTerminationSignals();

  platform::StartedDisplay display = platform::startDisplay("KivoSettings");
  if (display.connection) {
    platform::SystemPlatform::startReal(*display.connection);
  } else {
    platform::SystemPlatform::startSimulated();
  }
  auto& application = platform::Application::shared();
  (void)application.setActivationPolicy(platform::Application::ActivationPolicy::regular);

  auto& loop = platform::mainQueue();
  platform::RunLoop::SourceId signalSource = 0;
  if (signals >= 0) {
    signalSource = loop.watch(signals, [signals, &loop](unsigned) {
      signalfd_siginfo info{};
      while (::read(signals, &info, sizeof info) == sizeof info) {
      }
      loop.stop();
    });
  }
  // Nothing to show yet without Kivo's answer: the program ends as it does when Kivo is silent.
  loop.post([&loop] { loop.stop(); });
  loop.run();

  if (signalSource != 0) loop.unwatch(signalSource);
  if (signals >= 0) ::close(signals);
  application.setDisplayServer(nullptr);
  platform::SystemPlatform::stop();
  display.server.reset();
  display.connection.reset();
  return 0;
}

}  // namespace kivo
