#include "KivoSettings/intro/IntroSound.h"

#include <gst/gst.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

namespace kivo {
namespace {

using Clock = std::chrono::steady_clock;

// A folder of the test's own, with a second of AAC in an MPEG-4 file, the intro's own format,
// made by GStreamer's encoder.
struct MusicFolder {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kivo-intro-music-" + std::to_string(::getpid()));
  MusicFolder() { std::filesystem::create_directories(folder); }
  ~MusicFolder() {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  std::filesystem::path recording(double seconds) {
    auto file = folder / "IntroMusic.m4a";
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    int buffers = static_cast<int>(seconds * 44100 / 1024) + 1;
    std::string description = "audiotestsrc num-buffers=" + std::to_string(buffers) +
                              " samplesperbuffer=1024 ! audio/x-raw,rate=44100,channels=2 ! audioconvert ! "
                              "avenc_aac ! mp4mux ! filesink location=\"" + file.string() + "\"";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    EXPECT_NE(pipeline, nullptr) << (error ? error->message : "");
    if (error) g_error_free(error);
    if (!pipeline) return file;
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* done = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                                  static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    EXPECT_TRUE(done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS) << "the encoder (gstreamer1.0-libav) wrote the file";
    if (done) gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return file;
  }
};

// Waits on the player's own thread, which runs on the real clock, up to a deadline.
template <typename Condition>
bool within(std::chrono::milliseconds deadline, Condition condition) {
  auto end = Clock::now() + deadline;
  while (!condition()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

constexpr const char* silentSink = "fakesink sync=true";

TEST(IntroMusicTests, ASuppliedRecordingPlaysFromItsStartAfterTheDelay) {
  MusicFolder f;
  auto file = f.recording(1.0);
  auto music = IntroMusic::open(file, silentSink);
  ASSERT_NE(music, nullptr);
  ASSERT_TRUE(music->duration());
  EXPECT_NEAR(*music->duration(), 1.0, 0.1);
  EXPECT_FALSE(music->isPlaying()) << "opened means prepared, not started";
  EXPECT_DOUBLE_EQ(music->currentTime(), 0);

  auto asked = Clock::now();
  music->play(0.3);
  ASSERT_TRUE(within(std::chrono::seconds(10), [&] { return music->isPlaying(); }));
  ASSERT_TRUE(within(std::chrono::seconds(10), [&] { return music->currentTime() > 0.02; }));
  // Its zero fell on the device's clock 0.3 s after the call, not at once.
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - asked).count(), 0.3);
  ASSERT_TRUE(within(std::chrono::seconds(10), [&] { return music->currentTime() > 0.5; }));
  EXPECT_LE(music->currentTime(), 1.05);
}

TEST(IntroMusicTests, FadesRampTheVolumeOnTheMainQueuesClock) {
  MusicFolder f;
  platform::ManualClock clock;
  platform::RunLoop loop(clock);
  platform::setMainQueue(&loop);
  {
    auto music = IntroMusic::open(f.recording(0.5), silentSink);
    ASSERT_NE(music, nullptr);
    EXPECT_DOUBLE_EQ(music->volume(), 1);
    music->fade(0, 3.0);
    auto advance = [&](double seconds) {
      for (int i = 0; i < static_cast<int>(seconds * 100); ++i) {
        clock.advance(std::chrono::milliseconds(10));
        loop.drain();
      }
    };
    advance(1.5);
    EXPECT_NEAR(music->volume(), 0.5, 0.02);
    // A new fade starts from where the running one stands.
    music->fade(1, 0.25);
    advance(0.125);
    EXPECT_NEAR(music->volume(), 0.75, 0.05);
    advance(0.2);
    EXPECT_DOUBLE_EQ(music->volume(), 1);
    music->fade(0.2, 0);
    EXPECT_DOUBLE_EQ(music->volume(), 0.2) << "no duration: at once";
    advance(3.5);
    EXPECT_DOUBLE_EQ(music->volume(), 0.2);
  }
  platform::setMainQueue(nullptr);
}

TEST(IntroMusicTests, WhatCannotBePlayedIsRefusedWithItsReason) {
  MusicFolder f;
  auto sink = std::make_shared<platform::MemoryLogSink>();
  platform::setLogSink(sink);
  auto noise = f.folder / "noise.m4a";
  { std::ofstream(noise) << "these bytes are no recording"; }
  EXPECT_EQ(IntroMusic::open(noise, silentSink), nullptr);
  EXPECT_EQ(IntroMusic::open(f.folder / "gone.m4a", silentSink), nullptr);
  platform::setLogSink(nullptr);
  auto lines = sink->messages("intro");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("Introens musik kunne ikke åbnes: ")) << lines[0];
  EXPECT_GT(lines[0].size(), std::string("Introens musik kunne ikke åbnes: ").size());
  EXPECT_EQ(lines[1], "Introens musik kunne ikke åbnes: the file does not exist");
}

// The bundle carries the intro's own track, which the player opens as it opens any recording:
// it lasts the intro's timeline, 9.08 s, whose music fades from the drop at 6.08 s.
TEST(IntroMusicTests, TheBundleCarriesTheIntrosTrack) {
  auto file = std::filesystem::path(KIVO_BUNDLE_PATH) / "Contents/Helpers/Kivo.app/Contents/Resources/IntroMusic.m4a";
  ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
  auto music = IntroMusic::open(file, silentSink);
  ASSERT_NE(music, nullptr);
  ASSERT_TRUE(music->duration().has_value());
  EXPECT_NEAR(*music->duration(), 9.08, 0.03);
}

// The loudness of the bundle's track, decoded as a player hears it: the root mean square of
// each 10 ms of its mono samples.
std::vector<double> loudnessOf(const std::filesystem::path& file, const std::filesystem::path& decoded) {
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  std::string description = "filesrc location=\"" + file.string() +
                            "\" ! decodebin ! audioconvert ! audioresample ! "
                            "audio/x-raw,format=S16LE,channels=1,rate=44100 ! wavenc ! filesink location=\"" +
                            decoded.string() + "\"";
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  EXPECT_NE(pipeline, nullptr) << (error ? error->message : "");
  if (error) g_error_free(error);
  if (!pipeline) return {};
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* done = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  EXPECT_TRUE(done && GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS) << "the track decodes";
  if (done) gst_message_unref(done);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);

  // The samples are the WAV file's "data" chunk.
  std::ifstream wav(decoded, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(wav)), {});
  std::size_t at = 12;
  std::string_view samples;
  while (at + 8 <= bytes.size()) {
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) {
      samples = std::string_view(bytes).substr(at + 8, size);
      break;
    }
    at += 8 + size + (size & 1);
  }
  constexpr std::size_t window = 441;
  std::vector<double> loudness;
  for (std::size_t first = 0; (first + window) * 2 <= samples.size(); first += window) {
    double sum = 0;
    for (std::size_t i = first; i < first + window; ++i) {
      std::int16_t sample = 0;
      std::memcpy(&sample, samples.data() + i * 2, 2);
      sum += double(sample) * sample;
    }
    loudness.push_back(std::sqrt(sum / window));
  }
  return loudness;
}

// The track's drop is where the intro's timeline puts it: the first 10 ms that sound more than
// four times as loud as the 100 ms before them, and loud by the track's own measure, begin at
// 6.08 s; before it the music builds up, so the jump is the drop's and not the track's start.
TEST(IntroMusicTests, TheBundlesTrackDropsAtSixPointZeroEightSeconds) {
  auto file = std::filesystem::path(KIVO_BUNDLE_PATH) / "Contents/Helpers/Kivo.app/Contents/Resources/IntroMusic.m4a";
  ASSERT_TRUE(std::filesystem::is_regular_file(file)) << file;
  MusicFolder f;
  auto loudness = loudnessOf(file, f.folder / "decoded.wav");
  ASSERT_NEAR(loudness.size() / 100.0, 9.08, 0.03) << "the decoded track lasts the timeline";
  const double loudest = *std::max_element(loudness.begin(), loudness.end());
  std::optional<double> drop;
  for (std::size_t i = 10; i < loudness.size() && !drop; ++i) {
    double before = std::accumulate(loudness.begin() + long(i) - 10, loudness.begin() + long(i), 0.0) / 10;
    if (loudness[i] > 4 * before + 50 && loudness[i] > 0.2 * loudest) drop = i / 100.0;
  }
  ASSERT_TRUE(drop) << "no jump in loudness";
  EXPECT_NEAR(*drop, 6.08, 0.015);
  const double buildUp = std::accumulate(loudness.begin() + 100, loudness.begin() + 550, 0.0) / 450;
  EXPECT_GT(buildUp, 0.05 * loudest) << "the build-up before the drop is heard";
}

}  // namespace
}  // namespace kivo
