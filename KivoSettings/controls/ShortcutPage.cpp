#include "KivoSettings/controls/ShortcutPage.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/TextLayout.h"
#include "platform/ui/LayoutConstraint.h"

namespace kivo {

ShortcutPage::ShortcutPage(std::string identifier, std::string doneIdentifier, platform::ViewRef header,
                           double sectionWidth, ShortcutOwner owner, std::string explanation)
    : FeaturePage(std::move(identifier), std::move(doneIdentifier), std::move(header), sectionWidth),
      owner_(owner),
      explanation_(std::move(explanation)),
      recorder_(std::make_shared<ShortcutRecorderView>()),
      box_(std::make_shared<ListBoxView>()),
      shortcutNote_(platform::TextField::label(explanation_)) {}

std::string ShortcutPage::ownerName(ShortcutOwner owner) {
  switch (owner) {
    case ShortcutOwner::launcher: return "Kivo\u2019s launcher";
    case ShortcutOwner::clipboardHistory: return "Clipboard history";
    case ShortcutOwner::menuSearch: return "Menu search";
    case ShortcutOwner::instantSend: return "Instant send";
    case ShortcutOwner::windowSwitcher: return "Window switcher";
  }
  return "";
}

std::string ShortcutPage::noteText(std::optional<ShortcutOwner> shadowedBy, bool isTaken) const {
  // Only an owner that wins the clash (it comes first) takes the chord from this page's.
  if (shadowedBy && *shadowedBy < owner_) return ownerName(*shadowedBy) + " is using this shortcut. Choose another.";
  if (isTaken) return "Another app is using this shortcut. Choose another.";
  return explanation_;
}

void ShortcutPage::buildRows(const std::vector<ExtraRow>& rows) {
  box_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Pages build their rows while they are being made, before anything holds them; a token
  // that dies with the page keeps the recorder from calling into a page that is gone.
  std::weak_ptr<bool> alive = alive_;
  recorder_->onRecord = [this, alive](Shortcut shortcut) {
    return alive.lock() && onRecord ? onRecord(shortcut) : false;
  };
  recorder_->onRecordingChanged = [this, alive](bool on) {
    if (alive.lock() && onRecordingChanged) onRecordingChanged(on);
  };
  recorder_->setTranslatesAutoresizingMaskIntoConstraints(false);
  recorderWidth_ = platform::widthAnchor(*recorder_).equalToConstant(fittingRecorderWidth());
  platform::LayoutConstraint::activate({recorderWidth_});
  std::vector<platform::ViewRef> made = {makeSettingRow("Shortcut", shortcutNote_, recorder_, sectionWidth())};
  for (const auto& row : rows) {
    made.push_back(makeSettingRow(row.title, platform::TextField::label(row.note), row.control, sectionWidth()));
  }
  box_->setRows(made);
  content().addView(box_);
  moveDoneToEnd();
  platform::LayoutConstraint::activate({platform::widthAnchor(*box_).equalToConstant(sectionWidth())});
}

void ShortcutPage::apply(std::optional<Shortcut> shortcut, bool isEnabled, std::optional<ShortcutOwner> shadowedBy,
                         bool isTaken) {
  if (shortcut) recorder_->setShortcut(*shortcut);
  recorder_->setEnabled(isEnabled);
  fitRecorder();
  std::string note = noteText(shadowedBy, isTaken);
  shortcutNote_->setTextColor(note == explanation_ ? platform::DynamicColor::secondaryLabel()
                                                   : platform::DynamicColor::systemRed());
  shortcutNote_->setStringValue(std::move(note));
}

double ShortcutPage::fittingRecorderWidth() const {
  // Chords read in words ("Ctrl+Shift+Space"), longer than the glyphs the field was first sized
  // for: it takes the width of the longest text it shows, the chord or the prompt, never less.
  double widest = 0;
  platform::TextAttributes attributes;
  attributes.font = recorder_->label().font();
  for (bool recording : {false, true}) {
    std::string text = recorder_->displayText(recording);
    widest = std::max(widest, platform::TextLayout::measure(platform::AttributedString(text, attributes)).width);
  }
  return std::max(minimumRecorderWidth, std::ceil(widest) + recorderPadding);
}

void ShortcutPage::fitRecorder() {
  if (!recorderWidth_) return;
  double width = fittingRecorderWidth();
  if (width == recorderWidth_->constant()) return;
  recorderWidth_->setConstant(width);
  // The note wraps beside the field in what the wider field leaves of the row.
  shortcutNote_->setPreferredMaxLayoutWidth(std::max(1.0, sectionWidth() - 28 - width - 4));
  recorder_->setNeedsLayout();
}

}  // namespace kivo
