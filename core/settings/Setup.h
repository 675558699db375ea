#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <variant>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// The state behind first-run setup that both programs share.
namespace Setup {

// "setupDone": true once first-run setup is finished; anything but a stored true is not done.
bool isDone(const platform::UserDefaults& defaults);
// Stores true when setup was not yet done; answers whether it stored.
bool markDone(platform::UserDefaults& defaults);
// Stores true without looking first.
void setDone(platform::UserDefaults& defaults);
// A user who has seen the intro but has no "setupDone" at all is taken as set up.
bool adoptExistingUser(platform::UserDefaults& defaults);

// What a start shows first.
struct FirstStart {
  struct ShowSetup {
    bool thenIntro = false;
    friend bool operator==(const ShowSetup&, const ShowSetup&) = default;
  };
  struct ShowIntro {
    friend bool operator==(const ShowIntro&, const ShowIntro&) = default;
  };
  struct ShowNothing {
    friend bool operator==(const ShowNothing&, const ShowNothing&) = default;
  };
  std::variant<ShowSetup, ShowIntro, ShowNothing> value;

  static FirstStart setup(bool thenIntro) { return {ShowSetup{thenIntro}}; }
  static FirstStart intro() { return {ShowIntro{}}; }
  static FirstStart nothing() { return {ShowNothing{}}; }
  friend bool operator==(const FirstStart&, const FirstStart&) = default;
};

FirstStart firstStart(const platform::UserDefaults& defaults);

// Whether Kivo can list the user's Desktop, Documents and Downloads: the desktop's folders for
// them, as user-dirs.dirs names them under the home.
struct Folders {
  bool desktop = false;
  bool documents = false;
  bool downloads = false;

  // Answers whether a folder can be listed; the default lists it with the file system.
  using Lister = std::function<bool(const std::filesystem::path&)>;
  static Folders probe(const std::filesystem::path& home, const Lister& canList = {});

  // Bridge form {"desktop", "documents", "downloads"}; none unless all three are numbers.
  platform::PlistDictionary propertyList() const;
  static std::optional<Folders> fromPropertyList(const platform::PlistValue& value);

  friend bool operator==(const Folders&, const Folders&) = default;
};

// Kept by the settings program while its setup window is open: restarts a vanished Kivo once
// it has been gone 4 seconds, never twice within 10 seconds. Times are system uptime seconds.
struct LauncherWatch {
  static constexpr double goneInterval = 4;
  static constexpr double relaunchInterval = 10;

  std::optional<double> goneSince;
  std::optional<double> lastLaunch;

  bool shouldRelaunch(bool isRunning, double now);

  friend bool operator==(const LauncherWatch&, const LauncherWatch&) = default;
};

}  // namespace Setup
}  // namespace kivo
