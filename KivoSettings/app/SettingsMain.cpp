#include "KivoSettings/app/SettingsMain.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "KivoSettings/app/SettingsAppDelegate.h"
#include "KivoSettings/client/SettingsClient.h"
#include "KivoSettings/intro/SetupWindow.h"
#include "KivoSettings/pages/AppearancePage.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Process.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TerminationSignals.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/MessageBuses.h"
#include "platform/system/Pasteboard.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextClipboard.h"
#include "platform/ui/X11DisplayServer.h"
#include "shared/LogSubsystem.h"

namespace kivo {

namespace {

constexpr const char* settingsBundleIdentifier = "dk.brenvald.kivo.settings";

// Text editing's cut, copy and paste reach the system's general pasteboard.
class PasteboardTextClipboard final : public platform::TextClipboard {
 public:
  [[nodiscard]] std::expected<std::string, Refusal> readString(std::size_t largest,
                                                              std::chrono::milliseconds within) override {
    auto text = platform::Pasteboard::general().stringWithin(largest, within);
    if (text) return std::move(*text);
    switch (text.error()) {
      case platform::Pasteboard::ReadFailure::tooLarge:
        return std::unexpected(Refusal::tooLarge);
      case platform::Pasteboard::ReadFailure::late:
        return std::unexpected(Refusal::late);
      case platform::Pasteboard::ReadFailure::absent:
        break;
    }
    return std::unexpected(Refusal::noText);
  }
  void writeString(std::string_view text) override {
    platform::PasteboardItem item;
    item.flavours.push_back({std::string(platform::PasteboardType::plainText),
                             std::vector<std::uint8_t>(text.begin(), text.end())});
    (void)platform::Pasteboard::general().replaceContents(std::span(&item, 1));
  }
};

std::filesystem::path ownExecutable() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace

int settingsMain(int argc, char** argv) {
  if (argc >= 2) {
    std::string_view flag = argv[1];
    std::string text;
    if (flag == "--help" || flag == "-h") {
      text =
          "Usage: KivoSettings [--help | --version]\n"
          "\n"
          "Kivo's settings, its first-run setup and its intro. Kivo starts this program itself: press\n"
          "Control-comma in Kivo's panel, or choose Settings in its tray menu.\n"
          "\n"
          "  -h, --help     show this help and end\n"
          "      --version  show the version and end\n";
    } else if (flag == "--version") {
      text = "KivoSettings " + platform::Bundle::main().shortVersion().value_or("(version unknown)") + "\n";
    }
    if (!text.empty()) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
      return 0;
    }
  }
  // As in Kivo: without a bus named by the session, none is started for this program.
  platform::MessageBuses::neverStartOne();
  // Nor does the bus's end end it, whichever connection of the process the bus closes.
  platform::MessageBuses::neverEndWithTheBus();
  platform::Logger log(logSubsystem(), "app");
  platform::TerminationSignals signals;

  platform::X11DisplayServer::Options names;
  names.programName = "KivoSettings";
  names.shownName = "Kivo Settings";
  platform::StartedDisplay display = platform::startDisplay(names);
  if (display.connection) {
    // The X server goes when the session ends. The run then ends as a quit does, so that every
    // thread on the server stops before what it uses goes; what is said to Kivo on the way out
    // may go unheard, as Kivo may have gone with the same server.
    display.connection->setConnectionLostHandler([log, name = display.connection->displayName()](const std::string& reason) {
      log.error("Forbindelsen til skærmen " + name + " er tabt (" + reason + "); KivoSettings stopper");
      platform::mainQueue().stop();
    });
    platform::SystemPlatform::startReal(*display.connection);
  } else {
    platform::SystemPlatform::startSimulated();
  }
  auto& application = platform::Application::shared();
  application.setTextClipboard(std::make_shared<PasteboardTextClipboard>());

  std::vector<std::string> arguments(argv + 1, argv + argc);
  bool tour = std::find(arguments.begin(), arguments.end(), SettingsAppDelegate::tourArgument) != arguments.end();
  (void)application.setActivationPolicy(tour ? platform::Application::ActivationPolicy::accessory
                                             : platform::Application::ActivationPolicy::regular);

  // The settings program's own domain: it keeps only its copy of "appearance" there and never
  // writes Kivo's.
  platform::setStandardDefaults(platform::makeFileDefaults(
      platform::Bundle::main().identifier().value_or(std::string(settingsBundleIdentifier)), platform::Folders::configHome()));

  auto& loop = platform::mainQueue();
  SettingsAppDelegate::Options options;
  // The literal identifier, whatever this program's own bundle says.
  auto client = std::make_shared<SettingsClient>(SettingsBridge::portName(SettingsBridge::bundleIdentifier));
  options.client = client;
  options.probe = [client](SettingsBridge::Message message, std::function<void(std::optional<SettingsReply>)> done) {
    client->probe().ask(message, std::move(done));
  };
  // Kivo is started again as a process of its own, not waited for; its own start decides the rest.
  options.openLauncher = [](const std::filesystem::path& launcher) {
    std::string program = (launcher / "Contents" / "MacOS" / "Kivo").string();
    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
      ::setsid();
      if (::fork() == 0) {
        platform::Process::resetSignalsInChild();
        char* argv[] = {program.data(), nullptr};
        ::execv(program.c_str(), argv);
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return ::access(program.c_str(), X_OK) == 0;
  };
  options.arguments = arguments;
  options.launcherURL = SettingsAppDelegate::launcherURLFor(ownExecutable());
  options.terminate = [&loop] { loop.stop(); };
  // The setup window's chrome shows the launcher's grain as the settings window does.
  SetupWindow::topGrainFor = [](std::int64_t level) { return topGrainForLevel(PanelGrain(level)); };
  auto delegate = std::make_unique<SettingsAppDelegate>(std::move(options));

  signals.stopOnSignal(loop);
  delegate->applicationWillFinishLaunching();
  loop.post([&delegate] { delegate->applicationDidFinishLaunching(); });
  loop.run();

  if (!delegate->terminated()) delegate->applicationWillTerminate();
  delegate.reset();
  (void)platform::standardDefaults().synchronize();
  application.setDisplayServer(nullptr);
  platform::SystemPlatform::stop();
  display.server.reset();
  display.connection.reset();
  log.notice("KivoSettings er stoppet");
  return 0;
}

}  // namespace kivo
