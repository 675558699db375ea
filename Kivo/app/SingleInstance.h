#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ipc/MessagePortHost.h"

namespace kivo {

// One Kivo runs per set of stores: a second start is how a desktop's menu, dock or shortcut
// reaches the running program, and it must neither run beside it nor write the same defaults,
// archives and index. Three keys make one Kivo, each a lock the kernel drops when its holder dies:
// - the runtime folder: the port "dk.brenvald.kivo.instance" beside the settings bridge's,
//   whose name lock only one process holds (the bridge's port lives there too, and a second
//   Kivo in the folder could never host its settings program);
// - the data folder: "instance.lock" in Kivo's Application Support folder, which guards the
//   stores against a Kivo of the same data started with another runtime folder (a second
//   session without the session manager's runtime folder);
// - the config folder: "dk.brenvald.kivo.lock" beside the defaults file, which guards the
//   settings and snippets against a Kivo of the same defaults with other data and runtime folders.
// Each lock file holds the path of its holder's port, so that such a start still reaches the
// running Kivo.
// A start on another display than the running Kivo's is a second session of the same user: its
// person could not see the panel there, so the running Kivo does not show it, and the start is
// refused with the display the running Kivo is on.
// Kivos of different homes (and different runtime folders), as tests side by side run them, are
// different Kivos and run together.
class SingleInstance final {
 public:
  struct Places {
    std::filesystem::path runtime;  // the private runtime folder
    std::filesystem::path data;     // Kivo's own folder in Application Support
    std::filesystem::path config;   // the folder of Kivo's defaults file; none leaves it unguarded
    // This user's folders, as the stores and the bridge use them; none without a runtime folder.
    static Places ofThisUser();
  };

  struct Refusal {
    enum Kind {
      reopened,      // another Kivo runs and was asked to reopen
      notAnswering,  // another Kivo holds the stores but did not take the request
      otherSession,  // another Kivo runs on another display than this start's
    };
    Kind kind = reopened;
    std::string display;  // otherSession: the running Kivo's display, empty when it has none
  };

  // What the second start sends: the running Kivo reopens (shows its panel).
  static constexpr std::int32_t reopenMessage = 1;
  static constexpr std::string_view portName = "dk.brenvald.kivo.instance";
  static constexpr std::string_view lockName = "instance.lock";
  static constexpr std::string_view configLockName = "dk.brenvald.kivo.lock";

  struct Options {
    platform::RunLoop* loop = nullptr;  // where the reopen requests are served; the main queue when absent
    // How long a second start waits for the running Kivo, which may still be starting.
    std::chrono::milliseconds answerTimeout{10000};
    // How long a second start waits for the stores' holder to say where it listens.
    std::chrono::milliseconds lockWait{2000};
    // The X display this run shows on (its DISPLAY), empty without one.
    std::string display;
  };

  // Whether two display names name one X server display, whatever screen they pick:
  // ":0", ":0.0", "unix:0" and "localhost:0" are one.
  static bool sameDisplay(std::string_view a, std::string_view b);

  // What a start refused for another session tells its person: a line on standard error, one
  // in the log, and one notice on the session bus where a notification service answers (none
  // is started for it).
  static void sayRunsInAnotherSession(const std::string& display);
  // What a refused start tells the person at its terminal, in English beside the log's line: that
  // the running Kivo shows its panel, or that a Kivo runs but does not answer.
  static void sayRefused(const Refusal& refusal);
  // A line for the person at the terminal, on standard error.
  static void tell(std::string_view line);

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
  std::vector<int> locks_;
};

}  // namespace kivo
