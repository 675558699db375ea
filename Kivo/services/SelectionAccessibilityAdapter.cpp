/*
 * Translates between the platform's accessibility values and the type-erased ones the selection
 * reader works with. Elements go out through wrap and come back through unwrap, while attribute
 * results pass through convert. Both attribute reads hand a platform error on as its plain number.
 * The adapter keeps no state between calls beyond the reference to the platform service.
 */
#include "Kivo/services/SelectionAccessibilityAdapter.h"

namespace kivo {

namespace {

platform::AppElement unwrap(const SelectionAccessibility::Element& element) {
  // The cast checks nothing, so a node must hold a platform AppElement, as those made by wrap do.
  // An element without a node becomes a default AppElement.
  const auto* held = static_cast<const platform::AppElement*>(element.node.get());
  return held != nullptr ? *held : platform::AppElement();
}

}  // namespace

SelectionAccessibility::Element SelectionAccessibilityAdapter::wrap(const platform::AppElement& element) {
  // An empty handle becomes an element without a node, which unwrap turns back into an empty one.
  if (!element) return Element{};
  return Element{std::make_shared<const platform::AppElement>(element)};
}

SelectionAccessibility::Value SelectionAccessibilityAdapter::convert(const platform::AXValue& value) {
  if (const auto* text = value.get<std::string>()) return Value{*text};
  if (const auto* url = value.get<platform::URL>()) return Value{Url{url->absoluteString()}};
  if (const auto* element = value.get<platform::AppElement>()) return Value{wrap(*element)};
  if (auto elements = value.elements()) {
    std::vector<Element> list;
    list.reserve(elements->size());
    // Order and length are kept: an empty handle in the list still takes its place as an element
    // without a node.
    for (const auto& element : *elements) list.push_back(wrap(element));
    return Value{std::move(list)};
  }
  // Anything else (a text range, a number) is only ever handed back to the app it came from.
  return Value{Opaque{std::make_shared<const platform::AXValue>(value)}};
}

SelectionAccessibility::Element SelectionAccessibilityAdapter::application(pid_t pid) {
  return wrap(accessibility_.application(pid));
}

std::expected<SelectionAccessibility::Value, std::int32_t> SelectionAccessibilityAdapter::attribute(
    const Element& element, std::string_view name) {
  auto read = accessibility_.copyAttributeValue(unwrap(element), name);
  if (!read) return std::unexpected(static_cast<std::int32_t>(read.error()));
  return convert(*read);
}

std::expected<SelectionAccessibility::Value, std::int32_t> SelectionAccessibilityAdapter::parameterizedAttribute(
    const Element& element, std::string_view name, const Value& parameter) {
  platform::AXValue argument;
  if (const auto* opaque = std::get_if<Opaque>(&parameter.value)) {
    // Undoes the last step of convert: the platform value stored there is copied out with its type
    // intact, so a text range read from one attribute can serve as the parameter of another.
    if (const auto* held = static_cast<const platform::AXValue*>(opaque->value.get())) argument = *held;
  } else if (const auto* text = std::get_if<std::string>(&parameter.value)) {
    argument = *text;
  } else if (const auto* child = std::get_if<Element>(&parameter.value)) {
    argument = unwrap(*child);
  }
  // A parameter that matched no branch, such as a URL or a list, goes out as a default AXValue.
  auto read = accessibility_.copyParameterizedAttributeValue(unwrap(element), name, argument);
  if (!read) return std::unexpected(static_cast<std::int32_t>(read.error()));
  return convert(*read);
}

// The interface returns nothing here, so a refused timeout is dropped and the caller is not told.
void SelectionAccessibilityAdapter::setMessagingTimeout(const Element& element, float seconds) {
  (void)accessibility_.setMessagingTimeout(unwrap(element), seconds);
}

}  // namespace kivo
