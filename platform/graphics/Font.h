#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// From lightest to heaviest, as the platform's font weights go.
enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// Vertical measures of a font in points: ascent above the baseline, descent below it (a
// positive number), the gap the font asks for between lines, and the heights of capitals and
// of lower-case letters.
struct FontMetrics {
  double ascent = 0;
  double descent = 0;
  double leading = 0;
  double capHeight = 0;
  double xHeight = 0;
  double lineHeight() const { return ascent + descent + leading; }
};

// A font of the one family both programs draw with, found through a private fontconfig set so
// that every machine measures text alike: Inter in its real weights for the interface, DejaVu
// Sans Mono where a fixed pitch is asked for, Noto Color Emoji for emoji, and DejaVu Sans for
// any character the others lack. A family that is not installed is logged once and its text
// drawn by the fallback. The set also holds the hand-lettered faces that are installed (Comic
// Sans MS, Chalkboard SE, Comic Neue), which `named` finds by their PostScript names.
class Font {
 public:
  static constexpr const char* kSystemFamily = "Inter";
  static constexpr const char* kMonospacedFamily = "DejaVu Sans Mono";
  static constexpr const char* kEmojiFamily = "Noto Color Emoji";
  static constexpr const char* kFallbackFamily = "DejaVu Sans";
  static constexpr const char* kHandLetteredFamily = "Comic Neue";

  // Reads the font files on a thread of their own while the program does other start-up
  // work; the first text laid out then waits only for what is still left. Optional.
  static void prepare();

  static Font system(double size, FontWeight weight = FontWeight::regular);
  // The private set's face of this PostScript name ("ComicSansMS"), at `size`; none when the
  // set holds no such face.
  static std::optional<Font> named(std::string_view postScriptName, double size);
  static Font monospaced(double size, FontWeight weight = FontWeight::regular);
  // The interface family with every digit as wide as the others, so that a changing number (a
  // countdown) does not jitter.
  static Font monospacedDigitSystem(double size, FontWeight weight = FontWeight::regular);

  double size() const { return size_; }
  FontWeight weight() const { return weight_; }
  const std::string& family() const { return family_; }
  bool isMonospaced() const { return family_ == kMonospacedFamily; }
  bool hasMonospacedDigits() const { return monospacedDigits_ || isMonospaced(); }
  Font withSize(double size) const;
  Font withWeight(FontWeight weight) const;

  // From the font file that fontconfig picks for this family, weight and size.
  FontMetrics metrics() const;
  // The distance from the top of a line of this font to its baseline: where a layout puts
  // the first baseline.
  double defaultBaselineOffset() const;

  friend bool operator==(const Font&, const Font&) = default;

 private:
  Font(std::string family, double size, FontWeight weight);
  std::string family_;
  double size_ = 13;
  FontWeight weight_ = FontWeight::regular;
  bool monospacedDigits_ = false;
};

}  // namespace platform
