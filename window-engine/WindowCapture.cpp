/*
 * Takes a picture of one window by asking the window server for it under the process's connection
 * id, once both calls can be found by name.
 */
#include "window-engine/WindowCapture.h"

#include <mutex>

#include "window-engine/WindowServerCalls.h"

namespace vrel::WindowCapture {

namespace {
std::mutex& captureLock() {
  static std::mutex lock;
  return lock;
}
constexpr std::uint32_t captureOptions = 0xA00;
}  // namespace

std::optional<platform::Image> capture(platform::WindowID window) {
  if (!WindowServerCalls::has(WindowServerCall::captureWindowList) ||
      !WindowServerCalls::has(WindowServerCall::mainConnectionID)) {
    return std::nullopt;
  }
  auto& server = WindowServerCalls::server();
  std::int32_t connection = server.mainConnectionID();
  std::optional<std::vector<platform::Image>> images;
  {
    std::lock_guard lock(captureLock());
    images = server.captureWindowList(connection, {window}, captureOptions);
  }
  // A list without images counts as a failure just like no answer, so front() is reached only when
  // there is an image to move out.
  if (!images || images->empty()) return std::nullopt;
  return std::move(images->front());
}

bool isAvailable() { return WindowServerCalls::has(WindowServerCall::captureWindowList); }

}  // namespace vrel::WindowCapture
