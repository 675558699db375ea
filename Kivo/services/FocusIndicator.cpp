/*
 * Shows a title in a status bar item that exists only while there is a title. update() makes the
 * item at the first title, redraws it when the title changes and removes it on nullopt, which is
 * also how the destructor cleans up.
 */
#include "Kivo/services/FocusIndicator.h"

#include "platform/graphics/AttributedString.h"

namespace kivo {

namespace {

const platform::TextAttributes& titleAttributes() {
  static const platform::TextAttributes attributes{platform::Font::monospacedDigitSystem(11), platform::Color::black(), 0};
  return attributes;
}

}  // namespace

FocusIndicator::FocusIndicator(platform::StatusBar& bar) : bar_(bar) {}

FocusIndicator::~FocusIndicator() { update(std::nullopt, std::nullopt); }

void FocusIndicator::update(const std::optional<std::string>& title, const std::optional<std::string>& toolTip) {
  if (!title) {
    if (statusItem_) bar_.removeStatusItem(*statusItem_);
    statusItem_.reset();
    // Forgotten with the item, or the same title on the next, new item would count as drawn and
    // stay blank.
    shownTitle_.reset();
    return;
  }
  if (!statusItem_) {
    statusItem_ = bar_.statusItem(platform::StatusBar::variableLength);
    if (auto* button = statusItem_->button()) button->onAction = [this](platform::Control&) { clicked(); };
  }
  platform::StatusBarButton* button = statusItem_->button();
  if (!button) return;  // no tray shows items
  // Set ahead of the title check, so a new tool tip arrives even under an unchanged title.
  button->setToolTip(toolTip);
  if (shownTitle_ == title) return;
  shownTitle_ = title;
  button->setAttributedTitle(platform::AttributedString(*title, titleAttributes()));
  ++titleDrawings_;
}

void FocusIndicator::clicked() {
  if (onClick) onClick();
}

}  // namespace kivo
