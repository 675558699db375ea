#include "KivoSettings/pages/ScreenshotsOverlay.h"

#include "KivoSettings/pages/NoteRow.h"
#include "platform/system/PreferenceSuites.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/LayoutConstraint.h"

namespace kivo {

namespace {

using platform::LayoutConstraint;
using Destination = ScreenshotsSettings::Destination;
constexpr Destination destinations[] = {Destination::clipboard, Destination::history};

const char* titleOf(Destination destination) {
  return destination == Destination::clipboard ? "Clipboard" : "Clipboard history only";
}

}  // namespace

std::shared_ptr<platform::UserDefaults> ScreenshotsOverlay::screencaptureDefaults() {
  return platform::SystemPlatform::get<platform::PreferenceSuites>().open(Screenshots::captureDomain);
}

const char* ScreenshotsOverlay::explanationOf(Destination destination) {
  return destination == Destination::clipboard
             ? "Each screenshot replaces what you copied. Clipboard history also keeps it when it is on."
             : "Each screenshot goes to Clipboard history. What you copied stays on the clipboard.";
}

ScreenshotsOverlay::ScreenshotsOverlay(platform::ViewRef header, std::shared_ptr<platform::UserDefaults> screencapture,
                                       double sectionWidth)
    : FeaturePage("kivo.screenshotsOverlay", "kivo.screenshotsOverlay.done", std::move(header), sectionWidth),
      popUp_(std::make_shared<platform::PopUpButton>()),
      explanation_(makeRowNote("")),
      historyNote_(makeRowNote(historyNoteText)),
      historyBadge_(std::make_shared<platform::ImageView>()),
      historyRow_(std::make_shared<platform::StackView>()),
      thumbnailSwitch_(std::make_shared<SquareSwitch>()),
      screencapture_(std::move(screencapture)),
      restoreButton_(std::make_shared<platform::Button>("Restore Defaults")) {
  identify(*popUp_, "kivo.screenshotsOverlay.destination");
  identify(*explanation_, "kivo.screenshotsOverlay.destination.explanation");
  identify(*historyBadge_, "kivo.screenshotsOverlay.historyBadge");
  identify(*historyNote_, "kivo.screenshotsOverlay.historyNote");
  identify(*thumbnailSwitch_, "kivo.screenshotsOverlay.thumbnail");
  identify(*restoreButton_, "kivo.screenshotsOverlay.restore");
  popUp_->setAccessibilityLabel("Copy to");
  thumbnailSwitch_->setAccessibilityLabel("Floating thumbnail");
  for (Destination destination : destinations) popUp_->addItemWithTitle(titleOf(destination));

  std::weak_ptr<bool> alive = alive_;
  popUp_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) changed();
  };
  thumbnailSwitch_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) thumbnailToggled();
  };
  restoreButton_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) restoreTapped();
  };
  thumbnailSwitch_->setEnabled(screencapture_ != nullptr);

  // The warning: a red triangle and the note beside it, shown only when it applies.
  (void)historyBadge_->setSymbol("exclamationmark.triangle.fill", 11, platform::FontWeight::semibold);
  historyBadge_->setContentTintColor(platform::DynamicColor::systemRed());
  historyBadge_->setAccessibilityLabel("Clipboard history is off");
  historyNote_->setMaximumNumberOfLines(2);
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
  box->setRows({std::make_shared<NoteRow>("Copy to", explanation_, popUp_, rowWidth),
                std::make_shared<NoteRow>("Floating thumbnail", makeRowNote(thumbnailNote), thumbnailSwitch_, rowWidth)});
  for (auto& view : {std::static_pointer_cast<platform::View>(historyRow_), std::static_pointer_cast<platform::View>(box)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    content().addView(view);
    LayoutConstraint::activate({platform::widthAnchor(*view).equalToConstant(sectionWidth)});
  }
  setFooter(restoreButton_);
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
  settings_ = settings.value_or(ScreenshotsSettings{});
  clipboardHistoryEnabled_ = clipboardHistoryEnabled;
  int index = 0;
  for (int i = 0; i < static_cast<int>(std::size(destinations)); ++i) {
    if (destinations[i] == settings_.destination) index = i;
  }
  popUp_->selectItemAtIndex(index);
  refreshThumbnail();
  refreshTexts();
}

void ScreenshotsOverlay::refreshThumbnail() {
  showsThumbnail_ = screencapture_ ? Screenshots::showsThumbnail(*screencapture_) : true;
  // The first state the switch shows jumps there; later ones slide.
  thumbnailSwitch_->apply(showsThumbnail_);
  thumbnailSwitch_->setEnabled(screencapture_ != nullptr);
}

void ScreenshotsOverlay::refreshTexts() {
  explanation_->setText(explanationOf(settings_.destination));
  historyRow_->setHidden(!(settings_.destination == Destination::history && clipboardHistoryEnabled_ == false));
  restoreButton_->setEnabled(!(settings_.destination == Destination::clipboard && showsThumbnail_));
  content().setNeedsLayout();
}

void ScreenshotsOverlay::changed() {
  int index = popUp_->indexOfSelectedItem();
  if (index < 0 || index >= static_cast<int>(std::size(destinations))) return;
  Destination chosen = destinations[index];
  if (chosen == settings_.destination) return;
  settings_.destination = chosen;
  refreshTexts();
  if (onChange) onChange(settings_);
}

void ScreenshotsOverlay::thumbnailToggled() {
  if (!screencapture_) return;
  Screenshots::setShowsThumbnail(thumbnailSwitch_->isOn(), *screencapture_);
  refreshThumbnail();
  refreshTexts();
}

void ScreenshotsOverlay::restoreTapped() {
  if (settings_.destination == Destination::clipboard && showsThumbnail_) return;
  if (!showsThumbnail_) {
    if (screencapture_) Screenshots::setShowsThumbnail(true, *screencapture_);
    if (settings_.destination == Destination::clipboard) {
      refreshThumbnail();
      refreshTexts();
      return;
    }
  }
  apply(ScreenshotsSettings{}, clipboardHistoryEnabled_);
  if (onChange) onChange(settings_);
}

}  // namespace kivo
