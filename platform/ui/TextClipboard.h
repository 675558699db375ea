#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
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
  // Why a read gave no string: the clipboard holds no text, more than the reader takes, or its
  // owner did not hand it over in the time the reader waits.
  enum class Refusal { noText, tooLarge, late };
  // The string on the clipboard, when it is at most `largest` bytes and comes within `within`;
  // the calling thread waits no longer than that, whatever the clipboard's owner does.
  [[nodiscard]] virtual std::expected<std::string, Refusal> readString(std::size_t largest,
                                                                      std::chrono::milliseconds within) = 0;
  virtual void writeString(std::string_view text) = 0;
};

// A clipboard that lives in this process only.
class InProcessTextClipboard final : public TextClipboard {
 public:
  [[nodiscard]] std::expected<std::string, Refusal> readString(std::size_t largest, std::chrono::milliseconds) override {
    if (!text_) return std::unexpected(Refusal::noText);
    if (text_->size() > largest) return std::unexpected(Refusal::tooLarge);
    return *text_;
  }
  void writeString(std::string_view text) override { text_ = std::string(text); }

 private:
  std::optional<std::string> text_;
};

}  // namespace platform
