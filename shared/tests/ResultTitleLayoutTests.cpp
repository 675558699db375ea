#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include "platform/foundation/TextServices.h"
#include "shared/ResultTitleLayout.h"

namespace kivo {
namespace {

using platform::TextServices::graphemeClusters;

// A measurer with fixed advances per character, so widths are known exactly: "i" 4 points, "m"
// 14, the ellipsis 6, a space 3, anything else 9; every line 16 points tall.
platform::Size fixedAdvance(const platform::AttributedString& text) {
  double width = 0;
  for (const auto& c : graphemeClusters(text.string())) {
    width += c == "i" ? 4 : c == "m" ? 14 : c == "\u2026" ? 6 : c == " " ? 3 : 9;
  }
  return {width, 16};
}

std::string plain(const MeasuredText& text) { return text.text.string.string(); }

class ResultTitleLayoutTests : public ::testing::Test {
 protected:
  TitleStyle style = TitleStyle::standard(platform::Color::black(), platform::Color::sRGB(1, 0, 0),
                                          platform::Color::white(0.5));
  ResultTitleLayout layout{style, fixedAdvance};
};

TEST_F(ResultTitleLayoutTests, OffsetTablesCountUTF16UnitsPerCharacter) {
  // a, e + combining acute (one character, two units), 😀 (a surrogate pair), 👍🏽 (four units).
  std::string text = "ae\u0301\U0001F600\U0001F44D\U0001F3FD";
  EXPECT_EQ(ResultTitleLayout::characterUTF16Offsets(text), (std::vector<std::size_t>{0, 1, 3, 5, 9}));
  EXPECT_EQ(ResultTitleLayout::characterByteOffsets(text), (std::vector<std::size_t>{0, 1, 4, 8, 16}));
  EXPECT_EQ(ResultTitleLayout::characterUTF16Offsets(""), (std::vector<std::size_t>{0}));
}

TEST_F(ResultTitleLayoutTests, MatchedCharactersAreStrongAndAccentedWholeCharacters) {
  std::string name = "a\U0001F600b";
  auto title = layout.highlightedTitle(name, {1, -1, 3, 99}, TitleAlignment::left);
  EXPECT_EQ(title.string.string(), name);
  ASSERT_EQ(title.string.runs().size(), 3u);
  const auto& runs = title.string.runs();
  EXPECT_EQ(runs[0].attributes, layout.titleAttributes());
  // The whole emoji (four bytes) is highlighted; indexes past the end or below 0 add nothing.
  EXPECT_EQ(runs[1].start, 1u);
  EXPECT_EQ(runs[1].length, 4u);
  EXPECT_EQ(runs[1].attributes.font, style.matchedFont);
  EXPECT_EQ(runs[1].attributes.color, style.accent);
  EXPECT_EQ(runs[2].attributes, layout.titleAttributes());
  EXPECT_EQ(title.paragraph.lineBreak, LineBreak::truncateTail);
}

TEST_F(ResultTitleLayoutTests, FittingFollowsTheWidth) {
  struct Case {
    const char* name;
    double width;
    const char* expected;
  };
  for (auto c : {
           Case{"Kivo", 36, "Kivo"},               // exactly fits: unchanged
           Case{"Kivo", 5, "\u2026"},              // narrower than the ellipsis
           Case{"W", 7, "\u2026"},                 // one character that does not fit
           Case{"Hello world", 60, "Hello\u2026"},  // "Hello " + … would fit too: the space goes
           Case{"Hello world", 62, "Hello\u2026"},  // "Hello w…" needs 63
           Case{"Hello world", 63, "Hello w\u2026"},
           Case{"", 0, ""},
       }) {
    auto fitted = layout.fitAttributedTitle(c.name, {}, TitleAlignment::left, c.width);
    EXPECT_EQ(plain(fitted), c.expected) << c.name << " in " << c.width;
    // The ellipsis alone is the fallback even where it is wider than the space.
    if (c.width >= 6) {
      EXPECT_LE(fitted.width, c.width) << c.name;
    }
    EXPECT_EQ(fitted.height, 16);
  }
  // Highlights survive both the whole title and a cut one.
  auto whole = layout.fitAttributedTitle("Kivo", {0}, TitleAlignment::left, 100);
  EXPECT_EQ(whole.text.string.runs().front().attributes.color, style.accent);
  auto cut = layout.fitAttributedTitle("Kivo launcher", {0, 12}, TitleAlignment::left, 40);
  EXPECT_EQ(cut.text.string.runs().front().attributes.color, style.accent);
  EXPECT_EQ(cut.text.string.runs().back().attributes, layout.titleAttributes());  // the ellipsis
}

TEST_F(ResultTitleLayoutTests, TheSearchFindsTheLongestFittingPrefixInFewMeasurements) {
  std::string name = "Kivo finds    mini apps, files and images in milliseconds while you type";
  auto characters = graphemeClusters(name);
  auto full = fixedAdvance(platform::AttributedString(name, {})).width;
  for (double width = 6; width < full; width += 1) {
    // The longest prefix, backed off over spaces, that fits with the ellipsis.
    std::string expected = "\u2026";
    for (std::size_t k = 1; k < characters.size(); ++k) {
      if (characters[k - 1] == " ") continue;
      std::string prefix;
      for (std::size_t i = 0; i < k; ++i) prefix += characters[i];
      if (fixedAdvance(platform::AttributedString(prefix + "\u2026", {})).width <= width) expected = prefix + "\u2026";
    }
    auto fitted = layout.fitAttributedTitle(name, {}, TitleAlignment::left, width);
    ASSERT_EQ(plain(fitted), expected) << "width " << width;
    EXPECT_LE(layout.lastFitMeasurements(), 14) << "width " << width;
  }
}

// Where the text's own advances are known, the cut is read from them and only measured to be
// sure: the same longest prefix, in one or two measurements.
TEST_F(ResultTitleLayoutTests, KnownAdvancesFindTheSamePrefixInOneOrTwoMeasurements) {
  auto advances = [](const platform::AttributedString& text, const std::vector<std::size_t>& offsets) {
    std::vector<double> along;
    for (std::size_t offset : offsets) along.push_back(fixedAdvance(platform::AttributedString(text.string().substr(0, offset), {})).width);
    return std::optional(along);
  };
  ResultTitleLayout reading{style, fixedAdvance, advances};
  std::string name = "Kivo finds    mini apps, files and images in milliseconds while you type";
  auto full = fixedAdvance(platform::AttributedString(name, {})).width;
  for (double width = 6; width < full; width += 1) {
    auto searched = layout.fitAttributedTitle(name, {}, TitleAlignment::left, width);
    auto read = reading.fitAttributedTitle(name, {}, TitleAlignment::left, width);
    ASSERT_EQ(plain(read), plain(searched)) << "width " << width;
    EXPECT_LE(reading.lastFitMeasurements(), 2) << "width " << width;
  }
}

TEST_F(ResultTitleLayoutTests, EachAlignmentHasItsOwnEllipsis) {
  const auto& left = layout.titleEllipsis(TitleAlignment::left);
  const auto& centred = layout.titleEllipsis(TitleAlignment::centred);
  EXPECT_EQ(left.text.paragraph.alignment, platform::TextAlignment::left);
  EXPECT_EQ(centred.text.paragraph.alignment, platform::TextAlignment::center);
  EXPECT_EQ(&layout.titleEllipsis(TitleAlignment::left), &left);
  EXPECT_EQ(left.width, 6);
  auto card = layout.fitAttributedTitle("Hello world", {}, TitleAlignment::centred, 60);
  EXPECT_EQ(card.text.paragraph.alignment, platform::TextAlignment::center);
}

TEST_F(ResultTitleLayoutTests, SubtitlesCarryTheirTruncation) {
  auto path = layout.subtitleText("~/Documents/Reports", LineBreak::truncateHead);
  EXPECT_EQ(path.paragraph.lineBreak, LineBreak::truncateHead);
  EXPECT_EQ(path.string.runs().front().attributes.font, style.subtitleFont);
  EXPECT_EQ(path.string.runs().front().attributes.color, style.secondary);
  EXPECT_EQ(layout.subtitleText("Calculator", LineBreak::truncateTail).paragraph.lineBreak, LineBreak::truncateTail);
}

// With the real text system: a title fitted to a width does not exceed it when measured again.
TEST(ResultTitleLayoutTextTests, RealMeasurementsFitTheWidth) {
  ResultTitleLayout real(TitleStyle::standard(platform::Color::black(), platform::Color::sRGB(0, 0, 1),
                                              platform::Color::white(0.4)));
  auto fitted = real.fitAttributedTitle("Systemindstillinger for tastatur og mus", {0, 1, 2}, TitleAlignment::left, 120);
  EXPECT_TRUE(plain(fitted).ends_with("\u2026"));
  EXPECT_LE(platform::TextLayout::measure(fitted.text.string).width, 120);
  EXPECT_GT(fitted.height, 0);
}

// With the text system's own shaping, reading the cut from the advances of the title's layout
// gives what searching gives, highlighted or not, and needs fewer measurements over all.
TEST(ResultTitleLayoutTextTests, AdvancesOfTheShapedTitleCutWhereTheSearchCuts) {
  std::map<std::string, std::shared_ptr<platform::TextLayout>> laid;
  auto keep = [&](const platform::AttributedString& text) {
    auto layout = std::make_shared<platform::TextLayout>(text);
    laid[text.string()] = layout;
    return layout->size();
  };
  auto advances = [&](const platform::AttributedString& text, const std::vector<std::size_t>& offsets) {
    auto found = laid.find(text.string());
    return found == laid.end() ? std::nullopt : found->second->advancesAt(offsets);
  };
  auto style = TitleStyle::standard(platform::Color::black(), platform::Color::sRGB(0, 0, 1), platform::Color::white(0.4));
  ResultTitleLayout searching(style);
  ResultTitleLayout reading(style, keep, advances);
  struct Case {
    std::string name;
    std::vector<int> matched;
  };
  const Case cases[] = {{"Program 12 Writer", {0, 2}},
                        {"Systemindstillinger for tastatur og mus", {0, 1, 2}},
                        {"office affluent \u00e6bler og r\u00f8dgr\u00f8d", {1, 2, 3}},
                        {"AVA Tower WAVE", {}},
                        {"Kivo \U0001F680 launches it all", {5}}};
  int searches = 0, reads = 0;
  for (const Case& c : cases) {
    for (double width = 30; width < 240; width += 7.5) {
      auto searched = searching.fitAttributedTitle(c.name, c.matched, TitleAlignment::centred, width);
      searches += searching.lastFitMeasurements();
      auto read = reading.fitAttributedTitle(c.name, c.matched, TitleAlignment::centred, width);
      reads += reading.lastFitMeasurements();
      EXPECT_EQ(plain(read), plain(searched)) << c.name << " in " << width;
      EXPECT_EQ(read.width, searched.width) << c.name << " in " << width;
      EXPECT_LE(reading.lastFitMeasurements(), std::max(2, searching.lastFitMeasurements())) << c.name << " in " << width;
    }
  }
  EXPECT_LT(reads, searches);
}

}  // namespace
}  // namespace kivo
