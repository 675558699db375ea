#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui/Geometry.h"

namespace platform {

// Roles of the accessibility tree, with the platform's role names so that assistive tools and
// tests read the same words.
namespace AccessibilityRole {
inline constexpr const char* group = "AXGroup";
inline constexpr const char* window = "AXWindow";
inline constexpr const char* staticText = "AXStaticText";
inline constexpr const char* textField = "AXTextField";
inline constexpr const char* textArea = "AXTextArea";
inline constexpr const char* button = "AXButton";
inline constexpr const char* popUpButton = "AXPopUpButton";
inline constexpr const char* radioButton = "AXRadioButton";
inline constexpr const char* tabGroup = "AXTabGroup";
inline constexpr const char* menuItem = "AXMenuItem";
inline constexpr const char* unknown = "AXUnknown";
// Controls and windows of their own.
inline constexpr const char* scrollArea = "AXScrollArea";
inline constexpr const char* scrollBar = "AXScrollBar";
inline constexpr const char* table = "AXTable";
inline constexpr const char* row = "AXRow";
inline constexpr const char* cell = "AXCell";
inline constexpr const char* image = "AXImage";
inline constexpr const char* slider = "AXSlider";
inline constexpr const char* checkBox = "AXCheckBox";
inline constexpr const char* radioGroup = "AXRadioGroup";
inline constexpr const char* dateTimeArea = "AXDateTimeArea";
inline constexpr const char* incrementor = "AXIncrementor";
inline constexpr const char* progressIndicator = "AXProgressIndicator";
inline constexpr const char* busyIndicator = "AXBusyIndicator";
inline constexpr const char* menu = "AXMenu";
inline constexpr const char* popover = "AXPopover";
inline constexpr const char* sheet = "AXSheet";
inline constexpr const char* helpTag = "AXHelpTag";
}  // namespace AccessibilityRole

// Subroles that tell apart elements sharing a role.
namespace AccessibilitySubrole {
inline constexpr const char* none = "";
inline constexpr const char* switchSubrole = "AXSwitch";
inline constexpr const char* dialog = "AXDialog";
inline constexpr const char* tableRow = "AXTableRow";
}  // namespace AccessibilitySubrole

using AccessibilityValue = std::variant<std::monostate, bool, double, std::string>;

// One node of the accessibility tree of our own windows. Views are nodes; a view that draws
// several things (the tabs of a tab bar) offers plain elements as its children. Frames are in
// the parent's space (for a view, its frame in window coordinates).
class AccessibilityElement {
 public:
  virtual ~AccessibilityElement() = default;

  virtual bool isAccessibilityElement() const { return isElement_; }
  void setAccessibilityElement(bool on) { isElement_ = on; }

  virtual std::string accessibilityRole() const { return role_; }
  void setAccessibilityRole(std::string role) { role_ = std::move(role); }
  virtual std::string accessibilitySubrole() const { return AccessibilitySubrole::none; }
  virtual std::string accessibilityLabel() const { return label_; }
  void setAccessibilityLabel(std::string label) { label_ = std::move(label); }
  virtual AccessibilityValue accessibilityValue() const { return value_; }
  void setAccessibilityValue(AccessibilityValue value) { value_ = std::move(value); }
  virtual std::optional<std::string> accessibilityHelp() const { return help_; }
  void setAccessibilityHelp(std::optional<std::string> help) { help_ = std::move(help); }
  virtual std::string accessibilityIdentifier() const { return identifier_; }
  void setAccessibilityIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

  virtual Rect accessibilityFrameInParentSpace() const { return frame_; }
  void setAccessibilityFrameInParentSpace(Rect frame) { frame_ = frame; }

  virtual AccessibilityElement* accessibilityParent() const { return parent_; }
  void setAccessibilityParent(AccessibilityElement* parent) { parent_ = parent; }
  virtual std::vector<AccessibilityElement*> accessibilityChildren() { return {}; }

  // What a press of an assistive tool does; false when the element cannot be pressed.
  virtual bool accessibilityPerformPress() { return false; }
  // Steps an adjustable element (a slider, a date field) up or down; false when it cannot.
  virtual bool accessibilityPerformIncrement() { return false; }
  virtual bool accessibilityPerformDecrement() { return false; }
  // Whether the element is selected (a table row, a segment).
  virtual bool isAccessibilitySelected() const { return false; }

 private:
  bool isElement_ = false;
  std::string role_ = AccessibilityRole::unknown;
  std::string label_;
  AccessibilityValue value_;
  std::optional<std::string> help_;
  std::string identifier_;
  Rect frame_;
  AccessibilityElement* parent_ = nullptr;
};

}  // namespace platform
