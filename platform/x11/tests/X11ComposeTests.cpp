#include "platform/x11/X11Compose.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace platform {
namespace {

class X11ComposeTest : public ::testing::Test {
 protected:
  X11ComposeTest() : context(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {}
  ~X11ComposeTest() override { xkb_context_unref(context); }
  xkb_context* context;
};

TEST_F(X11ComposeTest, DeadKeysComposeWithTheNextLetter) {
  // A bare "C" locale still composes: it falls back to the UTF-8 table.
  X11Compose compose(context, "C");
  ASSERT_TRUE(compose.hasTable());
  EXPECT_EQ(compose.feed(XKB_KEY_dead_acute).outcome, X11Compose::Outcome::composing);
  EXPECT_TRUE(compose.isComposing());
  // A modifier pressed inside a sequence leaves it going.
  EXPECT_EQ(compose.feed(XKB_KEY_Shift_L).outcome, X11Compose::Outcome::passThrough);
  auto step = compose.feed(XKB_KEY_E);
  EXPECT_EQ(step.outcome, X11Compose::Outcome::composed);
  EXPECT_EQ(step.text, "É");
  EXPECT_FALSE(compose.isComposing());

  EXPECT_EQ(compose.feed(XKB_KEY_Multi_key).outcome, X11Compose::Outcome::composing);
  EXPECT_EQ(compose.feed(XKB_KEY_o).outcome, X11Compose::Outcome::composing);
  EXPECT_EQ(compose.feed(XKB_KEY_slash).text, "ø");
}

TEST_F(X11ComposeTest, ALetterOutsideASequencePassesAndAWrongOneCancels) {
  X11Compose compose(context, "en_US.UTF-8");
  EXPECT_EQ(compose.feed(XKB_KEY_a).outcome, X11Compose::Outcome::passThrough);
  EXPECT_EQ(compose.feed(XKB_KEY_dead_acute).outcome, X11Compose::Outcome::composing);
  EXPECT_EQ(compose.feed(XKB_KEY_Tab).outcome, X11Compose::Outcome::cancelled);
  // After a cancel the next key starts afresh.
  EXPECT_EQ(compose.feed(XKB_KEY_b).outcome, X11Compose::Outcome::passThrough);
}

}  // namespace
}  // namespace platform
