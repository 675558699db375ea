#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Where cut, copy and paste of text editing go: plain strings only. The user interface
// library cannot reach the system's pasteboard (the two libraries never include each other),
// so the application holds one of these; the programs connect it to the general pasteboard at
// start, and until then (and in tests) an in-process one serves.
class TextClipboard {
 public:
  virtual ~TextClipboard() = default;
  // The string on the clipboard; none when it holds no text.
  virtual std::optional<std::string> readString() = 0;
  virtual void writeString(std::string_view text) = 0;
};

// A clipboard that lives in this process only.
class InProcessTextClipboard final : public TextClipboard {
 public:
  std::optional<std::string> readString() override { return text_; }
  void writeString(std::string_view text) override { text_ = std::string(text); }

 private:
  std::optional<std::string> text_;
};

}  // namespace platform
