#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ipc/MessagePortHost.h"

namespace kivo {

// One Kivo runs per set of stores: a second start is how a desktop's menu, dock or shortcut
// reaches the running program, and it must neither run beside it nor write the same defaults,
// archives and index. Two keys make one Kivo, each a lock the kernel drops when its holder dies:
// - the runtime folder: the port "dk.brenvald.kivo.instance" beside the settings bridge's,
//   whose name lock only one process holds (the bridge's port lives there too, and a second
//   Kivo in the folder could never host its settings program);
// - the data folder: "instance.lock" in Kivo's Application Support folder, which guards the
//   stores against a Kivo of the same data started with another runtime folder (a second
//   session without the session manager's runtime folder); it holds the path of its holder's
//   port, so that such a start still reaches the running Kivo.
// Kivos of different homes (and different runtime folders), as tests side by side run them, are
// different Kivos and run together.
class SingleInstance final {
 public:
  struct Places {
    std::filesystem::path runtime;  // the private runtime folder
    std::filesystem::path data;     // Kivo's own folder in Application Support
    // This user's folders, as the stores and the bridge use them; none without a runtime folder.
    static Places ofThisUser();
  };

  enum class Refusal {
    reopened,        // another Kivo runs and was asked to reopen
    notAnswering,    // another Kivo holds the stores but did not take the request
  };

  // What the second start sends: the running Kivo reopens (shows its panel).
  static constexpr std::int32_t reopenMessage = 1;
  static constexpr std::string_view portName = "dk.brenvald.kivo.instance";
  static constexpr std::string_view lockName = "instance.lock";

  struct Options {
    platform::RunLoop* loop = nullptr;  // where the reopen requests are served; the main queue when absent
    // How long a second start waits for the running Kivo, which may still be starting.
    std::chrono::milliseconds answerTimeout{10000};
    // How long a second start waits for the stores' holder to say where it listens.
    std::chrono::milliseconds lockWait{2000};
  };

  // Claims this run as the one Kivo of its places; `onReopen` then runs on the loop for every
  // later start. When another Kivo holds them, asks it to reopen and answers the refusal.
  [[nodiscard]] static std::expected<std::unique_ptr<SingleInstance>, Refusal> claim(const Places& places,
                                                                                     std::function<void()> onReopen,
                                                                                     Options options);
  [[nodiscard]] static std::expected<std::unique_ptr<SingleInstance>, Refusal> claim(const Places& places,
                                                                                     std::function<void()> onReopen) {
    return claim(places, std::move(onReopen), Options{});
  }

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  SingleInstance() = default;

  std::unique_ptr<platform::MessagePortHost> port_;
  int storesLock_ = -1;
};

}  // namespace kivo
