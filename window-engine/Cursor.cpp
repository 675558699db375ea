/*
 * Hides and shows the pointer through window server calls, behind one permission that is asked for
 * on first use and then remembered. hide and show both go through canHide, which fills the shared
 * answer under its lock; isVisible asks the graphics library directly and does not depend on that
 * answer.
 */
#include "window-engine/Cursor.h"

#include <mutex>

#include "platform/system/Displays.h"
#include "platform/system/SystemPlatform.h"
#include "window-engine/Log.h"
#include "window-engine/WindowServerCalls.h"

namespace vrel::Cursor {

namespace {

std::mutex answerLock;
std::optional<bool> answer;

bool ask() {
  bool haveConnection = WindowServerCalls::has(WindowServerCall::mainConnectionID);
  bool haveProperty = WindowServerCalls::has(WindowServerCall::setConnectionProperty);
  // Both calls are used below, so one missing symbol already means no; the log tells which.
  if (!haveConnection || !haveProperty) {
    Log::cursorLookupMissing(haveConnection, haveProperty);
    return false;
  }
  auto& server = WindowServerCalls::server();
  std::int32_t connection = server.mainConnectionID();
  std::int32_t result = server.setConnectionProperty(connection, connection, "SetsCursorInBackground", true);
  Log::cursorConnection(connection, result);
  return result == 0;
}

platform::DisplayID mainDisplay() {
  return platform::SystemPlatform::get<platform::Displays>().mainDisplay().value_or(0);
}

}  // namespace

bool canHide() {
  std::lock_guard lock(answerLock);
  // The lock is held while asking, so two first callers cannot both set the property. A refusal is
  // remembered like a grant.
  if (!answer) answer = ask();
  return *answer;
}

void hide() {
  if (!canHide()) {
    Log::cursorHideSkipped();
    return;
  }
  Log::cursorHidden(WindowServerCalls::server().hideCursor(mainDisplay()));
}

void show() {
  if (!canHide()) return;
  Log::cursorShown(WindowServerCalls::server().showCursor(mainDisplay()));
}

std::optional<bool> isVisible() {
  auto& libraries = WindowServerCalls::libraries();
  // The symbol is looked up before the call, so a library without it gives none instead of a false
  // "hidden".
  if (!lookUpSymbol({"CGCursorIsVisible"}, libraries.open(platform::SystemLibraries::graphicsPath))) return std::nullopt;
  return WindowServerCalls::server().cursorIsVisible();
}

void resetForTesting() {
  std::lock_guard lock(answerLock);
  answer.reset();
}

}  // namespace vrel::Cursor
