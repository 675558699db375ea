/*
 * Hands out the system sound service and implements its in-memory form. A creation succeeds for a
 * file added beforehand and gives an id that play and dispose then take. One mutex covers all the
 * state, and the readers return copies made under it, so a caller's result stays unchanged while
 * other threads go on.
 */
#include "platform/system/SystemSounds.h"

#include "platform/system/CanberraSystemSounds.h"
#include "platform/system/SystemPlatform.h"

namespace platform {

SystemSounds& SystemSounds::shared() { return SystemPlatform::get<SystemSounds>(); }
std::unique_ptr<SystemSounds> SystemSounds::makeSimulated() { return std::make_unique<SimulatedSystemSounds>(); }
std::unique_ptr<SystemSounds> SystemSounds::makeReal(X11Connection&) { return std::make_unique<CanberraSystemSounds>(); }

std::expected<SystemSoundID, std::int32_t> SimulatedSystemSounds::create(const std::filesystem::path& file) {
  std::lock_guard lock(mutex_);
  // Recorded before the check, so failed attempts are listed too.
  tried_.push_back(file);
  if (!files_.contains(file)) return std::unexpected(SystemSoundStatus::unspecified);
  // A failure uses up no id: the first success gets 4096, the next 4097, even for the same file.
  SystemSoundID id = next_++;
  live_[id] = file;
  return id;
}

std::int32_t SimulatedSystemSounds::dispose(SystemSoundID sound) {
  std::lock_guard lock(mutex_);
  // A second disposal of an id finds nothing to erase, so it returns badSpecifier and is not
  // recorded.
  if (live_.erase(sound) == 0) return SystemSoundStatus::badSpecifier;
  disposed_.push_back(sound);
  return SystemSoundStatus::noErr;
}

void SimulatedSystemSounds::play(SystemSoundID sound) {
  std::lock_guard lock(mutex_);
  // An unknown or disposed id is ignored without a report. The path is kept, not the id, so the
  // record still reads after disposal.
  if (auto it = live_.find(sound); it != live_.end()) played_.push_back(it->second);
}

void SimulatedSystemSounds::addSoundFile(std::filesystem::path file) {
  std::lock_guard lock(mutex_);
  files_.insert(std::move(file));
}

std::map<SystemSoundID, std::filesystem::path> SimulatedSystemSounds::live() const {
  std::lock_guard lock(mutex_);
  return live_;
}

std::vector<std::filesystem::path> SimulatedSystemSounds::played() const {
  std::lock_guard lock(mutex_);
  return played_;
}

std::vector<SystemSoundID> SimulatedSystemSounds::disposed() const {
  std::lock_guard lock(mutex_);
  return disposed_;
}

std::vector<std::filesystem::path> SimulatedSystemSounds::tried() const {
  std::lock_guard lock(mutex_);
  return tried_;
}

}  // namespace platform
