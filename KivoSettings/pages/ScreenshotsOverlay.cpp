/*
 * Builds the settings page that chooses where new screenshots are copied, and keeps its controls
 * in step with one stored value, settings_. State comes in through apply, which stores it, picks
 * the matching pop-up item and calls refreshTexts. A user's choice goes the other way, from
 * changed or restoreTapped to onChange, with the texts refreshed before the callback runs. apply
 * does not call onChange itself. The destinations array ties pop-up positions to values in both
 * directions.
 */
#include "KivoSettings/pages/ScreenshotsOverlay.h"

#include "KivoSettings/pages/NoteRow.h"
#include "platform/foundation/Folders.h"
#include "platform/system/ScreenshotFolder.h"
#include "platform/ui/LayoutConstraint.h"

namespace kivo {

namespace {

using platform::LayoutConstraint;
using Destination = ScreenshotsSettings::Destination;
// The order here is the order of the pop-up's items: the constructor adds the titles from this
// array, apply searches it for the index to select, and changed uses the selected index to look a
// value up.
constexpr Destination destinations[] = {Destination::clipboard, Destination::history};

const char* titleOf(Destination destination) {
  return destination == Destination::clipboard ? "Clipboard" : "Clipboard history only";
}

}  // namespace

const char* ScreenshotsOverlay::explanationOf(Destination destination) {
  return destination == Destination::clipboard
             ? "Each screenshot replaces what you copied. Clipboard history also keeps it when it is on."
             : "Each screenshot goes to Clipboard history. What you copied stays on the clipboard.";
}

std::string ScreenshotsOverlay::folderText(const std::string& folder, const std::string& home) {
  std::string shown = folder;
  // The slash after home keeps a sibling folder from matching. With home "/home/u",
  // "/home/u/Pictures" becomes "~/Pictures" and "/home/u" becomes "~", while "/home/u2/Pictures"
  // stays whole. An empty home or "/" is left out, since it would match absolute paths in general.
  if (!home.empty() && home != "/" && (folder == home || folder.starts_with(home + "/"))) {
    shown = "~" + folder.substr(home.size());
  }
  return "New screenshots in " + shown + " are copied.";
}

std::string ScreenshotsOverlay::followedFolder() { return platform::ScreenshotFolder::folder().string(); }

ScreenshotsOverlay::ScreenshotsOverlay(platform::ViewRef header, double sectionWidth, std::string folder)
    : FeaturePage("kivo.screenshotsOverlay", "kivo.screenshotsOverlay.done", std::move(header), sectionWidth),
      popUp_(std::make_shared<platform::PopUpButton>()),
      explanation_(makeRowNote("")),
      historyNote_(makeRowNote(historyNoteText)),
      folderNote_(makeRowNote(folderText(folder, platform::Folders::home().string()))),
      historyBadge_(std::make_shared<platform::ImageView>()),
      historyRow_(std::make_shared<platform::StackView>()),
      restoreButton_(std::make_shared<platform::Button>("Restore Defaults")) {
  identify(*popUp_, "kivo.screenshotsOverlay.destination");
  identify(*explanation_, "kivo.screenshotsOverlay.destination.explanation");
  identify(*historyBadge_, "kivo.screenshotsOverlay.historyBadge");
  identify(*historyNote_, "kivo.screenshotsOverlay.historyNote");
  identify(*folderNote_, "kivo.screenshotsOverlay.folder");
  folderNote_->setMaximumNumberOfLines(2);
  folderNote_->setPreferredMaxLayoutWidth(sectionWidth);
  identify(*restoreButton_, "kivo.screenshotsOverlay.restore");
  popUp_->setAccessibilityLabel("Copy to");
  for (Destination destination : destinations) popUp_->addItemWithTitle(titleOf(destination));

  // The handlers capture a raw this, so they first check a weak token that expires once the page's
  // alive_ member is gone.
  std::weak_ptr<bool> alive = alive_;
  popUp_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) changed();
  };
  restoreButton_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) restoreTapped();
  };

  // The warning: a red triangle and the note beside it, shown only when it applies.
  (void)historyBadge_->setSymbol("exclamationmark.triangle.fill", 11, platform::FontWeight::semibold);
  historyBadge_->setContentTintColor(platform::DynamicColor::systemRed());
  historyBadge_->setAccessibilityLabel("Clipboard history is off");
  historyNote_->setMaximumNumberOfLines(2);
  // The 6 points taken off here are the row's spacing set below, so badge, gap and note together
  // fill the section's width.
  historyNote_->setPreferredMaxLayoutWidth(sectionWidth - historyBadge_->fittingSize().width - 6);
  historyRow_->setOrientation(platform::StackView::Orientation::horizontal);
  historyRow_->setAlignment(platform::StackView::Alignment::centerY);
  historyRow_->setSpacing(6);
  historyRow_->addArrangedSubview(historyBadge_);
  historyRow_->addArrangedSubview(historyNote_);
  historyRow_->setHidden(true);
  identify(*historyRow_, "kivo.screenshotsOverlay.historyRow");

  double rowWidth = sectionWidth - ListBoxView::rowInset;
  auto box = std::make_shared<ListBoxView>();
  box->setRows({std::make_shared<NoteRow>("Copy to", explanation_, popUp_, rowWidth)});
  for (auto& view : {std::static_pointer_cast<platform::View>(historyRow_), std::static_pointer_cast<platform::View>(box),
                     std::static_pointer_cast<platform::View>(folderNote_)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    content().addView(view);
    LayoutConstraint::activate({platform::widthAnchor(*view).equalToConstant(sectionWidth)});
  }
  setFooter(restoreButton_);
  // Starts in the unknown state, with the pop-up disabled, until a reply is applied.
  apply(std::nullopt, std::nullopt);
}

ScreenshotsOverlay::~ScreenshotsOverlay() { *alive_ = false; }

void ScreenshotsOverlay::apply(const std::optional<SettingsReply>& reply, bool) {
  if (!reply) {
    apply(std::nullopt, std::nullopt);
    return;
  }
  apply(reply->screenshots, reply->clipboardHistoryEnabled);
}

void ScreenshotsOverlay::apply(std::optional<ScreenshotsSettings> settings, std::optional<bool> clipboardHistoryEnabled) {
  popUp_->setEnabled(settings.has_value());
  // Without settings a default value is stored, so the texts below have a destination to describe.
  settings_ = settings.value_or(ScreenshotsSettings{});
  clipboardHistoryEnabled_ = clipboardHistoryEnabled;
  int index = 0;
  for (int i = 0; i < static_cast<int>(std::size(destinations)); ++i) {
    if (destinations[i] == settings_.destination) index = i;
  }
  popUp_->selectItemAtIndex(index);
  refreshTexts();
}

void ScreenshotsOverlay::refreshTexts() {
  explanation_->setText(explanationOf(settings_.destination));
  // The history state is optional, and comparing it with false is untrue when it is empty. An
  // unknown state therefore shows no warning; only a known "off" together with the history
  // destination does.
  historyRow_->setHidden(!(settings_.destination == Destination::history && clipboardHistoryEnabled_ == false));
  restoreButton_->setEnabled(settings_.destination != Destination::clipboard);
  content().setNeedsLayout();
}

void ScreenshotsOverlay::changed() {
  int index = popUp_->indexOfSelectedItem();
  // A negative index, as with no selected item, or one past the array is ignored, so the lookup
  // below stays in range.
  if (index < 0 || index >= static_cast<int>(std::size(destinations))) return;
  Destination chosen = destinations[index];
  // Picking the item that is already set sends nothing.
  if (chosen == settings_.destination) return;
  settings_.destination = chosen;
  refreshTexts();
  if (onChange) onChange(settings_);
}

void ScreenshotsOverlay::restoreTapped() {
  if (settings_.destination == Destination::clipboard) return;
  // Passes the known history state back in, because apply overwrites both stored values and would
  // otherwise forget it.
  apply(ScreenshotsSettings{}, clipboardHistoryEnabled_);
  if (onChange) onChange(settings_);
}

}  // namespace kivo
