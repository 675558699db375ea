#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/foundation/URL.h"
#include "platform/graphics/Geometry.h"

namespace platform {

class X11Connection;

// Result codes of the accessibility calls on other apps, 0 for success.
enum class AXError : std::int32_t {
  success = 0,
  failure = -25200,
  illegalArgument = -25201,
  invalidElement = -25202,
  invalidObserver = -25203,
  cannotComplete = -25204,  // the app did not answer within the messaging time-out
  attributeUnsupported = -25205,
  actionUnsupported = -25206,
  notificationUnsupported = -25207,
  notImplemented = -25208,
  notificationAlreadyRegistered = -25209,
  notificationNotRegistered = -25210,
  apiDisabled = -25211,  // this process is not trusted
  noValue = -25212,
  parameterizedAttributeUnsupported = -25213,
  notEnoughPrecision = -25214,
};

// A handle on one element of another app's accessibility tree (an application, a window, a
// menu, a menu item, …). Two handles are equal when they name the same element. The node
// behind it belongs to the implementation that made it.
class AppElement final {
 public:
  struct Node {
    virtual ~Node() = default;
    // A key that two nodes naming the same element share.
    virtual std::string identity() const = 0;
  };

  AppElement() = default;
  explicit AppElement(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  explicit operator bool() const { return node_ != nullptr; }
  const Node* node() const { return node_.get(); }
  template <class T>
  const T* as() const {
    return dynamic_cast<const T*>(node_.get());
  }
  friend bool operator==(const AppElement& a, const AppElement& b) {
    if (a.node_ == b.node_) return true;
    if (!a.node_ || !b.node_) return false;
    return a.node_->identity() == b.node_->identity();
  }

 private:
  std::shared_ptr<const Node> node_;
};

// An attribute's value. A multiple-attribute read puts an error value in the slot of an
// attribute it could not read.
struct AXValue {
  struct ErrorValue {
    AXError code = AXError::failure;
    friend bool operator==(const ErrorValue&, const ErrorValue&) = default;
  };
  using Storage = std::variant<bool, std::int64_t, double, std::string, Point, Size, Rect, AppElement,
                               std::vector<AXValue>, ErrorValue, URL>;
  Storage storage;

  AXValue() : storage(false) {}
  AXValue(bool v) : storage(v) {}
  AXValue(int v) : storage(static_cast<std::int64_t>(v)) {}
  AXValue(std::int64_t v) : storage(v) {}
  AXValue(double v) : storage(v) {}
  AXValue(const char* v) : storage(std::string(v)) {}
  AXValue(std::string v) : storage(std::move(v)) {}
  AXValue(Point v) : storage(v) {}
  AXValue(Size v) : storage(v) {}
  AXValue(Rect v) : storage(v) {}
  AXValue(AppElement v) : storage(std::move(v)) {}
  AXValue(std::vector<AXValue> v) : storage(std::move(v)) {}
  AXValue(ErrorValue v) : storage(v) {}
  AXValue(URL v) : storage(std::move(v)) {}

  template <class T>
  const T* get() const {
    return std::get_if<T>(&storage);
  }
  // A number's integer value (integers and reals), or none.
  std::optional<std::int64_t> integer() const;
  // The elements of a list that holds only elements; none for anything else.
  std::optional<std::vector<AppElement>> elements() const;
  friend bool operator==(const AXValue&, const AXValue&) = default;
};

// Attribute and action names the system reads.
namespace AXName {
inline constexpr std::string_view role = "AXRole";
inline constexpr std::string_view subrole = "AXSubrole";
inline constexpr std::string_view title = "AXTitle";
inline constexpr std::string_view position = "AXPosition";
inline constexpr std::string_view size = "AXSize";
inline constexpr std::string_view minimized = "AXMinimized";
inline constexpr std::string_view window = "AXWindow";
inline constexpr std::string_view windows = "AXWindows";
inline constexpr std::string_view topLevelElement = "AXTopLevelUIElement";
inline constexpr std::string_view parent = "AXParent";
inline constexpr std::string_view children = "AXChildren";
inline constexpr std::string_view frontmost = "AXFrontmost";
inline constexpr std::string_view focusedElement = "AXFocusedUIElement";
inline constexpr std::string_view focusedWindow = "AXFocusedWindow";
inline constexpr std::string_view focusedApplication = "AXFocusedApplication";
inline constexpr std::string_view mainWindow = "AXMainWindow";
inline constexpr std::string_view menuBar = "AXMenuBar";
inline constexpr std::string_view menuItemCmdChar = "AXMenuItemCmdChar";
inline constexpr std::string_view menuItemCmdModifiers = "AXMenuItemCmdModifiers";
inline constexpr std::string_view menuItemCmdGlyph = "AXMenuItemCmdGlyph";
inline constexpr std::string_view enabled = "AXEnabled";
inline constexpr std::string_view value = "AXValue";
inline constexpr std::string_view selectedText = "AXSelectedText";
inline constexpr std::string_view selectedTextMarkerRange = "AXSelectedTextMarkerRange";
inline constexpr std::string_view stringForTextMarkerRange = "AXStringForTextMarkerRange";
inline constexpr std::string_view url = "AXURL";
inline constexpr std::string_view filename = "AXFilename";
inline constexpr std::string_view document = "AXDocument";
inline constexpr std::string_view raise = "AXRaise";
inline constexpr std::string_view press = "AXPress";
// Roles.
inline constexpr std::string_view applicationRole = "AXApplication";
inline constexpr std::string_view windowRole = "AXWindow";
inline constexpr std::string_view menuBarRole = "AXMenuBar";
inline constexpr std::string_view menuBarItemRole = "AXMenuBarItem";
inline constexpr std::string_view menuRole = "AXMenu";
inline constexpr std::string_view menuItemRole = "AXMenuItem";
inline constexpr std::string_view standardWindowSubrole = "AXStandardWindow";
inline constexpr std::string_view dialogSubrole = "AXDialog";
}  // namespace AXName

// The accessibility of other apps: their windows, menus and focused elements, read and acted on
// by attribute and action names. Every call is bounded by the element's messaging time-out (an
// app that does not answer gives cannotComplete) and is safe from any thread.
class AppAccessibility {
 public:
  virtual ~AppAccessibility() = default;

  static std::unique_ptr<AppAccessibility> makeSimulated();
  static std::unique_ptr<AppAccessibility> makeReal(X11Connection& connection);

  // Whether this process may use the accessibility of other apps. `prompt` asks the user to
  // allow it where the platform can ask; here it only records the wish.
  virtual bool isProcessTrusted(bool prompt) = 0;

  virtual AppElement systemWide() = 0;
  virtual AppElement application(pid_t pid) = 0;

  [[nodiscard]]
  virtual std::expected<AXValue, AXError> copyAttributeValue(const AppElement& element, std::string_view attribute) = 0;
  // One value per name, in order; an attribute that cannot be read holds an ErrorValue. With
  // stopOnError the first such error fails the whole call instead.
  [[nodiscard]]
  virtual std::expected<std::vector<AXValue>, AXError> copyAttributeValues(const AppElement& element,
                                                                           const std::vector<std::string>& attributes,
                                                                           bool stopOnError) = 0;
  // An attribute that takes a parameter (a text range's string, …).
  [[nodiscard]]
  virtual std::expected<AXValue, AXError> copyParameterizedAttributeValue(const AppElement& element,
                                                                          std::string_view attribute,
                                                                          const AXValue& parameter) = 0;
  virtual AXError setAttributeValue(const AppElement& element, std::string_view attribute, const AXValue& value) = 0;
  virtual AXError performAction(const AppElement& element, std::string_view action) = 0;
  // Seconds an app may take to answer requests about this element (0: the default). On the
  // system-wide element it sets the default for every element.
  virtual AXError setMessagingTimeout(const AppElement& element, float seconds) = 0;
  // The deepest element at a point (global top-left coordinates) of whatever app shows there.
  [[nodiscard]]
  virtual std::expected<AppElement, AXError> elementAtPosition(const AppElement& application, float x, float y) = 0;
  [[nodiscard]] virtual std::expected<pid_t, AXError> processIdentifier(const AppElement& element) = 0;
  // The window server's id of a window element (the private call the engine looks up by name
  // in SystemLibraries' accessibility library).
  [[nodiscard]] virtual std::expected<std::uint32_t, AXError> windowID(const AppElement& element) = 0;
};

}  // namespace platform
