#pragma once

#include <sys/types.h>

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/AppAccessibility.h"

typedef struct _AtspiAccessible AtspiAccessible;

namespace platform {

// Other apps' menus, and the element that has their keyboard focus with its text, through
// AT-SPI, where the session's accessibility bus answers. One lock
// serialises every call, since libatspi is not made for several threads; each call waits at
// most the time-out it is given, and an app that does not answer in time gives cannotComplete.
class AtspiMenus final {
 public:
  using Ref = std::shared_ptr<AtspiAccessible>;
  enum class Kind { menuBar, menu, menuItem, window, text, multiLineText, password, button, other };

  AtspiMenus() = default;
  ~AtspiMenus();

  // Whether the accessibility bus answers (asked once, then remembered while it does).
  bool busAnswers();

  [[nodiscard]] std::expected<Ref, AXError> menuBar(pid_t pid, float timeout);
  // The element of the app that has the keyboard focus (the deepest one that says so).
  [[nodiscard]] std::expected<Ref, AXError> focused(pid_t pid, float timeout);
  [[nodiscard]] std::expected<Ref, AXError> parent(const Ref& node, float timeout);
  // A text element's whole text, and the part of it that is selected (none when nothing is).
  [[nodiscard]] std::expected<std::string, AXError> text(const Ref& node, float timeout);
  [[nodiscard]] std::expected<std::optional<std::string>, AXError> selectedText(const Ref& node, float timeout);
  [[nodiscard]] std::expected<std::vector<Ref>, AXError> children(const Ref& node, float timeout);
  [[nodiscard]] std::expected<std::string, AXError> name(const Ref& node, float timeout);
  [[nodiscard]] std::expected<Kind, AXError> kind(const Ref& node, float timeout);
  [[nodiscard]] std::expected<bool, AXError> enabled(const Ref& node, float timeout);
  // The item's shortcut as AT-SPI gives it ("<Control>q"), split into its key and the
  // accessibility modifiers (shift 1, option 2, control 4, no command 8).
  [[nodiscard]]
  std::expected<std::optional<std::pair<std::string, int>>, AXError> shortcut(const Ref& node, float timeout);
  AXError press(const Ref& node, float timeout);
  std::string identity(const Ref& node);

  // Parses the shortcut part of an AT-SPI key binding ("n;<Alt>f:n;<Primary>n" → "N", control).
  static std::optional<std::pair<std::string, int>> parseKeyBinding(const std::string& binding);
  // How a person reads the key of an accelerator, given by its keysym name: the character it
  // types, upper-cased ("plus" → "+", "q" → "Q"), a space as " ", else the key's name as
  // Kivo writes key names ("Delete" → "Delete", "Page_Up" → "Page Up", "Return" → "Enter").
  static std::string keyName(const std::string& keysym);

 private:
  bool ready();
  // Every call on the bus holds the lock, finds libatspi set up and waits no longer than its
  // time-out; the lock comes back empty when the bus is not ready.
  std::unique_lock<std::mutex> beginCall(float timeout);
  // The app's root element for a process, under the lock.
  std::expected<Ref, AXError> applicationLocked(pid_t pid);
  std::mutex mutex_;
  std::optional<bool> answers_;
  bool initialized_ = false;
};

}  // namespace platform
