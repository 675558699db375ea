#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/graphics/detail/Text.h"
#include "platform/graphics/tests/Artifacts.h"

namespace platform {
namespace {

struct Ink {
  double coverage = 0;   // summed alpha of every drawn pixel, in pixels
  int colourful = 0;     // pixels whose channels differ widely: colour, not grey
};

Ink drawAndMeasure(const std::string& s, Font font, const std::string& artifact = {}) {
  auto bitmap = BitmapContext::make(Size{220, 40}, 2);
  EXPECT_TRUE(bitmap);
  TextLayout(AttributedString(s, {font, Color::black(), 0})).draw(bitmap->context(), {4, 6});
  if (!artifact.empty()) testing::writeArtifact(*bitmap, artifact);
  Ink ink;
  for (int y = 0; y < bitmap->pixelHeight(); ++y) {
    for (int x = 0; x < bitmap->pixelWidth(); ++x) {
      Rgba8 p = bitmap->pixel(x, y);
      ink.coverage += p.alpha / 255.0;
      int spread = std::max({p.red, p.green, p.blue}) - std::min({p.red, p.green, p.blue});
      if (p.alpha > 128 && spread > 80) ++ink.colourful;
    }
  }
  return ink;
}

TEST(Font, TheInterfaceFamilyHasRealWeightsAndTheyLookDifferent) {
  EXPECT_TRUE(detail::missingFontFamilies().empty());
  std::vector<double> inks;
  for (FontWeight w : {FontWeight::light, FontWeight::regular, FontWeight::medium, FontWeight::semibold,
                       FontWeight::bold}) {
    inks.push_back(drawAndMeasure("Settings Kivo", Font::system(15, w)).coverage);
  }
  // Each step up in weight lays down more ink: a real face per weight, not one face made bold.
  for (std::size_t i = 1; i < inks.size(); ++i) EXPECT_GT(inks[i], inks[i - 1] * 1.04) << i;
  // Widths follow the faces too.
  double regular = TextLayout::measure(AttributedString("Settings", {Font::system(13), Color::black(), 0})).width;
  double medium =
      TextLayout::measure(AttributedString("Settings", {Font::system(13, FontWeight::medium), Color::black(), 0})).width;
  EXPECT_GT(medium, regular);
}

TEST(Font, EmojiShowInColourAndOtherScriptsFallBack) {
  EXPECT_EQ(drawAndMeasure("Kivo 123 #", Font::system(20)).colourful, 0);  // text stays text
  // A face DejaVu has too (the grinning face), one that is text unless its selector asks for
  // emoji (the heart), and one only the emoji font has (the party popper).
  for (const char* emoji : {"\xF0\x9F\x98\x80", "\xE2\x9D\xA4\xEF\xB8\x8F", "\xF0\x9F\x8E\x89"}) {
    EXPECT_GT(drawAndMeasure(emoji, Font::system(20)).colourful, 50) << emoji;
  }
  // The emoji are drawn at the text's size, not at the size of the font's bitmaps.
  Size line = TextLayout::measure(AttributedString("Kivo \xF0\x9F\x98\x80", {Font::system(20), Color::black(), 0}));
  EXPECT_LT(line.height, 30);
  drawAndMeasure("Kivo \xF0\x9F\x8E\x89\xF0\x9F\x98\x80 \xE2\x9D\xA4\xEF\xB8\x8F \xF0\x9F\x91\x8D", Font::system(20),
                 "font-emoji");
  // A character Inter lacks (Hebrew) is drawn by the fallback rather than as nothing.
  EXPECT_GT(drawAndMeasure("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", Font::system(20)).coverage, 50);
}

TEST(Font, MonospacedDigitsKeepACountdownFromJittering) {
  auto width = [](const char* text, Font font) {
    return TextLayout::measure(AttributedString(text, {font, Color::black(), 0})).width;
  };
  Font tabular = Font::monospacedDigitSystem(11);
  EXPECT_NEAR(width("11:11", tabular), width("40:08", tabular), 1e-6);
  EXPECT_LT(width("11:11", Font::system(11)), width("40:08", Font::system(11)) - 0.5);  // Inter's own figures
  EXPECT_TRUE(tabular.withSize(13).hasMonospacedDigits());
  EXPECT_FALSE(tabular == Font::system(11));
}

TEST(Font, AFamilyWithoutFilesIsLoggedAndTheRestServes) {
  auto sink = std::make_shared<MemoryLogSink>();
  setLogSink(sink);
  const detail::FontFace faces[] = {
      {"Kivo Absent Sans", "Regular", "/nonexistent/KivoAbsent-Regular.otf"},
      {"Kivo Absent Sans", "Bold", "/nonexistent/KivoAbsent-Bold.otf"},
      {Font::kFallbackFamily, "Book", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
  };
  auto set = detail::buildPrivateFontSet(faces);
  setLogSink(nullptr);
  EXPECT_NE(set.config, nullptr);
  EXPECT_EQ(set.missing, std::set<std::string>{"Kivo Absent Sans"});
  // One line for the family, not one per file.
  EXPECT_EQ(sink->messages("fonts"), std::vector<std::string>{
                                         "The font family \"Kivo Absent Sans\" is not installed; its text falls back "
                                         "to DejaVu Sans"});
  if (set.config) FcConfigDestroy(set.config);
}

TEST(Font, AHandLetteredFaceIsFoundByItsPostScriptName) {
  auto hand = Font::named("ComicNeue-Regular", 18);
  ASSERT_TRUE(hand) << "the setup script installs fonts-comic-neue";
  EXPECT_EQ(hand->family(), Font::kHandLetteredFamily);
  EXPECT_EQ(hand->size(), 18);
  EXPECT_FALSE(Font::named("KivoAbsentHand-Regular", 18));
  EXPECT_FALSE(Font::named("", 18));
  // It is drawn in its own face, not in the interface family's.
  auto width = [](const Font& font) {
    return TextLayout::measure(AttributedString("Type your shortcut", {font, Color::black(), 0})).width;
  };
  EXPECT_GT(std::abs(width(*hand) - width(Font::system(18))), 2);
  EXPECT_NE(hand->metrics().ascent, Font::system(18).metrics().ascent);
  EXPECT_EQ(detail::missingFontFamilies().count(Font::kHandLetteredFamily), 0u);

  // A hand-lettered face the machine lacks is simply not there: nothing is logged for it.
  auto sink = std::make_shared<MemoryLogSink>();
  setLogSink(sink);
  const detail::FontFace faces[] = {
      {"Kivo Absent Hand", nullptr, "/nonexistent/KivoAbsentHand.ttf", "KivoAbsentHand", true},
      {Font::kHandLetteredFamily, "Regular", "/nonexistent/ComicNeue-Regular.otf", "ComicNeue-Regular", true},
      {Font::kFallbackFamily, "Book", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
  };
  auto set = detail::buildPrivateFontSet(faces);
  setLogSink(nullptr);
  EXPECT_TRUE(set.missing.empty());
  EXPECT_TRUE(sink->messages("fonts").empty());
  // Not where Debian puts it, so the system's fontconfig found it by its PostScript name.
  EXPECT_EQ(set.postScriptFamilies, (std::map<std::string, std::string>{{"ComicNeue-Regular", "Comic Neue"}}));
  if (set.config) FcConfigDestroy(set.config);
}

}  // namespace
}  // namespace platform
