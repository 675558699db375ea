#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace kivo {

// A label for a path with a short tail (" · details"): the tail always shows whole, and only
// the path is shortened, in its middle, until the line fits the field's width.
class PathLineField final : public platform::TextField {
 public:
  PathLineField() = default;

  void setPath(std::string path, std::string tail);
  const std::string& path() const { return path_; }
  const std::string& tail() const { return tail_; }

  void setFont(platform::Font font) override;
  platform::Size intrinsicContentSize() const override;
  void setFrameSize(platform::Size size) override;
  // The whole text, whatever is shown.
  platform::AccessibilityValue accessibilityValue() const override { return path_ + tail_; }

  // How many times a candidate text was measured (the fitting is meant to be cheap).
  int measurements() const { return measurements_; }

  // The longest form of path + tail that fits `room` when measured with `measure`.
  static std::string fittedText(const std::string& path, const std::string& tail, platform::TextField& measure,
                                double room, int* measurements = nullptr);
  // The first ⌈k/2⌉ and last ⌊k/2⌋ characters of the path around "…", then the tail.
  static std::string shortenedText(std::size_t count, const std::vector<std::string>& pathCharacters,
                                   const std::string& tail);

 private:
  std::string path_;
  std::string tail_;
  mutable std::optional<double> fullWidth_;
  std::optional<double> lastRoom_;
  std::shared_ptr<platform::TextField> measure_;
  int measurements_ = 0;
};

// The two lines of a list row: the title over a second line; with details the second line is a
// PathLineField ending in " · details".
std::shared_ptr<platform::StackView> makeTextStack(const std::string& title, const std::string& secondLine,
                                                   const std::optional<std::string>& details = std::nullopt);

}  // namespace kivo
