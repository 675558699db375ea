#pragma once

#include <functional>
#include <memory>
#include <typeindex>

namespace platform {

class X11Connection;

// The process-wide default of every system area (workspace, other apps' windows, desktops,
// screens, accessibility, hot keys, pasteboard, input, power, …). A program's start picks
// which kind serves: the real one over its X connection and the desktop's services, or the
// simulation that tests populate and drive. Nothing here lists the areas: each area type
// says how it is made, and its default comes into being on first use, so an area added later
// needs no change to this file.
//
// An area is an abstract class with two factories:
//   static std::unique_ptr<Area> makeSimulated();
//   static std::unique_ptr<Area> makeReal(X11Connection& connection);
// makeReal never fails: a missing extension or service shows in the area's own answers (a
// call reported missing, a refusal), as the callers expect of a platform that lacks it.
class SystemPlatform final {
 public:
  enum class Kind { simulated, real };

  // The simulation serves every area from now on (also the answer when nothing was started).
  static void startSimulated();
  // The real areas serve, over this connection, which must outlive stop().
  static void startReal(X11Connection& connection);
  // Ends every area made so far, newest first (restoring what they changed, such as gamma
  // tables), and falls back to the simulation.
  static void stop();
  static Kind kind();

  // The default instance of an area, made on first use by the kind that was started. Safe from
  // any thread; the reference stays valid until stop() or a replacement by install().
  template <class Area>
  static Area& get() {
    void* instance = area(std::type_index(typeid(Area)), [](X11Connection* connection) -> std::shared_ptr<void> {
      if (connection != nullptr) return std::shared_ptr<Area>(Area::makeReal(*connection));
      return std::shared_ptr<Area>(Area::makeSimulated());
    });
    return *static_cast<Area*>(instance);
  }

  // Replaces an area's default with the given instance (a test's simulation, populated by the
  // test); returns it so the test can keep driving it.
  template <class Area, class Implementation>
  static Implementation& install(std::unique_ptr<Implementation> implementation) {
    Implementation& result = *implementation;
    std::shared_ptr<Area> shared(std::move(implementation));
    replace(std::type_index(typeid(Area)), std::move(shared));
    return result;
  }

 private:
  using Factory = std::shared_ptr<void> (*)(X11Connection* connection);
  static void* area(std::type_index type, Factory factory);
  static void replace(std::type_index type, std::shared_ptr<void> instance);
};

}  // namespace platform
