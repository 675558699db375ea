/*
 * Shows one settings row with a short text field and a note, and keeps the last prefix received
 * through apply in prefix_. When editing ends, commitPrefix trims and checks the text, hands it to
 * onPrefixChange and picks the note from the answer. It does not write prefix_ itself, so a newly
 * kept value has to come back through apply.
 */
#include "KivoSettings/pages/EmojiOverlay.h"

#include "core/files/FileSearchSettings.h"
#include "platform/ui/LayoutConstraint.h"

namespace kivo {

namespace {

std::string trimmed(const std::string& text) {
  constexpr const char* blanks = " \t\n\r\v\f";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(blanks);
  // For "\t: " first and last are both 1, so the length is 1 and ":" is left. Text of blanks alone
  // has already returned empty.
  return text.substr(first, last - first + 1);
}

}  // namespace

EmojiOverlay::EmojiOverlay(platform::ViewRef header, double sectionWidth)
    : FeaturePage("kivo.emojiOverlay", "kivo.emojiOverlay.done", std::move(header), sectionWidth),
      prefixField_(std::make_shared<platform::TextField>(":")),
      prefixNote_(platform::TextField::label(defaultNote)),
      box_(std::make_shared<ListBoxView>()) {
  identify(*box_, "kivo.emojiOverlay.box");
  box_->setTranslatesAutoresizingMaskIntoConstraints(false);
  identify(*prefixField_, "kivo.emojiOverlay.prefix");
  prefixField_->setFont(platform::Font::system(13));
  prefixField_->setAlignment(platform::TextAlignment::center);
  prefixField_->setDelegate(this);
  prefixField_->setTranslatesAutoresizingMaskIntoConstraints(false);
  platform::LayoutConstraint::activate({platform::widthAnchor(*prefixField_).equalToConstant(60)});
  identify(*prefixNote_, "kivo.emojiOverlay.prefixNote");
  box_->setRows({makeSettingRow("Prefix", prefixNote_, prefixField_, sectionWidth)});
  content().addView(box_);
  moveDoneToEnd();
  platform::LayoutConstraint::activate({platform::widthAnchor(*box_).equalToConstant(sectionWidth)});
  // Until a value arrives the field is disabled and shows the initial ":".
  apply(std::optional<std::string>{});
}

// The box shares the field and may outlive the page, so the plain delegate pointer is cleared
// here.
EmojiOverlay::~EmojiOverlay() { prefixField_->setDelegate(nullptr); }

void EmojiOverlay::apply(const std::optional<SettingsReply>& reply, bool) {
  apply(reply ? reply->emojiPrefix : std::nullopt);
}

void EmojiOverlay::apply(std::optional<std::string> prefix) {
  if (prefix) prefix_ = *prefix;
  // Without a prefix, prefix_ keeps its last value. During typing it is still updated, so the
  // later commit compares with the newest answer.
  prefixField_->setEnabled(prefix.has_value());
  // What the person is typing is not overwritten by a reply.
  if (prefixField_->currentEditor()) return;
  prefixField_->setStringValue(prefix_);
  showNote(std::nullopt);
}

void EmojiOverlay::showNote(std::optional<std::string> message) {
  if (message) {
    prefixNote_->setStringValue(*message);
    return;
  }
  // folderLine stands for "no conflict" here: it falls to the default case and its usual note.
  switch (FileSearchSettings::conflictingOption(prefix_).value_or(FolderBrowsingOption::folderLine)) {
    case FolderBrowsingOption::typedPaths: prefixNote_->setStringValue("Typed paths are off while this prefix is on."); return;
    case FolderBrowsingOption::fileExtensions:
      prefixNote_->setStringValue("File extension filtering is off while this prefix is on.");
      return;
    default: prefixNote_->setStringValue(defaultNote); return;
  }
}

void EmojiOverlay::controlTextDidEndEditing(platform::TextField& field) {
  if (&field == prefixField_.get()) commitPrefix();
}

void EmojiOverlay::commitPrefix() {
  std::string text = trimmed(prefixField_->stringValue());
  if (!FileSearchSettings::isAcceptablePrefix(text)) {
    showNote(notSavedNote);
    return;
  }
  // With prefix_ at ":", typing " : " leaves ":" in the field and sends nothing.
  prefixField_->setStringValue(text);
  if (text == prefix_ || !onPrefixChange) {
    showNote(std::nullopt);
    return;
  }
  auto kept = onPrefixChange(text);
  // A different value in the answer shows takenNote; no answer falls back to the note for prefix_.
  if (!kept || *kept == text) {
    showNote(std::nullopt);
  } else {
    showNote(takenNote);
  }
}

}  // namespace kivo
