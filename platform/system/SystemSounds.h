#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace platform {

class X11Connection;

using SystemSoundID = std::uint32_t;

namespace SystemSoundStatus {
inline constexpr std::int32_t noErr = 0;
inline constexpr std::int32_t unspecified = -1500;  // the file is no sound that can be played
inline constexpr std::int32_t badSpecifier = -1501; // no such sound id
}  // namespace SystemSoundStatus

// Short system sounds: made from a sound file, played without waiting, disposed of when done.
//
// The real implementation plays through the freedesktop sound theme with libcanberra. A file
// that exists is played as it is; a file of the platform's own sound folders ("…/Library/
// Sounds/<name>.aiff") that Linux does not have is looked up as the theme's counterpart of
// that sound; with no theme installed such a sound cannot be made, and nothing plays.
class SystemSounds {
 public:
  virtual ~SystemSounds() = default;

  [[nodiscard]] virtual std::expected<SystemSoundID, std::int32_t> create(const std::filesystem::path& file) = 0;
  virtual std::int32_t dispose(SystemSoundID sound) = 0;
  virtual void play(SystemSoundID sound) = 0;

  // The process-wide default (SystemPlatform::get<SystemSounds>()) and its two makers.
  static SystemSounds& shared();
  static std::unique_ptr<SystemSounds> makeSimulated();
  static std::unique_ptr<SystemSounds> makeReal(X11Connection& connection);
};

// Sounds in memory: the files tests add can be made into sounds, every other one fails; plays
// and disposals are kept for tests to read.
class SimulatedSystemSounds final : public SystemSounds {
 public:
  [[nodiscard]] std::expected<SystemSoundID, std::int32_t> create(const std::filesystem::path& file) override;
  std::int32_t dispose(SystemSoundID sound) override;
  void play(SystemSoundID sound) override;

  void addSoundFile(std::filesystem::path file);
  // The file of every live sound.
  std::map<SystemSoundID, std::filesystem::path> live() const;
  std::vector<std::filesystem::path> played() const;
  std::vector<SystemSoundID> disposed() const;
  // Every file a creation was tried with, in order.
  std::vector<std::filesystem::path> tried() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> files_;
  SystemSoundID next_ = 4096;
  std::map<SystemSoundID, std::filesystem::path> live_;
  std::vector<std::filesystem::path> played_;
  std::vector<SystemSoundID> disposed_;
  std::vector<std::filesystem::path> tried_;
};

}  // namespace platform
