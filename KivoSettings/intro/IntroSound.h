#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"

typedef struct _GstElement GstElement;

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

// The bundled recording "IntroMusic.m4a", played by GStreamer: its playbin decodes AAC in an
// MPEG-4 container and plays it on the desktop's sound server or card. Opening prepares the
// player (the file is read and decoded up to its first sound), so a file that cannot be played
// is refused at once.
class IntroMusic final : public IntroSound {
 public:
  // The resource "IntroMusic" with extension "m4a" of the main bundle; none (and an error line)
  // when it is missing or cannot be opened.
  static std::unique_ptr<IntroMusic> bundled();
  // None (and an error line) when the file cannot be played. `audioSink` is a GStreamer sink
  // description ("fakesink sync=true" plays to nowhere, on the system clock); empty for the
  // desktop's own.
  static std::unique_ptr<IntroMusic> open(const std::filesystem::path& file, const std::string& audioSink = {});
  ~IntroMusic() override;
  IntroMusic(const IntroMusic&) = delete;
  IntroMusic& operator=(const IntroMusic&) = delete;

  void play(double delay) override;
  void fade(double volume, double duration) override;
  double currentTime() const override;

  // The recording's length in seconds, once the player knows it.
  std::optional<double> duration() const;
  // Whether the player has reached its playing state (its sound may still be `delay` away).
  bool isPlaying() const;
  double volume() const { return volume_; }

 private:
  explicit IntroMusic(GstElement* player) : player_(player) {}
  void setVolume(double volume);

  GstElement* player_ = nullptr;
  double volume_ = 1;
  platform::RunLoop::TimerId fadeTimer_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
