/*
 * Styles a result's title and subtitle and shortens a title that is too wide, ending it in an
 * ellipsis. fitAttributedTitle() styles and measures the whole name, and when it does not fit
 * looks for the longest cut that does: through fitByAdvances() when letter advances are to be had,
 * otherwise by a search that measures one candidate after another. Cuts count user-perceived
 * characters, and byte offsets turn them into positions in the string. The object keeps its
 * measured ellipses and the count of candidates measured by the latest fit.
 */
#include "shared/ResultTitleLayout.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "design/QorTextStyle.h"
#include "platform/foundation/TextServices.h"

namespace kivo {

namespace {

constexpr std::string_view ellipsisText = "\u2026";

// Whether a user-perceived character is whitespace (a space, a tab, a line break): a cut is
// backed off over these so that no title ends in a space before its ellipsis.
bool isWhitespaceCharacter(std::string_view character) {
  // An empty string also trims to nothing, so it is ruled out first.
  return !character.empty() && platform::TextServices::trimmingWhitespaceAndNewlines(character).empty();
}

std::size_t index(TitleAlignment alignment) { return alignment == TitleAlignment::left ? 0 : 1; }

}  // namespace

TitleStyle TitleStyle::standard(platform::Color primary, platform::Color accent, platform::Color secondary) {
  TitleStyle style;
  style.titleFont = qor::QorTextStyles::font(qor::QorTextStyle::body);
  style.matchedFont = qor::QorTextStyles::font(qor::QorTextStyle::body, true);
  style.subtitleFont = qor::QorTextStyles::font(qor::QorTextStyle::subheadline);
  style.primary = std::move(primary);
  style.accent = std::move(accent);
  style.secondary = std::move(secondary);
  return style;
}

// `advances` may be empty, and titles are then fitted by measuring alone; `measure` is called for
// every title.
ResultTitleLayout::ResultTitleLayout(TitleStyle style, Measure measure, Advances advances)
    : style_(std::move(style)), measure_(std::move(measure)), advances_(std::move(advances)) {}

// One entry more than there are characters, from 0 to the total length: "a😀b" gives 0, 1, 3, 4, as
// the emoji takes two UTF-16 units.
std::vector<std::size_t> ResultTitleLayout::characterUTF16Offsets(std::string_view text) {
  std::vector<std::size_t> offsets{0};
  std::size_t total = 0;
  for (const std::string& character : platform::TextServices::graphemeClusters(text)) {
    total += platform::TextServices::utf16(character).size();
    offsets.push_back(total);
  }
  return offsets;
}

std::vector<std::size_t> ResultTitleLayout::characterByteOffsets(std::string_view text) {
  return platform::TextServices::graphemeBoundaries(text);
}

platform::TextAttributes ResultTitleLayout::titleAttributes() const {
  return platform::TextAttributes{style_.titleFont, style_.primary, 0};
}

ParagraphStyle ResultTitleLayout::titleParagraph(TitleAlignment alignment) const {
  return ParagraphStyle{alignment == TitleAlignment::left ? platform::TextAlignment::left : platform::TextAlignment::center,
                        LineBreak::truncateTail};
}

MeasuredText ResultTitleLayout::measured(StyledText text) const {
  // Measured before the text is moved into the result, which would leave nothing to measure.
  platform::Size size = measure_(text.string);
  return MeasuredText{std::move(text), size.width, size.height};
}

StyledText ResultTitleLayout::highlightedTitle(std::string_view name, const std::vector<int>& matched,
                                               TitleAlignment alignment) const {
  std::vector<std::size_t> offsets = characterByteOffsets(name);
  std::unordered_set<std::size_t> highlighted;
  for (int position : matched) {
    // Positions are character indexes. "Mail" has five offsets, so 3 is kept and 4 dropped;
    // negative ones are turned away before the cast could make them huge. Duplicates merge in the
    // set.
    if (position >= 0 && static_cast<std::size_t>(position) + 1 < offsets.size()) {
      highlighted.insert(static_cast<std::size_t>(position));
    }
  }
  platform::TextAttributes title = titleAttributes();
  platform::TextAttributes strong{style_.matchedFont, style_.accent, 0};
  StyledText text{{}, titleParagraph(alignment)};
  for (std::size_t i = 0; i + 1 < offsets.size(); ++i) {
    text.string.append(std::string(name.substr(offsets[i], offsets[i + 1] - offsets[i])),
                       highlighted.contains(i) ? strong : title);
  }
  return text;
}

// Measured once per alignment and kept, since the paragraph style that goes with the text differs
// between the two.
const MeasuredText& ResultTitleLayout::titleEllipsis(TitleAlignment alignment) {
  auto& slot = ellipses_[index(alignment)];
  if (!slot) {
    slot = measured(StyledText{platform::AttributedString(std::string(ellipsisText), titleAttributes()),
                               titleParagraph(alignment)});
  }
  return *slot;
}

// Keeps the first `cut` characters with their highlighting, adds the ellipsis in the plain title
// style and measures the result: "Mail Merge" cut at 4 becomes "Mail…". A cut past the last offset
// keeps the whole title.
MeasuredText ResultTitleLayout::replaceTailWithEllipsis(std::size_t cut, const StyledText& title,
                                                        const std::vector<std::size_t>& offsets,
                                                        const MeasuredText& ellipsis) const {
  std::size_t end = cut < offsets.size() ? offsets[cut] : title.string.string().size();
  StyledText copy{{}, title.paragraph};
  const std::string& text = title.string.string();
  for (const auto& run : title.string.runs()) {
    if (run.start >= end) break;
    // The run that straddles the end is shortened: one starting at byte 3 with length 5 gives 3
    // bytes when the end is 6.
    std::size_t length = std::min(run.length, end - run.start);
    copy.string.append(text.substr(run.start, length), run.attributes);
  }
  for (const auto& run : ellipsis.text.string.runs()) {
    copy.string.append(ellipsis.text.string.string().substr(run.start, run.length), run.attributes);
  }
  return measured(std::move(copy));
}

MeasuredText ResultTitleLayout::fitAttributedTitle(std::string_view name, const std::vector<int>& matched,
                                                   TitleAlignment alignment, double maxWidth) {
  // Counts the shortened candidates of this call; measuring the full title and the ellipsis is not
  // included.
  measurements_ = 0;
  MeasuredText full = measured(highlightedTitle(name, matched, alignment));
  if (full.width <= maxWidth) return full;
  const MeasuredText ellipsis = titleEllipsis(alignment);
  // The ellipsis is the least that is returned for a title that does not fit, even where it is
  // itself wider than `maxWidth`.
  if (maxWidth < ellipsis.width) return ellipsis;
  std::vector<std::string> characters = platform::TextServices::graphemeClusters(full.text.string.string());
  std::size_t n = characters.size();
  std::vector<std::size_t> offsets = characterByteOffsets(full.text.string.string());
  if (n < 2) return ellipsis;
  if (auto fitted = fitByAdvances(full, characters, offsets, ellipsis, maxWidth)) return std::move(*fitted);

  // Regula falsi between a cut known to fit (lo) and one known not to (hi), with the Illinois
  // rule halving the stale side's excess so that the search does not creep from one end.
  enum class Side { none, fits, tooWide };
  std::size_t lo = 0, hi = n;
  double loWidth = ellipsis.width, hiWidth = full.width + ellipsis.width;
  MeasuredText best = ellipsis;
  std::size_t lastCut = 0;
  Side lastSide = Side::none;
  while (hi > lo + 1) {
    // Guesses the cut by assuming that width grows evenly. With lo 0 at 10 wide, hi 20 at 210 and
    // a `maxWidth` of 100, the fraction is 0.45 and the step 9. The clamp keeps the cut strictly
    // between lo and hi, so the search always moves on.
    double fraction = hiWidth > loWidth ? (maxWidth - loWidth) / (hiWidth - loWidth) : 0;
    double raw = std::floor(fraction * static_cast<double>(hi - lo));
    double upper = static_cast<double>(hi - lo - 1);
    std::size_t step = static_cast<std::size_t>(std::clamp(std::isfinite(raw) ? raw : 1.0, 1.0, upper));
    std::size_t cut = lo + step;
    std::size_t trimmed = cut;
    while (trimmed >= 1 && isWhitespaceCharacter(characters[trimmed - 1])) --trimmed;
    // Only whitespace was added since the last cut that fitted, so the text would be the same: lo
    // moves up without measuring.
    if (trimmed == lastCut) {
      lo = cut;
      continue;
    }
    MeasuredText candidate = replaceTailWithEllipsis(trimmed, full.text, offsets, ellipsis);
    ++measurements_;
    if (candidate.width <= maxWidth) {
      // Second fit in a row: with a `maxWidth` of 100, a hiWidth of 210 becomes 155, which pushes
      // the next guess further up.
      if (lastSide == Side::fits) hiWidth = maxWidth + (hiWidth - maxWidth) * 0.5;
      lastSide = Side::fits;
      lastCut = trimmed;
      lo = cut;
      loWidth = candidate.width;
      best = std::move(candidate);
    } else {
      if (lastSide == Side::tooWide) loWidth = maxWidth - (maxWidth - loWidth) * 0.5;
      lastSide = Side::tooWide;
      // The trimmed text is already too wide, so hi can drop below the cut tried. It stays above
      // lo, because trimming back past lo would have given lastCut.
      hi = trimmed;
      hiWidth = candidate.width;
    }
  }
  return best;
}

std::optional<MeasuredText> ResultTitleLayout::fitByAdvances(const MeasuredText& full,
                                                             const std::vector<std::string>& characters,
                                                             const std::vector<std::size_t>& offsets,
                                                             const MeasuredText& ellipsis, double maxWidth) {
  if (!advances_) return std::nullopt;
  std::optional<std::vector<double>> along = advances_(full.text.string, offsets);
  std::size_t n = characters.size();
  // One advance per offset is needed, as expected() indexes them by cut. Without them the caller
  // falls back to its search.
  if (!along || along->size() != offsets.size()) return std::nullopt;
  // A cut's width is about its letters' advance and the ellipsis; where the two meet, kerning or
  // a joined form may move it a little, so what is expected to fit is measured, and the next cut
  // is measured too unless it overshoots by more than such a difference.
  constexpr double slack = 2;
  auto trimmed = [&](std::size_t cut) {
    while (cut >= 1 && isWhitespaceCharacter(characters[cut - 1])) --cut;
    return cut;
  };
  auto expected = [&](std::size_t cut) { return (*along)[cut] + ellipsis.width; };
  std::size_t cut = 0;
  // Finds the last cut expected to fit, without measuring. With advances 0, 10, 20, 30, 40, an
  // ellipsis of 12 and a `maxWidth` of 35, it is 2: 20 + 12 fits, 30 + 12 does not.
  for (std::size_t k = 1; k < n; ++k) {
    if (trimmed(k) > 0 && expected(trimmed(k)) <= maxWidth) cut = k;
  }
  // Even when no cut is expected to fit, the first is still measured, since the real width may be
  // smaller than the sum.
  if (cut == 0) cut = 1;
  std::optional<MeasuredText> best;
  // Downwards from the expected cut until one fits.
  for (std::size_t k = cut; k >= 1 && !best; --k) {
    std::size_t t = trimmed(k);
    // Nothing but whitespace is left before the cut, so the ellipsis alone is the answer.
    if (t == 0) break;
    MeasuredText candidate = replaceTailWithEllipsis(t, full.text, offsets, ellipsis);
    ++measurements_;
    if (candidate.width <= maxWidth) {
      best = std::move(candidate);
      cut = k;
    }
  }
  if (!best) return ellipsis;
  // Upwards while the next cut might still fit.
  for (std::size_t k = cut + 1; k < n; ++k) {
    std::size_t t = trimmed(k);
    // Trims to the text already accepted, so there is nothing new to measure.
    if (t == trimmed(cut)) continue;
    // With a `maxWidth` of 35, an expected 36.5 is still measured, while 38 ends the loop.
    if (expected(t) > maxWidth + slack) break;
    MeasuredText candidate = replaceTailWithEllipsis(t, full.text, offsets, ellipsis);
    ++measurements_;
    if (candidate.width > maxWidth) break;
    best = std::move(candidate);
    cut = k;
  }
  return best;
}

// Does not shorten the text itself: `truncation` travels in the paragraph style for whoever draws
// it.
StyledText ResultTitleLayout::subtitleText(std::string_view text, LineBreak truncation) const {
  return StyledText{platform::AttributedString(std::string(text), platform::TextAttributes{style_.subtitleFont, style_.secondary, 0}),
                    ParagraphStyle{platform::TextAlignment::left, truncation}};
}

}  // namespace kivo
