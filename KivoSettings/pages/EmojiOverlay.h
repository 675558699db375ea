#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "KivoSettings/controls/FeaturePage.h"
#include "KivoSettings/controls/ListViews.h"
#include "platform/ui/TextField.h"

namespace kivo {

// The emoji page: the one character that, typed first in the launcher, searches emoji only.
// The page checks the typed character itself and shows from Kivo's answer whether it was taken.
class EmojiOverlay final : public FeaturePage, private platform::TextFieldDelegate {
 public:
  static constexpr const char* defaultNote =
      "Start a search with this character to see only emoji. One character that is not a letter or a number.";
  static constexpr const char* notSavedNote = "Not saved: use one character that is not a letter or a number.";
  static constexpr const char* takenNote = "File Search uses this character. Choose another.";

  EmojiOverlay(platform::ViewRef header, double sectionWidth);
  ~EmojiOverlay() override;

  // Installed by the settings window: sends the prefix and answers the one Kivo holds after it
  // (none without an answer).
  std::function<std::optional<std::string>(const std::string&)> onPrefixChange;

  void apply(std::optional<std::string> prefix);
  void apply(const std::optional<SettingsReply>& reply, bool opening) override;
  void commitPrefix();

  platform::TextField& prefixField() { return *prefixField_; }
  platform::TextField& prefixNote() { return *prefixNote_; }
  const std::string& prefix() const { return prefix_; }

 private:
  void showNote(std::optional<std::string> message);
  void controlTextDidEndEditing(platform::TextField& field) override;

  std::shared_ptr<platform::TextField> prefixField_;
  std::shared_ptr<platform::TextField> prefixNote_;
  std::shared_ptr<ListBoxView> box_;
  std::string prefix_ = ":";
};

}  // namespace kivo
