#include "KivoSettings/intro/IntroSound.h"

#include <fmt/format.h>
#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "shared/LogSubsystem.h"

namespace kivo {

namespace {

platform::Logger introLog() { return platform::Logger(logSubsystem(), "intro"); }

// GStreamer is started the first time a recording is opened, so a program whose bundle has
// no music never loads it.
std::optional<std::string> startGStreamer() {
  static std::once_flag once;
  static std::optional<std::string> failure;
  std::call_once(once, [] {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
      failure = error ? error->message : "GStreamer could not be started";
      if (error) g_error_free(error);
    }
  });
  return failure;
}

std::string messageOf(GstMessage* message) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst_message_parse_error(message, &error, &debug);
  std::string text = error && error->message ? error->message : "the player failed";
  if (error) g_error_free(error);
  g_free(debug);
  return text;
}

// playbin's "flags": audio only, with its own volume control (no video or subtitle branches).
constexpr int playAudio = 0x02;
constexpr int playSoftVolume = 0x10;
// How long opening waits for the player to read the file up to its first sound.
constexpr GstClockTime prepareTimeout = 10 * GST_SECOND;
constexpr auto fadeStep = std::chrono::milliseconds(20);

}  // namespace

std::unique_ptr<IntroMusic> IntroMusic::bundled() {
  auto file = platform::Bundle::main().resourcesPath() / "IntroMusic.m4a";
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    introLog().error("Introens musik mangler i bundtet.");
    return nullptr;
  }
  return open(file);
}

std::unique_ptr<IntroMusic> IntroMusic::open(const std::filesystem::path& file, const std::string& audioSink) {
  auto refuse = [](const std::string& reason) {
    introLog().error(fmt::format("Introens musik kunne ikke åbnes: {}", reason));
    return std::unique_ptr<IntroMusic>();
  };
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return refuse("the file does not exist");
  if (auto failure = startGStreamer()) return refuse(*failure);
  GstElement* player = gst_element_factory_make("playbin", nullptr);
  if (!player) return refuse("GStreamer's playbin is not installed");
  auto path = std::filesystem::absolute(file, error);
  gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
  g_object_set(player, "uri", uri, "flags", playAudio | playSoftVolume, nullptr);
  g_free(uri);
  if (!audioSink.empty()) {
    GError* parseError = nullptr;
    GstElement* sink = gst_parse_bin_from_description(audioSink.c_str(), TRUE, &parseError);
    if (!sink) {
      std::string reason = parseError ? parseError->message : "no such audio sink";
      if (parseError) g_error_free(parseError);
      gst_object_unref(player);
      return refuse(reason);
    }
    if (parseError) g_error_free(parseError);
    g_object_set(player, "audio-sink", sink, nullptr);
  }
  auto music = std::unique_ptr<IntroMusic>(new IntroMusic(player));
  // Prepared as the platform's player prepares to play: paused at the start, with the file
  // decoded up to its first sound, or refused.
  gst_element_set_state(player, GST_STATE_PAUSED);
  GstBus* bus = gst_element_get_bus(player);
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, prepareTimeout, static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
  std::optional<std::string> failure;
  if (!message) {
    failure = "the player did not get ready";
  } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    failure = messageOf(message);
  }
  if (message) gst_message_unref(message);
  if (!failure) {
    gint audioStreams = 0;
    g_object_get(player, "n-audio", &audioStreams, nullptr);
    if (audioStreams < 1) failure = "the file holds no sound";
  }
  // Nobody reads the player's messages from here on; a failure while playing leaves the intro
  // silent, as the timeline goes on without the music anyway.
  gst_bus_set_flushing(bus, TRUE);
  gst_object_unref(bus);
  if (failure) return refuse(*failure);
  return music;
}

IntroMusic::~IntroMusic() {
  if (fadeTimer_ != 0) platform::mainQueue().cancel(fadeTimer_);
  if (player_) {
    gst_element_set_state(player_, GST_STATE_NULL);
    gst_object_unref(player_);
  }
}

void IntroMusic::play(double delay) {
  // The recording's zero falls `delay` from now on the player's own clock: the pipeline keeps
  // that clock and the base time it is given instead of choosing them when it starts.
  GstClock* clock = gst_pipeline_get_pipeline_clock(GST_PIPELINE(player_));
  if (!clock) {
    gst_element_set_state(player_, GST_STATE_PLAYING);
    return;
  }
  GstClockTime now = gst_clock_get_time(clock);
  auto wait = static_cast<GstClockTime>(std::max(0.0, delay) * GST_SECOND);
  gst_pipeline_use_clock(GST_PIPELINE(player_), clock);
  gst_element_set_start_time(player_, GST_CLOCK_TIME_NONE);
  gst_element_set_base_time(player_, now + wait);
  gst_element_set_state(player_, GST_STATE_PLAYING);
  gst_object_unref(clock);
}

void IntroMusic::setVolume(double volume) {
  volume_ = std::clamp(volume, 0.0, 1.0);
  g_object_set(player_, "volume", static_cast<gdouble>(volume_), nullptr);
}

void IntroMusic::fade(double volume, double duration) {
  if (fadeTimer_ != 0) platform::mainQueue().cancel(fadeTimer_);
  fadeTimer_ = 0;
  if (duration <= 0) {
    setVolume(volume);
    return;
  }
  // A straight ramp in small steps, timed by the main queue's clock.
  auto& queue = platform::mainQueue();
  double from = volume_;
  auto begin = queue.clock().monotonic();
  std::weak_ptr<bool> alive = alive_;
  fadeTimer_ = queue.every(fadeStep, [this, alive, from, volume, duration, begin] {
    if (!alive.lock()) return;
    double elapsed = std::chrono::duration<double>(platform::mainQueue().clock().monotonic() - begin).count();
    double progress = std::min(1.0, elapsed / duration);
    setVolume(from + (volume - from) * progress);
    if (progress >= 1) {
      platform::mainQueue().cancel(fadeTimer_);
      fadeTimer_ = 0;
    }
  });
}

double IntroMusic::currentTime() const {
  gint64 position = 0;
  if (!gst_element_query_position(player_, GST_FORMAT_TIME, &position) || position < 0) return 0;
  return static_cast<double>(position) / GST_SECOND;
}

std::optional<double> IntroMusic::duration() const {
  gint64 length = 0;
  if (!gst_element_query_duration(player_, GST_FORMAT_TIME, &length) || length <= 0) return std::nullopt;
  return static_cast<double>(length) / GST_SECOND;
}

bool IntroMusic::isPlaying() const {
  GstState state = GST_STATE_NULL;
  GstState pending = GST_STATE_NULL;
  gst_element_get_state(player_, &state, &pending, 0);
  return state == GST_STATE_PLAYING;
}

}  // namespace kivo
