/*
 * Sends log lines and one timed interval through an installed memory sink and reads them back. The
 * sink is global to the process, so the test takes it out again before checking what it holds.
 */
#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Log, LinesAndIntervalsReachTheInstalledSink) {
  auto sink = std::make_shared<platform::MemoryLogSink>();
  platform::setLogSink(sink);
  platform::Logger log("dk.brenvald.kivo", "launcher");
  log.notice("Panelet åbnet");
  log.error("Kunne ikke læse filen");
  platform::Logger("dk.brenvald.kivo", "app").info("Start");

  platform::ManualClock clock;
  // The manual clock moves only when advanced, so the duration can be compared exactly.
  platform::Signposter signposter("dk.brenvald.kivo", "launcher", clock);
  auto interval = signposter.beginInterval("keystroke");
  clock.advance(1500us);
  EXPECT_EQ(signposter.endInterval(interval, "done"), 1500us);
  EXPECT_EQ(signposter.endInterval(interval), 0ns);  // a closed interval is not closed twice
  platform::setLogSink(nullptr);

  auto entries = sink->entries();
  // Two launcher lines and one app line; the interval is kept apart from them.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].level, platform::LogLevel::error);
  EXPECT_EQ(entries[1].subsystem, "dk.brenvald.kivo");
  EXPECT_EQ(sink->messages("launcher"), (std::vector<std::string>{"Panelet åbnet", "Kunne ikke læse filen"}));
  auto intervals = sink->intervals();
  ASSERT_EQ(intervals.size(), 1u);
  EXPECT_EQ(intervals[0].name, "keystroke");
  EXPECT_EQ(intervals[0].endMessage, "done");
  EXPECT_EQ(intervals[0].duration, 1500us);
}
