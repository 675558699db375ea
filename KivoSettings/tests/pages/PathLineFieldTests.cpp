/*
 * Checks how a path line is cut to fit its width: characters leave the middle of the path for an
 * ellipsis while the tail after it stays whole. The first test calls the static fitting functions
 * with measured widths, and the second resizes a real field and watches its measurement counter.
 */
#include "KivoSettings/pages/PathLineField.h"

#include <gtest/gtest.h>

#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

// Uses the same 11 point system font as the label handed to fittedText, so a width from here is
// exactly the room that text needs.
double widthOf(const std::string& text) {
  auto label = platform::TextField::label(text);
  label->setFont(platform::Font::system(11));
  return label->intrinsicContentSize().width;
}

TEST(PathLineFieldTests, OnlyThePathShortensInItsMiddleKeepingTheTailWhole) {
  const std::string path = "/Users/ada/Documents/Notes1";  // 27 characters
  const std::string tail = " \u00b7 3 levels";
  auto characters = platform::TextServices::graphemeClusters(path);
  ASSERT_EQ(characters.size(), 27u);
  auto measure = platform::TextField::label("");
  measure->setFont(platform::Font::system(11));
  struct Case {
    double room;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {widthOf(path + tail) + 1, path + tail},
      {widthOf(PathLineField::shortenedText(12, characters, tail)), "/Users\u2026Notes1" + tail},
      {widthOf(PathLineField::shortenedText(13, characters, tail)), "/Users/\u2026Notes1" + tail},
      {5, "/\u20261" + tail},  // even the shortest form is too wide: it is what shows
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathLineField::fittedText(path, tail, *measure, c.room), c.shown) << c.room;
  }
  // A path of two characters is never shortened.
  EXPECT_EQ(PathLineField::fittedText("~/", tail, *measure, 5), "~/" + tail);
}

TEST(PathLineFieldTests, AResizeToTheSameWidthMeasuresOnceAndTheWholeTextStaysAccessible) {
  PathLineField field;
  field.setFont(platform::Font::system(11));
  field.setPath("/Users/ada/Documents/A very long folder name", " \u00b7 Skips nothing");
  double whole = field.intrinsicContentSize().width;
  // Half the natural width forces a cut.
  field.setFrameSize({whole / 2, 14});
  int measured = field.measurements();
  EXPECT_GT(measured, 0);
  EXPECT_NE(field.stringValue(), field.path() + field.tail());
  EXPECT_TRUE(field.stringValue().ends_with(" \u00b7 Skips nothing"));
  field.setFrameSize({whole / 2, 14});
  EXPECT_EQ(field.measurements(), measured);
  EXPECT_EQ(std::get<std::string>(field.accessibilityValue()), field.path() + field.tail());
  // The width stays the same after this, so new measurements can come only from the font change.
  field.setFont(platform::Font::system(12));
  field.setFrameSize({whole / 2, 14});
  EXPECT_GT(field.measurements(), measured) << "a new font fits again";
  // Twice the 11 point width also holds the 12 point text, so the full string returns.
  field.setFrameSize({whole * 2, 14});
  EXPECT_EQ(field.stringValue(), field.path() + field.tail());
}

}  // namespace
}  // namespace kivo
