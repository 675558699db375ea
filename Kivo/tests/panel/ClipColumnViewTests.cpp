#include <gtest/gtest.h>

#include <string>

#include "Kivo/panel/ClipColumnView.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/tests/UITestSupport.h"

namespace kivo {
namespace {

using Line = ClipColumnView::PreviewLine;

std::string words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? " " : "") + std::string("word") + std::to_string(i);
  return text;
}

TEST(ClipColumnViewTests, TheLastLineThatFitsEndsInAnEllipsisWhenTheTextGoesOn) {
  double lh = ClipColumnView::lineHeight();
  // Room for three lines of a text of many more.
  auto lines = ClipColumnView::previewLines(words(200), 180, 3 * lh + 2);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines.back().text.ends_with("\u2026")) << lines.back().text;
  EXPECT_FALSE(lines.front().text.ends_with("\u2026"));
  EXPECT_LT(lines[0].top, lines[1].top);
  EXPECT_LE(lines.back().top + lh, 3 * lh + 2);
  // A short text shows whole, without an ellipsis; so does one that fills the box exactly.
  auto whole = ClipColumnView::previewLines("two words", 180, 3 * lh);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(whole.front().text, "two words");
  auto exact = ClipColumnView::previewLines("one\ntwo\nthree", 180, 3 * lh + 1);
  ASSERT_EQ(exact.size(), 3u);
  EXPECT_EQ(exact.back().text, "three");
  // Lines cut by the box at a line break say so as well.
  auto broken = ClipColumnView::previewLines("one\ntwo\nthree\nfour", 180, 2 * lh + 1);
  ASSERT_EQ(broken.size(), 2u);
  EXPECT_EQ(broken.back().text, "two\u2026");
  // No room, no lines.
  EXPECT_TRUE(ClipColumnView::previewLines(words(5), 180, lh - 1).empty());
}

TEST(ClipColumnViewTests, HidingTheColumnForgetsWhatItShowed) {
  platform::testing::UIEnvironment ui;
  ClipColumnView column;
  PanelShape clipboard{PanelLayout{}, PanelShape::Form::clipboard};
  column.setShape(clipboard);
  ASSERT_FALSE(column.isHidden());
  column.showPreview(ClipColumnView::TextPreview{"Hej"});
  int revision = column.previewRevision();
  // The same shape again keeps it; the launcher form hides the column, which forgets.
  column.setShape(clipboard);
  EXPECT_TRUE(column.shownPreview());
  column.setShape({PanelLayout{}, PanelShape::Form::launcher});
  EXPECT_TRUE(column.isHidden());
  EXPECT_FALSE(column.shownPreview());
  EXPECT_FALSE(column.shownDetails());
  // Shown again, it shows nothing until given a clip; the same text then counts as new.
  column.setShape(clipboard);
  EXPECT_FALSE(column.shownPreview());
  column.showPreview(ClipColumnView::TextPreview{"Hej"});
  EXPECT_EQ(column.previewRevision(), revision + 1);
}

}  // namespace
}  // namespace kivo
