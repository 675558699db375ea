#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/system/SystemSounds.h"

namespace kivo {

// The one sound the focus timer keeps loaded: the end-of-phase sound by name, found in the
// sound folders in order and replaced when another name loads. Main thread only.
class FocusSound final {
 public:
  struct Loaded {
    std::string name;
    platform::SystemSoundID id = 0;
  };

  FocusSound(platform::SystemSounds& sounds, std::string home);
  ~FocusSound();
  FocusSound(const FocusSound&) = delete;
  FocusSound& operator=(const FocusSound&) = delete;

  std::optional<platform::SystemSoundID> soundID(const std::string& name);
  // Plays the named sound when it loads; nothing otherwise.
  void play(const std::string& name);
  const std::optional<Loaded>& loaded() const { return loaded_; }

 private:
  platform::SystemSounds& sounds_;
  std::string home_;
  std::optional<Loaded> loaded_;
};

}  // namespace kivo
