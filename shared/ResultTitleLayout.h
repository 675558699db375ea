#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/TextLayout.h"

namespace kivo {

enum class TitleAlignment { left, centred };
enum class LineBreak { truncateTail, truncateHead };

// How a text is set within its box: what the result views hand to the text system with it.
struct ParagraphStyle {
  platform::TextAlignment alignment = platform::TextAlignment::left;
  LineBreak lineBreak = LineBreak::truncateTail;
  friend bool operator==(const ParagraphStyle&, const ParagraphStyle&) = default;
};

struct StyledText {
  platform::AttributedString string;
  ParagraphStyle paragraph;
  friend bool operator==(const StyledText&, const StyledText&) = default;
};

struct MeasuredText {
  StyledText text;
  double width = 0;
  double height = 0;
};

// The fonts and the panel palette's colours of titles and subtitles, resolved for the
// appearance the views draw in.
struct TitleStyle {
  platform::Font titleFont = platform::Font::system(13);
  platform::Font matchedFont = platform::Font::system(13, platform::FontWeight::semibold);
  platform::Font subtitleFont = platform::Font::system(11);
  platform::Color primary = platform::Color::black();
  platform::Color accent = platform::Color::sRGB(0, 0.48, 1);
  platform::Color secondary = platform::Color::sRGB(0, 0, 0, 0.5);

  // Body text for titles (emphasized where matched) and subheadline text for subtitles, in the
  // given colours.
  static TitleStyle standard(platform::Color primary, platform::Color accent, platform::Color secondary);
};

// The result rows' and the card's titles: the name with its matched characters in the stronger
// weight and the accent, fitted to a width with an ellipsis, and the one-line subtitle. Main
// thread only. One instance per set of colours; it keeps the ellipsis it measured per alignment.
class ResultTitleLayout final {
 public:
  // How wide and tall a single line of text is; the text system's by default.
  using Measure = std::function<platform::Size(const platform::AttributedString&)>;

  // How far along the text, as the last measure of it laid it out, each byte offset lies; none
  // where that is not known. With it a title that is too wide is cut where its letters say,
  // measured once or twice instead of searched for.
  using Advances =
      std::function<std::optional<std::vector<double>>(const platform::AttributedString&, const std::vector<std::size_t>&)>;

  explicit ResultTitleLayout(TitleStyle style, Measure measure = &platform::TextLayout::measure, Advances advances = {});

  // For a text of n user-perceived characters: 0, then the running total of each character's
  // UTF-16 code units (n + 1 entries). Where the platform's attributed strings are indexed.
  static std::vector<std::size_t> characterUTF16Offsets(std::string_view text);
  // The same table in UTF-8 bytes, which is how our attributed strings are indexed; both tables
  // are indexed by character, so a cut at character i is the same cut in either.
  static std::vector<std::size_t> characterByteOffsets(std::string_view text);

  platform::TextAttributes titleAttributes() const;
  ParagraphStyle titleParagraph(TitleAlignment alignment) const;
  // The name in the title attributes with the characters at `matched` in the matched font and
  // the accent. Indexes outside the name are skipped.
  StyledText highlightedTitle(std::string_view name, const std::vector<int>& matched,
                              TitleAlignment alignment) const;
  // "…" in the title attributes, measured once per alignment.
  const MeasuredText& titleEllipsis(TitleAlignment alignment);
  // The title with everything from character `cut` on replaced by the ellipsis, measured.
  MeasuredText replaceTailWithEllipsis(std::size_t cut, const StyledText& title, const std::vector<std::size_t>& offsets,
                                       const MeasuredText& ellipsis) const;
  // The title fitted to `maxWidth`: whole when it fits, else the longest prefix (never ending in
  // whitespace) followed by the ellipsis, else the ellipsis alone.
  MeasuredText fitAttributedTitle(std::string_view name, const std::vector<int>& matched, TitleAlignment alignment,
                                  double maxWidth);
  // A subtitle: head truncation for a path (its end is what tells paths apart), tail for text.
  StyledText subtitleText(std::string_view text, LineBreak truncation) const;

  // How many candidates the last fit measured, for the benchmark and the tests of the search.
  int lastFitMeasurements() const { return measurements_; }

 private:
  MeasuredText measured(StyledText text) const;

  // The longest cut that fits, found from the text's own advances; none where they are not known.
  std::optional<MeasuredText> fitByAdvances(const MeasuredText& full, const std::vector<std::string>& characters,
                                            const std::vector<std::size_t>& offsets, const MeasuredText& ellipsis,
                                            double maxWidth);

  TitleStyle style_;
  Measure measure_;
  Advances advances_;
  std::array<std::optional<MeasuredText>, 2> ellipses_;
  int measurements_ = 0;
};

}  // namespace kivo
