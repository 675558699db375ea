/*
 * Hands out frames to windows no faster than their screen refreshes, and gives the text of a key
 * by its position. Each window that has asked for a frame has a pacing entry with its callback,
 * its timer and the time of its last grant. requestFrame fills the entry and arms a main-queue
 * timer, whose firing grants the frame; cancelFrameRequest removes the entry.
 */
#include "platform/ui/DisplayServer.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/Window.h"

namespace platform {

DisplayServer::~DisplayServer() {
  *alive_ = false;
  // The timers' callbacks use this object, so pending ones are cancelled; the cleared flag stops
  // one that still gets to run.
  for (auto& p : pacing_) {
    if (p.timer) mainQueue().cancel(p.timer);
  }
}

void DisplayServer::requestFrame(Window& window, std::function<void(double)> ready) {
  auto it = std::find_if(pacing_.begin(), pacing_.end(), [&](const Pacing& p) { return p.window == &window; });
  if (it == pacing_.end()) {
    Pacing fresh;
    fresh.window = &window;
    pacing_.push_back(std::move(fresh));
    it = pacing_.end() - 1;
  }
  it->ready = std::move(ready);
  if (it->timer) return;  // the grant already on its way serves the new request
  auto screen = Screen::containing(window.frame());
  double rate = screen && screen->maximumFramesPerSecond > 0 ? screen->maximumFramesPerSecond : 60;
  double now = mediaTime();
  // A negative last grant means none yet. At 60 frames a second, a request 5 ms after the last
  // grant waits about 11.7 ms; one that comes more than a frame later is due at once.
  double due = it->lastGranted < 0 ? now : std::max(now, it->lastGranted + 1.0 / rate);
  auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(due - now));
  Window* target = &window;
  std::weak_ptr<bool> alive = alive_;
  it->timer = mainQueue().after(delay, [this, target, alive] {
    auto token = alive.lock();
    if (!token || !*token) return;
    // Looked up again by address, since the list may have grown or lost the entry while the timer
    // ran.
    auto at = std::find_if(pacing_.begin(), pacing_.end(), [&](const Pacing& p) { return p.window == target; });
    if (at == pacing_.end()) return;
    at->timer = 0;
    at->lastGranted = mediaTime();
    // Taken out before the call, because the grant may request or cancel a frame, which can change
    // the list and invalidate the iterator.
    auto grant = std::move(at->ready);
    at->ready = nullptr;
    if (grant) grant(at->lastGranted);
  });
}

// Removing the entry also forgets the last grant, so the window's next request does not wait for
// the frame interval.
void DisplayServer::cancelFrameRequest(Window& window) {
  auto it = std::find_if(pacing_.begin(), pacing_.end(), [&](const Pacing& p) { return p.window == &window; });
  if (it == pacing_.end()) return;
  if (it->timer) mainQueue().cancel(it->timer);
  pacing_.erase(it);
}

std::optional<std::string> DisplayServer::layoutCharacters(std::uint16_t virtualKey) const {
  // The US layout by key position, the keys whose text a layout decides; the rest type control
  // characters or nothing.
  static constexpr std::pair<std::uint16_t, const char*> usKeys[] = {
      {0, "a"},   {1, "s"},   {2, "d"},    {3, "f"},   {4, "h"},   {5, "g"},   {6, "z"},   {7, "x"},
      {8, "c"},   {9, "v"},   {10, "\u00a7"}, {11, "b"}, {12, "q"}, {13, "w"}, {14, "e"}, {15, "r"},
      {16, "y"},  {17, "t"},  {18, "1"},   {19, "2"},  {20, "3"},  {21, "4"},  {22, "6"},  {23, "5"},
      {24, "="},  {25, "9"},  {26, "7"},   {27, "-"},  {28, "8"},  {29, "0"},  {30, "]"},  {31, "o"},
      {32, "u"},  {33, "["},  {34, "i"},   {35, "p"},  {36, "\r"}, {37, "l"}, {38, "j"},  {39, "'"},
      {40, "k"},  {41, ";"},  {42, "\\"}, {43, ","}, {44, "/"},  {45, "n"},  {46, "m"},  {47, "."},
      {48, "\t"}, {49, " "}, {50, "`"},   {51, "\x7f"}, {53, "\x1b"}, {65, "."}, {67, "*"}, {69, "+"},
      {75, "/"},  {76, "\x03"}, {78, "-"}, {81, "="}, {82, "0"}, {83, "1"}, {84, "2"}, {85, "3"},
      {86, "4"},  {87, "5"},  {88, "6"},   {89, "7"},  {91, "8"},  {92, "9"},
  };
  for (const auto& [code, text] : usKeys) {
    if (code == virtualKey) return std::string(text);
  }
  return std::nullopt;
}

}  // namespace platform
