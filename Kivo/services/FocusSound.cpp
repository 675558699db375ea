/*
 * Resolves a sound name to a loaded system sound, keeps that one for repeated plays and disposes
 * of it on replacement or destruction.
 */
#include "Kivo/services/FocusSound.h"

#include "core/models/FocusTimer.h"

namespace kivo {

FocusSound::FocusSound(platform::SystemSounds& sounds, std::string home) : sounds_(sounds), home_(std::move(home)) {}

FocusSound::~FocusSound() {
  if (loaded_) sounds_.dispose(loaded_->id);
}

std::optional<platform::SystemSoundID> FocusSound::soundID(const std::string& name) {
  if (loaded_ && loaded_->name == name) return loaded_->id;
  for (const std::string& path : FocusTimer::soundPaths(name, home_)) {
    auto made = sounds_.create(path);
    if (!made) continue;
    // The old sound goes only once the new one has loaded, so a name that fails on every path
    // leaves it in place.
    if (loaded_) sounds_.dispose(loaded_->id);
    loaded_ = Loaded{name, *made};
    return *made;
  }
  return std::nullopt;
}

void FocusSound::play(const std::string& name) {
  if (auto id = soundID(name)) sounds_.play(*id);
}

}  // namespace kivo
