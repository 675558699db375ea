#include "Kivo/app/KivoMain.h"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Kivo/app/AppDelegate.h"
#include "Kivo/app/CurrencyFetch.h"
#include "Kivo/app/SingleInstance.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TerminationSignals.h"
#include "platform/graphics/Font.h"
#include "platform/system/MessageBuses.h"
#include "platform/system/Pasteboard.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextClipboard.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/X11SystemTray.h"
#include "platform/ui/X11DisplayServer.h"
#include "shared/GrainTexture.h"
#include "shared/LogSubsystem.h"

namespace kivo {

namespace {

constexpr std::string_view containerNamesFlag = "--kivo-container-names";
constexpr std::string_view currencyRatesFlag = "--kivo-currency-rates";

// The display name of each folder in the cloud container folder. Linux shows a folder under its
// own name, so an item's display name is its last path component, present or not.
void printContainerNames(const std::vector<std::string>& names) {
  auto root = platform::Folders::home() / "Library" / "Mobile Documents";
  nlohmann::json answer = nlohmann::json::object();
  for (const auto& name : names) answer[name] = (root / name).filename().string();
  std::string text = answer.dump();
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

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

void printUsage() {
  std::string text =
      "Usage: Kivo [--help | --version]\n"
      "\n"
      "Kivo is a keyboard launcher for the X11 desktop: press its shortcut (Ctrl+Space unless you\n"
      "chose another) and type to find apps, files, settings and more. Started without options it\n"
      "runs until you quit it from its tray menu, or press Control-C in the terminal it runs in; a\n"
      "start while Kivo runs shows the running Kivo's panel and ends. Kivo logs to standard error.\n"
      "\n"
      "  -h, --help     show this help and end\n"
      "      --version  show Kivo's version and end\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void printVersion() {
  std::string text = "Kivo " + platform::Bundle::main().shortVersion().value_or("(version unknown)") + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

bool sessionBusNamed() { return platform::MessageBuses::sessionAddress().has_value(); }

// Two process-wide owners keep the delegate and the display alive for the whole run.
std::unique_ptr<AppDelegate> theDelegate;

int runApplication() {
  // One allocator arena for every thread: the launcher's threads allocate little and seldom at
  // the same moment (a query over the file index makes the same time with one), while an arena
  // per thread kept each thread's freed pages apart for the life of the process (2.4 MB).
  ::mallopt(M_ARENA_MAX, 1);
  // Without a bus named by the session, none is started for us (the libraries would launch one
  // that outlives Kivo); what needs one goes without.
  platform::MessageBuses::neverStartOne();
  // Nor does the bus's end end it, whichever connection of the process the bus closes.
  platform::MessageBuses::neverEndWithTheBus();
  platform::Logger log(logSubsystem(), "app");
  platform::TerminationSignals signals;
  // A second start reaches the running Kivo, which shows its panel, and ends here.
  // A start from another display is a second session of this user, who could not see the panel
  // of the running one: it is told where Kivo runs, and fails.
  SingleInstance::Options claiming;
  if (const char* shownOn = std::getenv("DISPLAY")) claiming.display = shownOn;
  auto instance = SingleInstance::claim(SingleInstance::Places::ofThisUser(), [] {
    if (theDelegate) (void)theDelegate->applicationShouldHandleReopen();
  }, claiming);
  if (!instance) {
    SingleInstance::sayRefused(instance.error());
    return instance.error().kind == SingleInstance::Refusal::reopened ? 0 : 1;
  }
  // The font files are read, and the grain's noise made, while the display, the system areas
  // and the launcher are set up; the panel's first text and background need them.
  platform::Font::prepare();
  GrainTexture::prepareNoise();

  platform::StartedDisplay display = platform::startDisplay("Kivo");
  if (display.connection) {
    // The X server goes when the session ends. The run then ends as a quit does, so that every
    // thread on the server stops before what it uses goes, and what Kivo keeps is written.
    display.connection->setConnectionLostHandler([log, name = display.connection->displayName()](const std::string& reason) {
      log.error("Forbindelsen til skærmen " + name + " er tabt (" + reason + "); Kivo stopper");
      platform::mainQueue().stop();
    });
    platform::SystemPlatform::startReal(*display.connection);
  } else {
    platform::SystemPlatform::startSimulated();
  }
  auto& application = platform::Application::shared();
  application.setTextClipboard(std::make_shared<PasteboardTextClipboard>());
  (void)application.setActivationPolicy(platform::Application::ActivationPolicy::accessory);
  log.notice(display.connection ? "Kivo kører på skærmen " + display.connection->displayName()
                                : std::string("Kivo kører uden skærm"));
  // Started from a terminal, Kivo holds it until it ends: the person there is told how it ends.
  if (::isatty(STDERR_FILENO) == 1) {
    SingleInstance::tell((display.connection ? "Kivo runs on display " + display.connection->displayName()
                                             : std::string("Kivo runs without a display")) +
                         ". It stays in the foreground until you press Control-C here or choose Quit Kivo in "
                         "its tray menu.");
  }

  theDelegate = std::make_unique<AppDelegate>();
  auto& loop = platform::mainQueue();
  signals.stopOnSignal(loop);
  loop.post([] { theDelegate->applicationDidFinishLaunching(); });
  if (display.connection) {
    // Status items go to the desktop's tray: its StatusNotifier host over the session bus, else
    // the X system tray. Without a bus named by the session, none is started for us (the bus
    // library would launch one of its own). The tray is asked for after the launch and a chord
    // typed meanwhile, as the services start: no tray is on the panel, and the items made
    // before it are handed over to it when it comes.
    loop.post([&loop, connection = display.connection.get()] {
      loop.post([connection] {
        platform::X11SystemTray::installOnDesktop(*connection, sessionBusNamed());
      });
    });
  }
  loop.run();

  theDelegate->applicationWillTerminate();
  theDelegate.reset();
  // Windows leave the X display before the connection closes; the system areas restore what
  // they changed (grabs, gamma) as they stop.
  // The tray's bus sources belong to the loop: they go while it is still here.
  platform::StatusBar::system().setHost(nullptr);
  application.setDisplayServer(nullptr);
  platform::SystemPlatform::stop();
  display.server.reset();
  display.connection.reset();
  log.notice("Kivo er stoppet");
  SingleInstance::tell("Kivo stopped.");
  return 0;
}

}  // namespace

int kivoMain(int argc, char** argv) {
  if (argc >= 2) {
    std::string_view flag = argv[1];
    if (flag == "--help" || flag == "-h") {
      printUsage();
      return 0;
    }
    if (flag == "--version") {
      printVersion();
      return 0;
    }
    if (flag == containerNamesFlag) {
      printContainerNames(std::vector<std::string>(argv + 2, argv + argc));
      std::exit(0);
    }
    if (flag == currencyRatesFlag) std::exit(CurrencyFetch::printRates() ? 0 : 1);
  }
  if (std::getenv("KIVO_CHILD_PROCESS") != nullptr) std::exit(childWithoutJobStatus);
  if (std::getenv("MallocLargeCache") == nullptr && std::getenv("XCTestConfigurationFilePath") == nullptr) {
    // The variable tunes an allocator that reads it only as a process starts, and this
    // platform's allocator does not read it at all: it is set for the children, which are
    // started with it, and the program does not start itself a second time for it.
    ::setenv("MallocLargeCache", "0", 1);
  }
  return runApplication();
}

}  // namespace kivo
