/*
 * Names accessibility elements by string and keeps the desktop's tables beside one mutex. handle()
 * wraps a copy of a SimulatedNode in an AppElement, and childrenOf() turns such an element back
 * into its identity string to find its child list. Handles made separately for the same target
 * therefore share one entry.
 */
#pragma once

// The simulated desktop's state, shared by the simulated areas that read it.

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/system/SimulatedDesktop.h"

namespace platform {

// What a simulated accessibility element names: the system-wide element, an app, one of its
// windows, or an element a test built.
struct SimulatedNode final : AppElement::Node {
  enum class Kind { systemWide, application, window, element };
  Kind kind = Kind::element;
  pid_t pid = 0;
  WindowID window = 0;
  std::uint64_t element = 0;

  SimulatedNode() = default;
  SimulatedNode(Kind k, pid_t p, WindowID w, std::uint64_t e) : kind(k), pid(p), window(w), element(e) {}

  // Only the number that belongs to the kind counts: window 100 of pid 5 gives "window:100"
  // whatever the pid. The prefix keeps app 100 and window 100 apart as map keys.
  std::string identity() const override {
    switch (kind) {
      case Kind::systemWide: return "system";
      case Kind::application: return "app:" + std::to_string(pid);
      case Kind::window: return "window:" + std::to_string(window);
      case Kind::element: return "element:" + std::to_string(element);
    }
    return {};
  }
};

struct SimulatedDesktop::Internals {
  struct Element {
    pid_t pid = 0;
    SimulatedElementContent content;
    std::optional<AppElement> parent;
  };

  // Recursive, so a thread that already holds it can lock it again without deadlock.
  mutable std::recursive_mutex mutex;
  std::vector<SimulatedWindow> windows;
  WindowID nextWindow = 100;
  std::vector<SimulatedDisplay> displays;
  std::map<std::uint64_t, ChangeHandler> changeHandlers;
  std::uint64_t nextToken = 1;
  Point cursor{640, 400};
  int hideCount = 0;
  bool refusesBackgroundHiding = false;
  std::map<DisplayID, Image> displayImages;
  bool trusted = true;
  int prompts = 0;
  std::set<pid_t> unresponsive;
  std::map<pid_t, std::string> appTitles;
  pid_t front = 0;
  std::function<void(pid_t)> activationHandler;
  std::map<std::uint64_t, std::function<void(pid_t)>> activationListeners;
  std::map<std::uint64_t, Element> elements;
  std::uint64_t nextElement = 1;
  std::map<std::string, std::vector<AppElement>> children;  // by parent identity
  std::map<pid_t, AppElement> menuBars;
  std::map<pid_t, AppElement> focused;
  std::map<std::string, int> actionCounts;
  std::map<pid_t, int> requests;
  std::map<std::string, float> timeouts;

  AppElement handle(SimulatedNode node) const { return AppElement(std::make_shared<SimulatedNode>(node)); }
  // Takes no lock, and inserts an empty list for a parent not seen before. The reference stays
  // valid while other parents are added, since map nodes do not move.
  std::vector<AppElement>& childrenOf(const AppElement& parent) { return children[parent.node()->identity()]; }
};

}  // namespace platform
