#pragma once

#include <filesystem>
#include <memory>

namespace kivo {

// The intro's music as the timeline drives it: started on the audio device's own clock so that
// its zero falls on the intro's zero, faded, and asked where it stands.
class IntroSound {
 public:
  virtual ~IntroSound() = default;
  // Starts playing `delay` seconds from now, measured on the device's clock.
  virtual void play(double delay) = 0;
  // Moves the volume to `volume` over `duration` seconds.
  virtual void fade(double volume, double duration) = 0;
  // The playback position in seconds.
  virtual double currentTime() const = 0;
};

// The bundled recording "IntroMusic.m4a". This system has no decoder for that format, so an
// opened file reports so and the intro runs silent; the timeline is the same either way.
class IntroMusic final : public IntroSound {
 public:
  // The resource "IntroMusic" with extension "m4a" of the main bundle; none (and an error line)
  // when it is missing or cannot be opened.
  static std::unique_ptr<IntroMusic> bundled();
  // None (and an error line) when the file cannot be played.
  static std::unique_ptr<IntroMusic> open(const std::filesystem::path& file);

  void play(double delay) override;
  void fade(double volume, double duration) override;
  double currentTime() const override;

 private:
  IntroMusic() = default;
  double volume_ = 1;
};

}  // namespace kivo
