/*
 * Decides what a first start shows, checks which user folders can be listed, and times the
 * relaunch of a vanished Kivo. The setup flag lives in user defaults and is weighed together with
 * the intro's own state. adoptExistingUser has to run before firstStart to matter for that start:
 * otherwise a user who has seen the intro but has no stored flag is sent to setup.
 */
#include "core/settings/Setup.h"

#include <system_error>

#include "core/models/Intro.h"
#include "platform/foundation/UserFolders.h"

namespace kivo::Setup {
namespace {

constexpr std::string_view setupDoneKey = "setupDone";
bool introSeen(const platform::UserDefaults& defaults) { return !Intro::isDue(defaults); }

bool listsFolder(const std::filesystem::path& folder) {
  // The error_code form keeps a missing or unreadable folder from throwing. Opening the listing is
  // the whole test, so an empty folder counts as listable.
  std::error_code error;
  std::filesystem::directory_iterator listing(folder, error);
  return !error;
}

// Any number but zero reads as true, so 2 and 0.5 do too; other types are refused and leave out
// unchanged.
bool numberAsBoolean(const platform::PlistValue& value, bool& out) {
  if (const bool* flag = value.boolean()) {
    out = *flag;
  } else if (const std::int64_t* integer = value.integer()) {
    out = *integer != 0;
  } else if (const double* real = value.real()) {
    out = *real != 0;
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool isDone(const platform::UserDefaults& defaults) {
  return defaults.boolean(setupDoneKey).value_or(false);
}

bool markDone(platform::UserDefaults& defaults) {
  if (isDone(defaults)) {
    return false;
  }
  setDone(defaults);
  return true;
}

void setDone(platform::UserDefaults& defaults) { defaults.set(setupDoneKey, true); }

bool adoptExistingUser(platform::UserDefaults& defaults) {
  // Asks whether the key exists, not whether it is true: a stored false is left alone and still
  // leads to setup.
  if (defaults.hasObject(setupDoneKey) || !introSeen(defaults)) {
    return false;
  }
  setDone(defaults);
  return true;
}

FirstStart firstStart(const platform::UserDefaults& defaults) {
  bool introDue = !introSeen(defaults);
  if (!isDone(defaults)) {
    return FirstStart::setup(introDue);
  }
  return introDue ? FirstStart::intro() : FirstStart::nothing();
}

Folders Folders::probe(const std::filesystem::path& home, const Lister& canList) {
  const Lister& lister = canList ? canList : Lister(listsFolder);
  // The desktop's own folders, by the names user-dirs.dirs gives them.
  auto folders = platform::Folders::fileFolders(home);
  return Folders{.desktop = lister(folders[0]), .documents = lister(folders[1]), .downloads = lister(folders[2])};
}

platform::PlistDictionary Folders::propertyList() const {
  return {{"desktop", desktop}, {"documents", documents}, {"downloads", downloads}};
}

std::optional<Folders> Folders::fromPropertyList(const platform::PlistValue& value) {
  const platform::PlistDictionary* dictionary = value.dictionary();
  if (dictionary == nullptr) {
    return std::nullopt;
  }
  Folders folders;
  const std::pair<const char*, bool*> members[] = {
      {"desktop", &folders.desktop}, {"documents", &folders.documents}, {"downloads", &folders.downloads}};
  for (auto [key, field] : members) {
    const platform::PlistValue* member = value.find(key);
    if (member == nullptr || !numberAsBoolean(*member, *field)) {
      return std::nullopt;
    }
  }
  return folders;
}

bool LauncherWatch::shouldRelaunch(bool isRunning, double now) {
  if (isRunning) {
    // Only goneSince is reset; lastLaunch stays, so the 10-second gap holds even if Kivo came up
    // briefly in between.
    goneSince.reset();
    return false;
  }
  if (!goneSince) {
    goneSince = now;
  }
  // Written so that a time that is not a number never counts as long enough.
  if (!(now - *goneSince >= goneInterval)) {
    return false;
  }
  // Example: first seen gone at 100, Kivo is launched at 104. If it stays gone, 108 is refused
  // because 4 is less than 10, and 114 launches again.
  if (lastLaunch && now - *lastLaunch < relaunchInterval) {
    return false;
  }
  lastLaunch = now;
  return true;
}

}  // namespace kivo::Setup
