/*
 * Checks that one rescan runs at a time: begin refuses while one is running, and finish asks for a
 * single further rescan if any refused request was forced.
 */
#include "core/search/RescanGate.h"

#include <gtest/gtest.h>

namespace {

TEST(RescanGate, ForcedRequestsDuringARescanGiveOneMore) {
  kivo::RescanGate gate;
  EXPECT_TRUE(gate.begin(false));
  EXPECT_FALSE(gate.begin(false));
  EXPECT_FALSE(gate.finish());  // unforced requests were dropped
  EXPECT_EQ(gate, kivo::RescanGate{});

  EXPECT_TRUE(gate.begin(true));
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(gate.begin(true));
  }
  EXPECT_TRUE(gate.finish());
  EXPECT_TRUE(gate.begin(true));  // the one further rescan
  EXPECT_FALSE(gate.finish());
}

}  // namespace
