/*
 * Stands in for a display with plain records. A window takes part once attach has made its record;
 * calls that look up a window without one change nothing. orderFront and orderOut keep the
 * front-to-back list in step with the records' visibility, and present stores a frame that can be
 * read back through record.
 */
#include "platform/ui/HeadlessDisplayServer.h"

#include <algorithm>

#include "platform/ui/Appearance.h"
#include "platform/ui/Window.h"

namespace platform {

HeadlessDisplayServer::WindowRecord* HeadlessDisplayServer::find(const Window& window) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const WindowRecord& r) { return r.window == &window; });
  return it == windows_.end() ? nullptr : &*it;
}

// The result points into windows_, so a later attach or detach can invalidate it.
const HeadlessDisplayServer::WindowRecord* HeadlessDisplayServer::record(const Window& window) const {
  return const_cast<HeadlessDisplayServer*>(this)->find(window);
}

void HeadlessDisplayServer::attach(Window& window) {
  // A second attach keeps the existing record, with its presented frame and count.
  if (find(window)) return;
  WindowRecord r;
  r.window = &window;
  r.frame = window.frame();
  r.title = window.title();
  r.level = window.level();
  r.ignoresMouseEvents = window.ignoresMouseEvents();
  windows_.push_back(std::move(r));
}

void HeadlessDisplayServer::detach(Window& window) {
  cancelFrameRequest(window);
  std::erase_if(windows_, [&](const WindowRecord& r) { return r.window == &window; });
  // orderFront looks up the record of windows in this list without a null check, so a window must
  // leave it together with its record.
  std::erase(order_, &window);
  if (key_ == &window) key_ = nullptr;
}

void HeadlessDisplayServer::setFrame(Window& window, Rect frame) {
  if (auto* r = find(window)) r->frame = frame;
}

void HeadlessDisplayServer::setTitle(Window& window, std::string_view title) {
  if (auto* r = find(window)) r->title = std::string(title);
}

void HeadlessDisplayServer::updateStyle(Window&) {}

void HeadlessDisplayServer::setLevel(Window& window, int level) {
  auto* r = find(window);
  if (!r) return;
  r->level = level;
  // Moves the window to the front of its new level; a hidden one takes its place at its next
  // orderFront.
  if (r->visible) orderFront(window);
}

void HeadlessDisplayServer::orderFront(Window& window) {
  auto* r = find(window);
  if (!r) return;
  r->visible = true;
  std::erase(order_, &window);
  int level = r->level;
  // Goes before the first window of the same or a lower level: among levels 3, 0, 0 a level 0
  // window lands at index 1 and a level 3 one at index 0.
  auto at = std::find_if(order_.begin(), order_.end(), [&](Window* w) { return find(*w)->level <= level; });
  order_.insert(at, &window);
}

void HeadlessDisplayServer::orderOut(Window& window) {
  auto* r = find(window);
  if (!r) return;
  r->visible = false;
  std::erase(order_, &window);
  if (key_ == &window) key_ = nullptr;
}

void HeadlessDisplayServer::makeKey(Window& window) {
  if (find(window)) key_ = &window;
}

void HeadlessDisplayServer::setIgnoresMouseEvents(Window& window, bool ignores) {
  if (auto* r = find(window)) r->ignoresMouseEvents = ignores;
}

void HeadlessDisplayServer::setCursor(Window& window, CursorShape shape) {
  if (auto* r = find(window)) r->cursor = shape;
}

void HeadlessDisplayServer::present(Window& window, const Image& image, std::span<const Rect> damage) {
  auto* r = find(window);
  if (!r) return;
  // A frame of its own: the window draws its next frame into the same pixels.
  r->presented = Image::fromSurface(image.surface(), image.scale());
  r->lastDamage.assign(damage.begin(), damage.end());
  ++r->presentCount;
}

void HeadlessDisplayServer::setScreens(std::vector<Screen> screens) { screens_ = std::move(screens); }

std::vector<Screen> HeadlessDisplayServer::screens() const {
  // An empty list given to setScreens still counts as set and means no screens.
  if (screens_) return *screens_;
  const auto& options = displayOptions();
  if (!options.hasMainScreen) return {};
  Screen main;
  main.id = 1;
  main.localizedName = "Headless";
  main.frame = {0, 0, 1440, 900};
  main.visibleFrame = {0, 0, 1440, 900 - menuBarHeight};
  main.backingScaleFactor = options.mainScreenScale;
  main.maximumFramesPerSecond = 60;
  return {main};
}

}  // namespace platform
