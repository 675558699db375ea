#pragma once

#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"

namespace platform {

struct TextAttributes {
  Font font = Font::system(13);
  Color color = Color::black();
  // Extra space between characters, in points (may be negative).
  double kern = 0;
  friend bool operator==(const TextAttributes&, const TextAttributes&) = default;
};

// UTF-8 text in runs, each with its attributes.
class AttributedString {
 public:
  struct Run {
    std::size_t start = 0;   // byte offset
    std::size_t length = 0;  // bytes
    TextAttributes attributes;
    friend bool operator==(const Run&, const Run&) = default;
  };

  AttributedString() = default;
  AttributedString(std::string text, TextAttributes attributes) { append(std::move(text), std::move(attributes)); }

  // Adjacent runs with equal attributes are merged.
  void append(std::string text, TextAttributes attributes) {
    if (text.empty()) return;
    if (!runs_.empty() && runs_.back().attributes == attributes) {
      runs_.back().length += text.size();
    } else {
      runs_.push_back({text_.size(), text.size(), std::move(attributes)});
    }
    text_ += text;
  }

  const std::string& string() const { return text_; }
  const std::vector<Run>& runs() const { return runs_; }
  bool empty() const { return text_.empty(); }

  friend bool operator==(const AttributedString&, const AttributedString&) = default;

 private:
  std::string text_;
  std::vector<Run> runs_;
};

}  // namespace platform
