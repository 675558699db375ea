/*
 * Shows a path followed by a fixed tail and, when the field is too narrow, cuts characters from
 * the middle of the path. The field reports the width of the whole text as its natural one, and
 * each change of frame width picks the longest shortened form that fits. Both steps cache their
 * result until the path or font changes.
 */
#include "KivoSettings/pages/PathLineField.h"

#include "platform/foundation/TextServices.h"

namespace kivo {

namespace {

// Overwrites the text of the field it measures with, so that must not be the field on show.
double widthOf(platform::TextField& measure, const std::string& text) {
  measure.setStringValue(text);
  return measure.intrinsicContentSize().width;
}

}  // namespace

void PathLineField::setPath(std::string path, std::string tail) {
  path_ = std::move(path);
  tail_ = std::move(tail);
  fullWidth_.reset();
  // Forgetting the last width makes the next setFrameSize fit the new path even if the frame's
  // width is unchanged.
  lastRoom_.reset();
  setStringValue(path_ + tail_);
}

void PathLineField::setFont(platform::Font font) {
  TextField::setFont(std::move(font));
  fullWidth_.reset();
  lastRoom_.reset();
}

platform::Size PathLineField::intrinsicContentSize() const {
  platform::Size size = TextField::intrinsicContentSize();
  // Measured on a separate label because this field may hold a shortened text; reporting that
  // text's width would keep the field from asking for its full width again.
  if (!fullWidth_) {
    auto whole = platform::TextField::label(path_ + tail_);
    whole->setFont(font());
    fullWidth_ = whole->intrinsicContentSize().width;
  }
  size.width = *fullWidth_;
  return size;
}

void PathLineField::setFrameSize(platform::Size size) {
  TextField::setFrameSize(size);
  if ((path_ + tail_).empty()) return;
  double room = size.width;
  // The same width as last time needs no measuring.
  if (lastRoom_ && *lastRoom_ == room) return;
  lastRoom_ = room;
  if (!measure_) measure_ = platform::TextField::label("");
  measure_->setFont(font());
  std::string fitted = fittedText(path_, tail_, *measure_, room, &measurements_);
  if (fitted != stringValue()) setStringValue(fitted);
}

// Keeps `count` characters of the path, the odd one going to the front: 5 of "abcdefgh" gives
// "abc…gh", then the tail. The back is limited to what the front leaves, so no character appears
// twice.
std::string PathLineField::shortenedText(std::size_t count, const std::vector<std::string>& characters,
                                         const std::string& tail) {
  std::size_t n = characters.size();
  std::size_t front = std::min((count + 1) / 2, n);
  std::size_t back = std::min(count / 2, n - front);
  std::string text;
  for (std::size_t i = 0; i < front; ++i) text += characters[i];
  text += "\u2026";
  for (std::size_t i = n - back; i < n; ++i) text += characters[i];
  return text + tail;
}

std::string PathLineField::fittedText(const std::string& path, const std::string& tail, platform::TextField& measure,
                                      double room, int* measurements) {
  auto fits = [&](const std::string& candidate) {
    if (measurements) ++*measurements;
    // The small allowance keeps a rounding difference from shortening a text that just fits.
    return widthOf(measure, candidate) <= room + 0.01;
  };
  std::string whole = path + tail;
  if (fits(whole)) return whole;
  // Cutting between grapheme clusters, not bytes, keeps accented letters and emoji whole.
  auto characters = platform::TextServices::graphemeClusters(path);
  std::size_t n = characters.size();
  if (n <= 2) return whole;
  std::string shortest = shortenedText(2, characters, tail);
  // Even the shortest form is returned when it is too wide; the tail is never cut here.
  if (!fits(shortest)) return shortest;
  // `low` always fits, and `high` stops at n - 1 because the whole text did not.
  std::size_t low = 2, high = n - 1;
  while (low < high) {
    // Rounding up guarantees progress: with low 2 and high 3, rounding down would give 2 again and
    // loop forever.
    std::size_t mid = (low + high + 1) / 2;
    if (fits(shortenedText(mid, characters, tail))) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return shortenedText(low, characters, tail);
}

std::shared_ptr<platform::StackView> makeTextStack(const std::string& title, const std::string& secondLine,
                                                   const std::optional<std::string>& details) {
  auto name = platform::TextField::label(title);
  name->setFont(platform::Font::system(13));
  name->setTruncation(platform::TextTruncation::tail);
  std::shared_ptr<platform::TextField> second;
  // With details, only the path gives way and the details stay readable at the end; without them,
  // the label's own middle truncation does the work.
  if (details) {
    auto line = std::make_shared<PathLineField>();
    line->setEditable(false);
    line->setBezeled(false);
    line->setDrawsBackground(false);
    line->setPath(secondLine, " \u00b7 " + *details);
    line->setTruncation(platform::TextTruncation::tail);
    second = line;
  } else {
    second = platform::TextField::label(secondLine);
    second->setTruncation(platform::TextTruncation::middle);
  }
  second->setFont(platform::Font::system(11));
  second->setTextColor(platform::DynamicColor::secondaryLabel());
  auto stack = std::make_shared<platform::StackView>();
  stack->setOrientation(platform::StackView::Orientation::vertical);
  stack->setAlignment(platform::StackView::Alignment::leading);
  stack->setSpacing(2);
  stack->addArrangedSubview(name);
  stack->addArrangedSubview(second);
  return stack;
}

}  // namespace kivo
