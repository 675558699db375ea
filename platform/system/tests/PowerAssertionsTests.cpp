/*
 * Checks how simulated power assertions are created, held, timed out and refused. The fixture
 * supplies a manual clock and a main-queue loop, so a timeout passes only when a test advances the
 * clock and then drains the loop. A release by the caller or by timeout takes the assertion out of
 * held().
 */
#include "platform/system/SimulatedPowerAssertions.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::chrono_literals;

// A timeout of 0 sets no limit: such an assertion is still held after the 600 seconds that end the
// timed one.
PowerAssertionRequest request(std::string_view type, double timeout = 0) {
  return {std::string(type), "Kivo", "Reading", "Kivo is keeping this Mac awake.", timeout};
}

class SimulatedPowerTest : public ::testing::Test {
 protected:
  SimulatedPowerTest() : loop(clock) { setMainQueue(&loop); }
  ~SimulatedPowerTest() override { setMainQueue(nullptr); }
  ManualClock clock;
  RunLoop loop;
};

TEST_F(SimulatedPowerTest, AnAssertionIsHeldUntilReleasedOnce) {
  SimulatedPowerAssertions power;
  auto id = power.create(request(PowerAssertionType::preventUserIdleDisplaySleep));
  ASSERT_TRUE(id);
  EXPECT_EQ(power.held().at(*id).details, "Reading");
  EXPECT_EQ(power.release(*id), PowerAssertionStatus::success);
  EXPECT_EQ(power.release(*id), PowerAssertionStatus::notFound);
  EXPECT_TRUE(power.held().empty());
}

TEST_F(SimulatedPowerTest, ATimedAssertionIsReleasedByTheSystemWhenItsTimeIsUp) {
  SimulatedPowerAssertions power;
  auto timed = power.create(request(PowerAssertionType::preventUserIdleSystemSleep, 600));
  auto open = power.create(request(PowerAssertionType::preventDiskIdle));
  ASSERT_TRUE(timed && open);
  // At 599 seconds the limit of 600 is one short and both are held; the next second reaches it.
  clock.advance(599s);
  loop.drain();
  EXPECT_EQ(power.held().size(), 2u);
  clock.advance(1s);
  loop.drain();
  EXPECT_EQ(power.released(), std::vector<PowerAssertionID>{*timed});
  EXPECT_TRUE(power.held().contains(*open));
}

TEST_F(SimulatedPowerTest, BadRequestsAndInjectedFailuresAreRefused) {
  SimulatedPowerAssertions power;
  EXPECT_EQ(power.create(request("PreventNothing")).error(), PowerAssertionStatus::badArgument);
  // One more create() succeeds, the one after it fails with this status, and then the injected
  // failure is used up.
  power.failAfter(1, PowerAssertionStatus::notPermitted);
  EXPECT_TRUE(power.create(request(PowerAssertionType::preventDiskIdle)));
  EXPECT_EQ(power.create(request(PowerAssertionType::preventDiskIdle)).error(), PowerAssertionStatus::notPermitted);
  EXPECT_TRUE(power.create(request(PowerAssertionType::preventDiskIdle)));
}

}  // namespace
}  // namespace platform
