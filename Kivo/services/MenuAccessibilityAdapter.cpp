/*
 * Translates between the menu reader's elements and values and the platform's accessibility
 * handles. An element given out is a shared constant node, holding either a platform handle or
 * nothing at all for the empty first menu. Attribute reads and presses first answer for that empty
 * menu themselves, then unwrap the handle, ask the platform and convert what comes back. The extra
 * menu depends on the path taken: copyAttribute marks the bar when it reads AXMenuBar, and puts
 * the menu first when AXChildren is read from that same marked node.
 */
#include "Kivo/services/MenuAccessibilityAdapter.h"

namespace kivo {

namespace {

// The mark lives in the node, not in the handle. The same bar wrapped again through wrap is
// unmarked, and its children come without the extra menu.
struct PlatformNode final : MenuAccessibility::Node {
  explicit PlatformNode(platform::AppElement element, bool isMenuBar = false)
      : element(std::move(element)), isMenuBar(isMenuBar) {}
  platform::AppElement element;
  bool isMenuBar = false;  // a bar that is shown with the empty system menu first
};

// The empty first menu of a bar that has none of the system's own.
struct SystemMenuNode final : MenuAccessibility::Node {};

// A null element is simply not the system menu, since dynamic_cast of a null pointer gives null.
bool isSystemMenu(const MenuAccessibility::Element& element) {
  return dynamic_cast<const SystemMenuNode*>(element.get()) != nullptr;
}

std::int32_t code(platform::AXError error) { return static_cast<std::int32_t>(error); }

}  // namespace

MenuAccessibility::Element MenuAccessibilityAdapter::wrap(platform::AppElement element) {
  // An empty handle becomes a null element, which is why a value can hold an element and still
  // need a check before use.
  if (!element) return nullptr;
  return std::make_shared<const PlatformNode>(std::move(element));
}

platform::AppElement MenuAccessibilityAdapter::platformElement(const Element& element) {
  const auto* node = dynamic_cast<const PlatformNode*>(element.get());
  return node != nullptr ? node->element : platform::AppElement();
}

MenuAccessibility::Value MenuAccessibilityAdapter::convert(const platform::AXValue& value) {
  Value result;
  std::visit(
      [&](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> ||
                      std::is_same_v<T, std::string>) {
          result.storage = held;
        } else if constexpr (std::is_same_v<T, platform::AppElement>) {
          result.storage = wrap(held);
        } else if constexpr (std::is_same_v<T, std::vector<platform::AXValue>>) {
          std::vector<Value> list;
          list.reserve(held.size());
          // An item of a kind the reader has no use for still takes its slot, as an empty value,
          // so positions in the list match the platform's.
          for (const auto& item : held) list.push_back(convert(item));
          result.storage = std::move(list);
        } else if constexpr (std::is_same_v<T, platform::AXValue::ErrorValue>) {
          result.storage = ErrorValue{code(held.code)};
        } else if constexpr (std::is_same_v<T, platform::URL>) {
          result.storage = held.absoluteString();
        }
        // Points, sizes and frames stay no value: menus are read by titles and children.
      },
      value.storage);
  return result;
}

MenuAccessibility::Element MenuAccessibilityAdapter::application(std::int32_t pid) {
  return wrap(accessibility_.application(static_cast<pid_t>(pid)));
}

void MenuAccessibilityAdapter::setMessagingTimeout(const Element& element, float seconds) {
  (void)accessibility_.setMessagingTimeout(platformElement(element), seconds);
}

std::pair<std::int32_t, MenuAccessibility::Value> MenuAccessibilityAdapter::copyAttribute(const Element& element,
                                                                                          std::string_view name) {
  // This node has no platform handle to ask about, so it is answered here: an empty title, no
  // children, and noValue for every other name.
  if (isSystemMenu(element)) {
    if (name == "AXTitle") return {success, Value{std::string()}};
    if (name == "AXChildren") return {success, Value{std::vector<Value>{}}};
    return {noValue, Value{}};
  }
  auto read = accessibility_.copyAttributeValue(platformElement(element), name);
  if (!read) return {code(read.error()), Value{}};
  Value value = convert(*read);
  if (!barsLackSystemMenu_) return {success, std::move(value)};
  const auto* node = dynamic_cast<const PlatformNode*>(element.get());
  if (name == "AXMenuBar") {
    // The bar is marked so that its children come with the empty system menu first.
    if (const auto* bar = value.element(); bar != nullptr && *bar) {
      // Nodes are constant once shared, so the mark needs a new node around the same handle.
      return {success, Value{std::make_shared<const PlatformNode>(platformElement(*bar), true)}};
    }
  } else if (name == "AXChildren" && node != nullptr && node->isMenuBar) {
    if (auto* list = std::get_if<std::vector<Value>>(&value.storage)) {
      // With children File and Edit the list becomes empty menu, File, Edit, which moves File from
      // index 0 to 1. A value that is not a list is left as it came.
      list->emplace(list->begin(), std::make_shared<const SystemMenuNode>());
    }
  }
  return {success, std::move(value)};
}

std::pair<std::int32_t, std::vector<MenuAccessibility::Value>> MenuAccessibilityAdapter::copyAttributes(
    const Element& element, std::span<const std::string_view> names) {
  if (isSystemMenu(element)) {
    std::vector<Value> values;
    // Only the values are kept, not their codes: AXTitle and AXRole give an empty string and an
    // empty value, under one success.
    for (std::string_view name : names) values.push_back(copyAttribute(element, name).second);
    return {success, std::move(values)};
  }
  std::vector<std::string> attributes(names.begin(), names.end());
  auto read = accessibility_.copyAttributeValues(platformElement(element), attributes, false);
  if (!read) return {code(read.error()), {}};
  std::vector<Value> values;
  values.reserve(read->size());
  // Values are converted as they come. Marking a bar and adding the empty menu happen in
  // copyAttribute alone.
  for (const auto& value : *read) values.push_back(convert(value));
  return {success, std::move(values)};
}

std::int32_t MenuAccessibilityAdapter::performAction(const Element& element, std::string_view action) {
  // The empty menu cannot be pressed, and the refusal comes without a platform call.
  if (isSystemMenu(element)) return static_cast<std::int32_t>(platform::AXError::actionUnsupported);
  return code(accessibility_.performAction(platformElement(element), action));
}

}  // namespace kivo
