/*
 * Checks the emoji catalogue, the keyword search and the drawing of emoji as text. Loading and
 * searching both take a list of languages, whose order decides which name is shown and which hits
 * come first. The drawing test takes its sample from the catalogue's group table, lays it out in
 * the system font and counts coloured pixels in a bitmap.
 */
#include "Kivo/services/EmojiLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "core/sources/Emoji.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/TextLayout.h"

namespace kivo {
namespace {

TEST(EmojiLibraryTests, NamesComeInTheFirstLanguageWithEnglishBesideIt) {
  struct Case {
    std::vector<std::string> languages;
    std::string name;
    std::string englishName;
  };
  // French supplies no name here, so the English one fills both fields. That works only because
  // "en" is in the list; {"fr"} alone fails to load further down.
  for (const auto& c : std::vector<Case>{{{"da", "en"}, "grinende ansigt", "grinning face"},
                                         {{"en"}, "grinning face", "grinning face"},
                                         {{"fr", "en"}, "grinning face", "grinning face"}}) {
    auto catalog = EmojiLibrary::load(c.languages);
    ASSERT_TRUE(catalog);
    ASSERT_TRUE(catalog->index().contains("😀"));
    int position = catalog->index().at("😀");
    EXPECT_EQ(catalog->nameAt(position), c.name);
    EXPECT_EQ(catalog->records()[static_cast<std::size_t>(position)].englishName, c.englishName);
    EXPECT_GT(catalog->count(), 1800u);
    // The list holds base emoji only, without skin tone variants. ASSERT ends the test at the
    // first one found, so a bad list gives one message and not hundreds.
    for (const auto& record : catalog->records()) ASSERT_FALSE(Emoji::hasSkinTone(record.emoji)) << record.emoji;
    // Every member of the browse groups has a name.
    EXPECT_TRUE(catalog->ungrouped().empty());
  }
  // The sink serves the whole process. The check on the next line is an EXPECT so that the test
  // goes on and takes the sink out again even when it fails.
  platform::setLogSink(std::make_shared<platform::MemoryLogSink>());
  EXPECT_FALSE(EmojiLibrary::load({"fr"}));
  platform::setLogSink(nullptr);
}

TEST(EmojiLibraryTests, KeywordsFollowTheLanguagesAndListEachEmojiOnce) {
  auto both = EmojiLibrary::keywordSearch({"da", "en"}, "Glad");
  auto danish = EmojiLibrary::keywordSearch({"da"}, "glad");
  ASSERT_FALSE(danish.empty());
  EXPECT_NE(std::find(danish.begin(), danish.end(), "😀"), danish.end());
  // Danish hits first, then the English ones not already listed.
  ASSERT_GE(both.size(), danish.size());
  // This form of std::equal reads as many items from the second list as the first one holds, so
  // the size check before it has to stop the test. The searches differ in "Glad" and "glad", so
  // case must not matter either.
  EXPECT_TRUE(std::equal(danish.begin(), danish.end(), both.begin()));
  std::set<std::string> unique(both.begin(), both.end());
  EXPECT_EQ(unique.size(), both.size());
  // Short words match whole keywords only; longer ones also beginnings.
  auto plus = EmojiLibrary::keywordSearch({"en"}, "+1");
  EXPECT_EQ(plus, std::vector<std::string>{"👍"});
  // An empty word is the beginning of every keyword; it must give no hits instead of all of them.
  EXPECT_TRUE(EmojiLibrary::keywordSearch({"en"}, "").empty());
  auto beginning = EmojiLibrary::keywordSearch({"en"}, "thum");
  EXPECT_NE(std::find(beginning.begin(), beginning.end(), "👍"), beginning.end());
}

// The grid draws each emoji as text: the colour emoji font must answer for it, in colour, on a
// light and on a dark panel alike.
TEST(EmojiLibraryTests, EmojiDrawAsTextInColourThroughTheEmojiFont) {
  std::string line;
  // Takes the first line of each group's members. Without a newline, find gives npos and substr
  // takes the whole text.
  for (const auto& group : EmojiCatalog::groupTable()) line += group.members.substr(0, group.members.find('\n')) + "\n";
  for (bool dark : {false, true}) {
    platform::TextAttributes attributes;
    attributes.font = platform::Font::system(24);
    attributes.color = dark ? platform::Color::white(1, 1) : platform::Color::black();
    platform::AttributedString text(line, attributes);
    platform::TextLayout layout(text);
    auto size = layout.size();
    // The 16 extra points leave a margin of 8 on each side, matching the origin the text is drawn
    // at.
    auto bitmap = platform::BitmapContext::make({size.width + 16, size.height + 16}, 2);
    ASSERT_TRUE(bitmap);
    auto& context = bitmap->context();
    context.setFillColor(dark ? platform::Color::sRGB(0.12, 0.12, 0.13) : platform::Color::sRGB(0.97, 0.97, 0.98));
    context.fillAll();
    layout.draw(context, {8, 8});
    int coloured = 0;
    // Stepping by two both ways looks at a quarter of the pixels, hence the division by 4 below;
    // the 20 asks for more than 5 percent of those. A bitmap of 200 × 400 pixels gives 20,000
    // samples, of which over 1,000 must be coloured.
    for (int y = 0; y < bitmap->pixelHeight(); y += 2) {
      for (int x = 0; x < bitmap->pixelWidth(); x += 2) {
        auto p = bitmap->pixel(x, y);
        int spread = std::max({p.red, p.green, p.blue}) - std::min({p.red, p.green, p.blue});
        coloured += spread > 80;
      }
    }
    // Monochrome glyphs (a font without colour) would leave the page grey.
    EXPECT_GT(coloured, bitmap->pixelWidth() * bitmap->pixelHeight() / 4 / 20);
    if (const char* folder = std::getenv("KIVO_ARTIFACTS")) {
      std::filesystem::create_directories(folder);
      auto image = bitmap->makeImage();
      ASSERT_TRUE(image);
      (void)image->writePNG(std::filesystem::path(folder) / (std::string("emoji-text-") + (dark ? "dark" : "light") + ".png"));
    }
  }
}

}  // namespace
}  // namespace kivo
