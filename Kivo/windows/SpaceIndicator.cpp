/*
 * Keeps a status item with one dot per desktop in step with the active desktop. Two sources report
 * switches, the workspace notification and the SpaceWatcher, and both post a refresh to the main
 * queue. refresh asks SpaceLayout for the position, builds the title and rewrites the button only
 * when the text differs from shownTitle_. With no position or fewer than two desktops, clear hides
 * the item but keeps it for a later refresh.
 */
#include "Kivo/windows/SpaceIndicator.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/AttributedString.h"
#include "platform/system/SystemPlatform.h"
#include "window-engine/SpaceLayout.h"

namespace kivo {

namespace {

const platform::Font& titleFont() {
  static const platform::Font font = platform::Font::monospacedDigitSystem(11);
  return font;
}

}  // namespace

SpaceIndicator::SpaceIndicator(platform::StatusBar& bar)
    : bar_(bar), self_(std::make_shared<SpaceIndicator*>(this)) {
  statusItem_ = bar_.statusItem(platform::StatusBar::variableLength);
  std::weak_ptr<SpaceIndicator*> weak = self_;
  auto refreshLater = [weak] {
    // The watcher speaks on the thread that delivers the window server's notice; the item is the
    // main thread's.
    platform::mainQueue().post([weak] {
      // The post may run after the destructor, which leaves the shared pointer null or gone; both
      // are checked.
      auto held = weak.lock();
      if (held && *held != nullptr) (*held)->refresh();
    });
  };
  observer_ = platform::SystemPlatform::get<platform::Workspace>().addObserver(
      platform::WorkspaceNotification::activeSpaceDidChange, [refreshLater](const platform::WorkspaceEvent&) { refreshLater(); });
  watcher_ = vrel::SpaceWatcher::make(refreshLater);
  refresh();
}

SpaceIndicator::~SpaceIndicator() {
  remove();
  *self_ = nullptr;
}

std::optional<std::string> SpaceIndicator::title(int index, int count) {
  if (count < 2) return std::nullopt;
  std::string text;
  for (int i = 0; i < count; ++i) text += i == index ? "\u25CF" : "\u25CB";
  return text;
}

void SpaceIndicator::refresh() {
  if (!statusItem_ || statusItem_->button() == nullptr) return;
  // The desktops of the display the bar is on: the primary one, listed first.
  std::optional<vrel::SpaceLayout::Position> position;
  auto displays = vrel::SpaceLayout::displays();
  if (!displays.empty()) position = vrel::SpaceLayout::positionOnDisplay(displays.front().uuid);
  if (!position) position = vrel::SpaceLayout::position();
  auto text = position ? title(position->index, position->count) : std::nullopt;
  if (!text) {
    clear();
    return;
  }
  statusItem_->setVisible(true);
  // Both sources may report the same switch, and the second refresh then ends here. clear resets
  // shownTitle_, so a title that returns after hiding is set again.
  if (text == shownTitle_) return;
  shownTitle_ = text;
  ++titleChanges_;
  auto* button = statusItem_->button();
  platform::TextAttributes attributes;
  attributes.font = titleFont();
  button->setAttributedTitle(platform::AttributedString(*text, attributes));
  button->setToolTip("Desktop " + std::to_string(position->index + 1) + " of " + std::to_string(position->count));
}

void SpaceIndicator::clear() {
  shownTitle_.reset();
  if (auto* button = statusItem_->button()) {
    button->setAttributedTitle(platform::AttributedString());
    button->setToolTip(std::nullopt);
  }
  statusItem_->setVisible(false);
}

// Each part is checked and then reset, so the destructor can call this again after an earlier
// call. With the item gone, a refresh still queued returns at once.
void SpaceIndicator::remove() {
  if (watcher_) watcher_->stop();
  watcher_.reset();
  if (observer_) platform::SystemPlatform::get<platform::Workspace>().removeObserver(*observer_);
  observer_.reset();
  if (statusItem_) bar_.removeStatusItem(*statusItem_);
  statusItem_.reset();
  shownTitle_.reset();
}

}  // namespace kivo
