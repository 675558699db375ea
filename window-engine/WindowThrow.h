#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/SerialQueue.h"
#include "platform/graphics/Geometry.h"

namespace vrel {

using platform::Point;

// What a window thrower offers the Space control: take the window under a point, carry it one
// Space that way, let it go, and give up at once.
class WindowThrowing {
 public:
  virtual ~WindowThrowing() = default;
  virtual void grab(Point point) = 0;
  virtual void send(double value) = 0;
  virtual void release() = 0;
  virtual void cancel() = 0;
};

// Carries a window to the neighbouring desktop, step by step on its serial queue
// "dk.olvesk.vrel.throw": grab, send and release return at once; cancel waits for the queue, but
// never longer than `cancelLimit`, after which the work still queued is abandoned.
//
// On an X11 desktop no mouse press carries a window along a desktop switch, so the thrower moves
// the held window to the neighbouring desktop itself and then switches there, which is what the
// user sees the press do elsewhere.
class WindowThrow final : public WindowThrowing {
 public:
  struct World {
    // The process and the window server's id of the window under a point.
    std::function<std::optional<pid_t>(Point)> windowOwner;
    std::function<std::optional<std::uint32_t>(Point)> windowUnder;
  };

  static constexpr std::chrono::milliseconds cancelLimit{250};

  WindowThrow(std::function<bool(Point)> isOwnWindow, double settle, double hold, World world = {});
  ~WindowThrow() override;

  void grab(Point point) override;
  void send(double value) override;
  void release() override;
  void cancel() override;

  // Whether a throw holds a window (read on any thread; for tests).
  bool isHolding() const;
  // Waits until the queue has done what it was given (tests); false on time-out.
  bool waitUntilIdle(std::chrono::milliseconds timeout);

  struct State {
    std::function<bool(Point)> isOwnWindow;
    double settle = 0.02;
    double hold = 0.5;
    World world;
    mutable std::mutex lock;
    std::condition_variable wake;
    std::optional<Point> held;
    std::optional<std::uint32_t> heldWindow;
    bool cancelling = false;
    std::uint64_t generation = 0;
    // A pause that a cancel cuts short.
    void pause(double seconds);
  };

 private:
  void enqueue(std::function<void(State&, std::uint64_t generation)> step);

  std::shared_ptr<State> state_;
  platform::SerialQueue queue_{"dk.olvesk.vrel.throw"};
};

}  // namespace vrel
