#pragma once

// What is selected in another app, read through its accessibility tree without touching the
// clipboard: the focused element's selected text, or the files a file browser's list, outline,
// browser or table selects. Every question to the other app is bounded by a short messaging
// time-out, and the first one it cannot answer in time ends the reading. Blocking: it runs on
// its own serial queue, never on the main thread.
//
// The desktop's accessibility comes in through `SelectionAccessibility`, which Kivo's app
// layer fills from the system platform's (AT-SPI on a desktop, the simulation in tests).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <sys/types.h>

#include "platform/foundation/SerialQueue.h"

namespace kivo {

class SelectionAccessibility {
 public:
  // An element of another app, as the platform hands it out.
  struct Element {
    std::shared_ptr<const void> node;
    friend bool operator==(const Element&, const Element&) = default;
  };
  struct Url { std::string text; };
  // A value only handed back to the same app (a text-marker range).
  struct Opaque { std::shared_ptr<const void> value; };
  struct Value {
    std::variant<std::monostate, std::string, Url, Element, std::vector<Element>, Opaque> value;
  };

  virtual ~SelectionAccessibility() = default;
  virtual Element application(pid_t pid) = 0;
  // The accessibility error code on failure.
  [[nodiscard]] virtual std::expected<Value, std::int32_t> attribute(const Element& element,
                                                                     std::string_view name) = 0;
  [[nodiscard]]
  virtual std::expected<Value, std::int32_t> parameterizedAttribute(const Element& element, std::string_view name,
                                                                    const Value& parameter) = 0;
  virtual void setMessagingTimeout(const Element& element, float seconds) = 0;
};

namespace SelectionReader {

inline constexpr const char* queueLabel = "dk.brenvald.kivo.selection";
inline constexpr float messagingTimeout = 0.25f;
inline constexpr std::int32_t cannotComplete = -25204;
inline constexpr std::size_t focusedChildren = 10;
inline constexpr int searchDepth = 3;
inline constexpr std::size_t childrenPerLevel = 12;

struct Reading {
  std::optional<std::string> text;
  std::vector<std::string> paths;
  std::optional<std::int32_t> stopped;
  friend bool operator==(const Reading&, const Reading&) = default;
};

struct Stopped {
  std::int32_t code = cannotComplete;
};

platform::SerialQueue& queue();

// Runs on `queue()` (the caller brings the reading back to the main thread); never fails.
Reading read(SelectionAccessibility& accessibility, pid_t pid, bool includeFiles);

// The steps, each ended early by an app that does not answer in time.
using Step = std::expected<std::optional<SelectionAccessibility::Value>, Stopped>;
[[nodiscard]] Step attribute(SelectionAccessibility& accessibility, const SelectionAccessibility::Element& element,
                             std::string_view name);
[[nodiscard]]
std::expected<std::optional<std::string>, Stopped> selectedText(SelectionAccessibility& accessibility,
                                                                const SelectionAccessibility::Element& element);
[[nodiscard]]
std::expected<std::vector<std::string>, Stopped> selectedPaths(SelectionAccessibility& accessibility,
                                                               const SelectionAccessibility::Element& focused);
[[nodiscard]]
std::expected<std::optional<std::string>, Stopped> filePath(SelectionAccessibility& accessibility,
                                                            const SelectionAccessibility::Element& element, int depth);

}  // namespace SelectionReader
}  // namespace kivo
