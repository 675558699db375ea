/*
 * Plays short sounds by id, with silence where one cannot be played. create settles which file an
 * id stands for, either the file asked for or the sound theme's counterpart, and enters it among
 * the live ids; play looks it up there and opens libcanberra's context at the first need. The same
 * number serves as libcanberra's playback id, which lets dispose stop the sound. The mutex covers
 * the live ids, the next id and the context; the folders are set once, so the file search runs
 * without it.
 */
#include "platform/system/CanberraSystemSounds.h"

#include <canberra.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/foundation/Folders.h"
#include "platform/foundation/SharedLibrary.h"

namespace platform {

namespace {

// The platform's sounds that Kivo plays, and the theme's events that sound for them.
struct Counterpart {
  const char* name;
  const char* event;
};
constexpr Counterpart counterparts[] = {
    {"Glass", "complete"},  // the end of a focus period
};

std::vector<std::filesystem::path> defaultDataFolders() {
  std::vector<std::filesystem::path> out;
  // An empty variable counts as unset.
  if (const char* home = std::getenv("XDG_DATA_HOME"); home && *home) {
    out.emplace_back(home);
  } else {
    out.push_back(Folders::home() / ".local/share");
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  for (auto& folder : Folders::dataDirectories(dirs ? dirs : "")) out.push_back(std::move(folder));
  return out;
}

// "…/Library/Sounds/<name>.aiff": where the platform keeps its own sounds.
std::optional<std::string> platformSoundName(const std::filesystem::path& file) {
  // Only the ending and the last two folders count: /System/Library/Sounds/Glass.aiff gives
  // "Glass", while /tmp/Glass.aiff gives none.
  if (file.extension() != ".aiff") return std::nullopt;
  auto folder = file.parent_path();
  if (folder.filename() != "Sounds" || folder.parent_path().filename() != "Library") return std::nullopt;
  return file.stem().string();
}

// libcanberra, opened when the first sound plays: most sessions play none, and the library
// brings its decoders and module loader with it.
struct Canberra {
  // decltype takes the signatures from canberra.h without referring to the functions themselves,
  // so they need no linking. A function added here needs its pair in the bind call below.
  decltype(&ca_context_create) create = nullptr;
  decltype(&ca_context_destroy) destroy = nullptr;
  decltype(&ca_context_change_props) changeProps = nullptr;
  decltype(&ca_context_play) play = nullptr;
  decltype(&ca_context_cancel) cancel = nullptr;

  // None when the library is missing: sounds are then silence.
  static const Canberra* shared() {
    return SharedLibrary::functions<Canberra>("libcanberra.so.0", [](const SharedLibrary& library, Canberra& found) {
      return library.bind(found.create, "ca_context_create",
                          found.destroy, "ca_context_destroy",
                          found.changeProps, "ca_context_change_props",
                          found.play, "ca_context_play",
                          found.cancel, "ca_context_cancel");
    });
  }
};

}  // namespace

CanberraSystemSounds::CanberraSystemSounds(std::vector<std::filesystem::path> dataFolders)
    : folders_(dataFolders.empty() ? defaultDataFolders() : std::move(dataFolders)) {}

CanberraSystemSounds::~CanberraSystemSounds() {
  // A context exists only once shared() has given the library, so the pointer is not null here.
  if (context_) Canberra::shared()->destroy(context_);
}

bool CanberraSystemSounds::openContext() {
  if (context_) return true;
  if (contextFailed_) return false;
  const Canberra* canberra = Canberra::shared();
  if (canberra == nullptr || canberra->create(&context_) != CA_SUCCESS) {
    context_ = nullptr;
    // Remembered so that later sounds do not try again: one failure keeps this object silent for
    // its lifetime.
    contextFailed_ = true;
    return false;
  }
  canberra->changeProps(context_, CA_PROP_APPLICATION_NAME, "Kivo", CA_PROP_APPLICATION_ID, "dk.brenvald.kivo", nullptr);
  return true;
}

std::optional<std::filesystem::path> CanberraSystemSounds::themeFile(const std::string& soundName) const {
  const char* event = nullptr;
  for (const auto& c : counterparts) {
    if (soundName == c.name) event = c.event;
  }
  if (!event) return std::nullopt;
  for (const auto& folder : folders_) {
    // All endings are tried in one folder before the next, so a .wav in the user's folder wins
    // over an .oga in the system's.
    for (const char* extension : {".oga", ".ogg", ".wav"}) {
      auto candidate = folder / "sounds" / "freedesktop" / "stereo" / (std::string(event) + extension);
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate, error)) return candidate;
    }
  }
  return std::nullopt;
}

std::expected<SystemSoundID, std::int32_t> CanberraSystemSounds::create(const std::filesystem::path& file) {
  std::filesystem::path playable;
  std::error_code error;
  // A readable file is taken as it is; the theme is asked only when there is none. The library is
  // not touched here, so an id is no promise that anything will be heard.
  if (std::filesystem::is_regular_file(file, error) && ::access(file.c_str(), R_OK) == 0) {
    playable = file;
  } else if (auto name = platformSoundName(file)) {
    if (auto counterpart = themeFile(*name)) playable = *counterpart;
  }
  if (playable.empty()) return std::unexpected(SystemSoundStatus::unspecified);
  std::lock_guard lock(mutex_);
  SystemSoundID id = next_++;
  live_[id] = playable;
  return id;
}

std::int32_t CanberraSystemSounds::dispose(SystemSoundID sound) {
  std::lock_guard lock(mutex_);
  if (live_.erase(sound) == 0) return SystemSoundStatus::badSpecifier;
  // Stops the sound if it is still playing under this id; without a context nothing has been
  // played.
  if (context_) Canberra::shared()->cancel(context_, sound);
  return SystemSoundStatus::noErr;
}

void CanberraSystemSounds::play(SystemSoundID sound) {
  std::lock_guard lock(mutex_);
  auto it = live_.find(sound);
  // The id is looked up first, so an unknown one does not cause the library to be opened.
  if (it == live_.end() || !openContext()) return;
  // Without a sound server or device canberra answers an error; a sound that cannot play is
  // silence, as the platform's is.
  (void)Canberra::shared()->play(context_, sound, CA_PROP_MEDIA_FILENAME, it->second.c_str(), CA_PROP_EVENT_DESCRIPTION,
                        it->second.stem().c_str(), nullptr);
}

// Gives a copy of the path, which stays valid after the id is disposed of.
std::optional<std::filesystem::path> CanberraSystemSounds::fileOf(SystemSoundID sound) const {
  std::lock_guard lock(mutex_);
  auto it = live_.find(sound);
  if (it == live_.end()) return std::nullopt;
  return it->second;
}

}  // namespace platform
