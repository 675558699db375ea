#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/SystemSounds.h"

struct ca_context;

namespace platform {

// System sounds through libcanberra and the freedesktop sound theme.
class CanberraSystemSounds final : public SystemSounds {
 public:
  // `dataFolders` are searched for "sounds/<theme>/stereo/<event>.{oga,ogg,wav}", first first;
  // empty: $XDG_DATA_HOME, then $XDG_DATA_DIRS (else /usr/local/share:/usr/share).
  explicit CanberraSystemSounds(std::vector<std::filesystem::path> dataFolders = {});
  ~CanberraSystemSounds() override;

  [[nodiscard]] std::expected<SystemSoundID, std::int32_t> create(const std::filesystem::path& file) override;
  std::int32_t dispose(SystemSoundID sound) override;
  void play(SystemSoundID sound) override;

  // The file a sound id plays; none for an id that is not live.
  std::optional<std::filesystem::path> fileOf(SystemSoundID sound) const;
  // The theme's file for a sound of the platform's folders, by the sound's name ("Glass").
  std::optional<std::filesystem::path> themeFile(const std::string& soundName) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> folders_;
  // Made when the first sound plays (with the mutex held).
  bool openContext();
  ca_context* context_ = nullptr;
  bool contextFailed_ = false;
  SystemSoundID next_ = 4096;
  std::map<SystemSoundID, std::filesystem::path> live_;
};

}  // namespace platform
