#include "Kivo/app/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "core/settings/SettingsBridge.h"
#include "platform/foundation/Folders.h"
#include "platform/ipc/LocalSocket.h"
#include "platform/ipc/MessagePortClient.h"
#include "shared/LogSubsystem.h"

namespace kivo {

namespace {

using namespace std::chrono_literals;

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

}  // namespace

SingleInstance::Places SingleInstance::Places::ofThisUser() {
  Places places;
  if (auto runtime = platform::Folders::runtime(std::string(platform::LocalSocket::runtimeBundle))) {
    std::error_code error;
    places.runtime = std::filesystem::absolute(*runtime, error);
    if (error) places.runtime = *runtime;
  }
  std::error_code error;
  places.data = std::filesystem::absolute(
      platform::Folders::applicationSupport() / std::string(SettingsBridge::bundleIdentifier), error);
  if (error) places.data = platform::Folders::applicationSupport() / std::string(SettingsBridge::bundleIdentifier);
  return places;
}

std::expected<std::unique_ptr<SingleInstance>, SingleInstance::Refusal> SingleInstance::claim(
    const Places& places, std::function<void()> onReopen, Options options) {
  platform::Logger log(logSubsystem(), "app");
  platform::RunLoop& loop = options.loop != nullptr ? *options.loop : platform::mainQueue();
  auto askToReopen = [&](const std::filesystem::path& socket) {
    platform::MessagePortClient client(socket.filename().string(), socket.parent_path());
    // The loop is served while waiting, so that a port on it (ours, or in tests the other's)
    // goes on answering.
    if (client.send(reopenMessage, std::nullopt, 1000ms, options.answerTimeout, loop)) {
      log.notice("Kivo kører allerede; den kørende Kivo viser panelet");
      return Refusal::reopened;
    }
    log.error("Kivo kører allerede, men svarer ikke: " + socket.string());
    return Refusal::notAnswering;
  };

  std::unique_ptr<SingleInstance> instance(new SingleInstance());
  std::filesystem::path socket;
  if (!places.runtime.empty()) {
    platform::MessagePortHost::Options portOptions;
    portOptions.folder = places.runtime;
    portOptions.loop = &loop;
    // Answered at once; the panel shows on the loop's next pass.
    auto handler = [&loop, onReopen = std::move(onReopen)](std::int32_t message, platform::MessagePortHost::Body) {
      if (message == reopenMessage && onReopen) loop.post(onReopen);
      return platform::MessagePortHost::Body{};
    };
    auto port = platform::MessagePortHost::open(std::string(portName), std::move(handler), portOptions);
    if (port) {
      instance->port_ = std::move(*port);
      socket = instance->port_->socketPath();
    } else if (port.error() == platform::MessagePortHost::Failure::nameTaken) {
      return std::unexpected(askToReopen(places.runtime / portName));
    } else {
      log.error("Kivo kan ikke nås ved en ny start: porten kunne ikke åbnes i " + places.runtime.string());
    }
  } else {
    log.error("Kivo kan ikke nås ved en ny start: der er ingen privat mappe til porten");
  }

  // The stores' own lock, for a Kivo of the same data whose runtime folder differs from ours.
  int lock = -1;
  if (platform::Folders::createPrivateFolder(places.data)) {
    lock = ::open((places.data / lockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  }
  if (lock < 0) {
    log.error("Kivos data kan ikke låses: " + (places.data / lockName).string());
    return instance;
  }
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      ::close(lock);
      log.error("Kivos data kan ikke låses: " + (places.data / lockName).string());
      return instance;
    }
    // Its holder writes where it listens right after it takes the lock.
    std::string held = readFrom(lock);
    auto end = std::chrono::steady_clock::now() + options.lockWait;
    while (held.empty() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(20ms);
      held = readFrom(lock);
    }
    ::close(lock);
    instance.reset();
    if (held.empty()) {
      log.error("Kivo kører allerede med de samme data, men kan ikke nås");
      return std::unexpected(Refusal::notAnswering);
    }
    return std::unexpected(askToReopen(held));
  }
  if (::ftruncate(lock, 0) == 0 && !socket.empty()) {
    const std::string& text = socket.native();
    (void)!::pwrite(lock, text.data(), text.size(), 0);
  }
  instance->storesLock_ = lock;
  return instance;
}

SingleInstance::~SingleInstance() {
  port_.reset();
  // Closing lets go of the lock; the file stays for the next holder.
  if (storesLock_ >= 0) ::close(storesLock_);
}

}  // namespace kivo
