/*
 * Makes sure one Kivo runs on a set of folders, and lets a later start reach it. claim() opens the
 * port first, because the port's socket path is what it then writes into the lock files of the
 * data and config folders. If the port's name or either lock is held by another Kivo, claim()
 * sends that one a reopen request and returns a refusal, which sayRefused() puts into words.
 * Otherwise the returned object owns the port and the lock descriptors, and the claim lasts as
 * long as the object does.
 */
#include "Kivo/app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gio/gio.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>

#include "Kivo/services/FocusNotifier.h"
#include "core/settings/SettingsBridge.h"
#include "platform/foundation/Folders.h"
#include "platform/ipc/LocalSocket.h"
#include "platform/ipc/MessagePortClient.h"
#include "platform/system/MessageBuses.h"
#include "shared/LogSubsystem.h"

namespace kivo {

namespace {

using namespace std::chrono_literals;

// Reads from offset 0 with pread, so takeLock() can call it again on the same descriptor and see
// the file from its start each time. A read error ends the text at what was read so far.
std::string readFrom(int descriptor) {
  std::string text;
  char buffer[512];
  off_t offset = 0;
  for (;;) {
    ssize_t count = ::pread(descriptor, buffer, sizeof buffer, offset);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(count));
    offset += count;
  }
}

// Takes one lock file. Answers its descriptor, or, when another Kivo holds it, where that one
// listens (empty when it did not say within the wait); -1 and no holder when the file cannot be
// had at all.
struct LockAttempt {
  int descriptor = -1;
  bool held = false;
  std::string holderSocket;
};

LockAttempt takeLock(const std::filesystem::path& file, std::chrono::milliseconds wait) {
  LockAttempt attempt;
  if (!platform::Folders::createPrivateFolder(file.parent_path())) return attempt;
  // Close-on-exec matters for the lock: a program started by Kivo would otherwise inherit the
  // descriptor and keep the lock after Kivo ends. A symbolic link in the file's place makes the
  // open fail.
  int lock = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock < 0) return attempt;
  // Does not block. The lock belongs to this open file, so a second open of the same file
  // conflicts even within one process.
  if (::flock(lock, LOCK_EX | LOCK_NB) == 0) {
    attempt.descriptor = lock;
    return attempt;
  }
  // Any other error means the file cannot be locked at all, which must not be reported as another
  // Kivo holding it.
  if (errno != EWOULDBLOCK) {
    ::close(lock);
    return attempt;
  }
  // Its holder writes where it listens right after it takes the lock.
  attempt.held = true;
  // The lock is advisory, so the file can be read while another process holds it. This first read
  // happens even with a wait of zero.
  attempt.holderSocket = readFrom(lock);
  auto end = std::chrono::steady_clock::now() + wait;
  while (attempt.holderSocket.empty() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(20ms);
    attempt.holderSocket = readFrom(lock);
  }
  ::close(lock);
  return attempt;
}

// Reduces a display name to host and display number: "unix:0.1" becomes ":0" and "host:1.0"
// becomes "host:1". The last colon divides the two, and the dot is looked for only after it, so a
// dotted host name stays whole. A name without a colon is returned unchanged.
std::string withoutScreen(std::string_view display) {
  auto colon = display.rfind(':');
  if (colon == std::string_view::npos) return std::string(display);
  std::string_view host = display.substr(0, colon);
  std::string_view number = display.substr(colon + 1);
  if (host == "unix" || host == "localhost") host = {};
  if (auto dot = number.find('.'); dot != std::string_view::npos) number = number.substr(0, dot);
  return std::string(host) + ":" + std::string(number);
}

}  // namespace

bool SingleInstance::sameDisplay(std::string_view a, std::string_view b) { return withoutScreen(a) == withoutScreen(b); }

SingleInstance::Places SingleInstance::Places::ofThisUser() {
  Places places;
  if (auto runtime = platform::Folders::runtime(std::string(platform::LocalSocket::runtimeBundle))) {
    std::error_code error;
    // A relative path would mean another folder to a process with another working directory. If it
    // cannot be made absolute, the path is used as it came.
    places.runtime = std::filesystem::absolute(*runtime, error);
    if (error) places.runtime = *runtime;
  }
  std::error_code error;
  places.data = std::filesystem::absolute(
      platform::Folders::applicationSupport() / std::string(SettingsBridge::bundleIdentifier), error);
  if (error) places.data = platform::Folders::applicationSupport() / std::string(SettingsBridge::bundleIdentifier);
  places.config = std::filesystem::absolute(platform::Folders::configHome(), error);
  if (error) places.config = platform::Folders::configHome();
  return places;
}

std::expected<std::unique_ptr<SingleInstance>, SingleInstance::Refusal> SingleInstance::claim(
    const Places& places, std::function<void()> onReopen, Options options) {
  platform::Logger log(logSubsystem(), "app");
  platform::RunLoop& loop = options.loop != nullptr ? *options.loop : platform::mainQueue();
  // The request names the display this start shows on; the answer names the running Kivo's.
  auto askToReopen = [&](const std::filesystem::path& socket) -> Refusal {
    platform::MessagePortClient client(socket.filename().string(), socket.parent_path());
    platform::MessagePortClient::Body asked;
    if (!options.display.empty()) asked = std::vector<std::uint8_t>(options.display.begin(), options.display.end());
    // The loop is served while waiting, so that a port on it (ours, or in tests the other's)
    // goes on answering.
    auto answer = client.send(reopenMessage, asked, 1000ms, options.answerTimeout, loop);
    if (!answer) {
      log.error("Kivo kører allerede, men svarer ikke: " + socket.string());
      return {Refusal::notAnswering, {}};
    }
    // An answer without a body comes from a Kivo that has no display, and counts as an empty name.
    std::string shownOn = *answer ? std::string(answer->value().begin(), answer->value().end()) : std::string();
    // The handler in the running Kivo applies the same comparison, so both sides agree on whether
    // the panel shows. With ":0.0" here, an answer of ":0" means reopened, while ":1" or an empty
    // answer means another session. A start without a display skips the test.
    if (!options.display.empty() && !sameDisplay(options.display, shownOn)) return {Refusal::otherSession, shownOn};
    log.notice("Kivo kører allerede; den kørende Kivo viser panelet");
    return {Refusal::reopened, {}};
  };

  // The constructor is private, so std::make_unique cannot call it. From here on, every early
  // return destroys the instance and with it the port and locks taken so far.
  std::unique_ptr<SingleInstance> instance(new SingleInstance());
  std::filesystem::path socket;
  if (!places.runtime.empty()) {
    platform::MessagePortHost::Options portOptions;
    portOptions.folder = places.runtime;
    portOptions.loop = &loop;
    // Answered at once; the panel shows on the loop's next pass. A start from another display
    // is told where this Kivo is, and nothing shows here.
    auto handler = [&loop, onReopen = std::move(onReopen), display = options.display](
                       std::int32_t message, platform::MessagePortHost::Body body) -> platform::MessagePortHost::Body {
      if (message != reopenMessage) return {};
      std::string asked = body ? std::string(body->begin(), body->end()) : std::string();
      // A request that names no display shows the panel here whatever display this Kivo is on.
      if ((asked.empty() || sameDisplay(asked, display)) && onReopen) loop.post(onReopen);
      if (display.empty()) return {};
      return std::vector<std::uint8_t>(display.begin(), display.end());
    };
    auto port = platform::MessagePortHost::open(std::string(portName), std::move(handler), portOptions);
    if (port) {
      instance->port_ = std::move(*port);
      socket = instance->port_->socketPath();
    } else if (port.error() == platform::MessagePortHost::Failure::nameTaken) {
      return std::unexpected(askToReopen(places.runtime / portName));
    } else {
      // The start goes on without a port, guarded by the locks alone. The socket path stays empty,
      // so a later start that meets those locks finds no address and is refused as not answering.
      log.error("Kivo kan ikke nås ved en ny start: porten kunne ikke åbnes i " + places.runtime.string());
    }
  } else {
    log.error("Kivo kan ikke nås ved en ny start: der er ingen privat mappe til porten");
  }

  // The stores' and the defaults' own locks, for a Kivo of the same data or the same defaults
  // whose other folders differ from ours.
  struct Key {
    std::filesystem::path file;
    const char* what;
  };
  std::vector<Key> keys{{places.data / lockName, "data"}};
  if (!places.config.empty()) keys.push_back({places.config / configLockName, "indstillinger"});
  for (const Key& key : keys) {
    LockAttempt attempt = takeLock(key.file, options.lockWait);
    if (attempt.held) {
      // Gives up the port and any earlier lock before the wait for an answer, so that no other
      // start reaches this run, which is about to end.
      instance.reset();
      if (attempt.holderSocket.empty()) {
        log.error(std::string("Kivo kører allerede med de samme ") + key.what + ", men kan ikke nås");
        return std::unexpected(Refusal{Refusal::notAnswering, {}});
      }
      return std::unexpected(askToReopen(attempt.holderSocket));
    }
    if (attempt.descriptor < 0) {
      log.error(std::string("Kivos ") + key.what + " kan ikke låses: " + key.file.string());
      // A lock that cannot be had does not stop the start; this folder is left out and the
      // remaining keys still count.
      continue;
    }
    // Emptied first, since a shorter path would leave the end of an older one behind: "/run/b"
    // written over "/run/a/long" would read "/run/b/long".
    if (::ftruncate(attempt.descriptor, 0) == 0 && !socket.empty()) {
      const std::string& text = socket.native();
      (void)!::pwrite(attempt.descriptor, text.data(), text.size(), 0);
    }
    // The descriptor stays open for the life of the instance, because closing it releases the
    // lock.
    instance->locks_.push_back(attempt.descriptor);
  }
  return instance;
}

void SingleInstance::tell(std::string_view line) {
  std::string text(line);
  text += '\n';
  // Written by length in one call, with the newline already joined to the text.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void SingleInstance::sayRefused(const Refusal& refusal) {
  switch (refusal.kind) {
    case Refusal::reopened:
      tell("Kivo already runs; the running Kivo shows its panel.");
      break;
    case Refusal::notAnswering:
      // A Kivo that is stopped (SIGSTOP) or busy holds the stores: starting beside it would
      // write them twice, so this start ends and says so.
      tell("Kivo already runs but does not answer; this start ends. Start Kivo again once the running one "
           "answers or has ended.");
      break;
    case Refusal::otherSession:
      sayRunsInAnotherSession(refusal.display);
      break;
  }
}

// The desktop notice comes last and is optional: without a session bus, the log entry and the
// terminal line have already been given.
void SingleInstance::sayRunsInAnotherSession(const std::string& display) {
  platform::Logger log(logSubsystem(), "app");
  std::string where = display.empty() ? std::string("uden skærm") : "på skærmen " + display;
  log.error("Kivo kører allerede i en anden session, " + where + "; denne start stopper");
  std::string shown = display.empty() ? std::string("It runs without a display.") : "It runs on display " + display + ".";
  tell("Kivo already runs in another session. " + shown + " Quit it there to use Kivo here.");

  auto address = platform::MessageBuses::sessionAddress();
  GDBusConnection* bus = address ? platform::MessageBuses::connect(*address) : nullptr;
  if (bus == nullptr) return;
  GVariantBuilder actions;
  // Left empty, so the notice offers no actions. g_variant_new takes over the builder's contents,
  // so it needs no clearing here.
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  std::string body = shown + " Quit it there to use Kivo here.";
  GError* error = nullptr;
  // Blocks for at most two seconds. The id 0 replaces no earlier notice, and the -1 leaves the
  // display time to the notification service. A failure is dropped without a word.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
      "Notify",
      g_variant_new("(susssas@a{sv}i)", "Kivo", 0u, FocusNotifier::appIcon().c_str(),
                    "Kivo already runs in another session", body.c_str(), &actions, FocusNotifier::hints(), -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &error);
  if (reply != nullptr) g_variant_unref(reply);
  g_clear_error(&error);
  g_object_unref(bus);
}

// The port closes before the locks are released. The descriptors are plain integers that nothing
// else closes.
SingleInstance::~SingleInstance() {
  port_.reset();
  // Closing lets go of the locks; the files stay for the next holder.
  for (int lock : locks_) ::close(lock);
}

}  // namespace kivo
