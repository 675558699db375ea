#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kivo {

// What the menu reader needs of another app's accessibility: elements, attribute requests with
// their result codes, and actions. Kivo's app layer serves it from the system platform's
// accessibility (AT-SPI on a desktop); the core never reaches the platform itself.
class MenuAccessibility {
 public:
  struct Node {
    virtual ~Node() = default;
  };
  using Element = std::shared_ptr<const Node>;

  // The error slot of a multiple-attribute request.
  struct ErrorValue {
    std::int32_t code = -25200;
    friend bool operator==(const ErrorValue&, const ErrorValue&) = default;
  };
  struct Value {
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Element, std::vector<Value>, ErrorValue>
        storage;
    const std::string* text() const { return std::get_if<std::string>(&storage); }
    const ErrorValue* error() const { return std::get_if<ErrorValue>(&storage); }
    const Element* element() const { return std::get_if<Element>(&storage); }
    // A number's integer value, or none.
    std::optional<std::int64_t> integer() const;
    // The elements of a list that holds only elements, or none.
    std::optional<std::vector<Element>> elements() const;
  };

  // Result codes the reader tells apart.
  static constexpr std::int32_t success = 0;
  static constexpr std::int32_t failure = -25200;
  static constexpr std::int32_t cannotComplete = -25204;
  static constexpr std::int32_t attributeUnsupported = -25205;
  static constexpr std::int32_t noValue = -25212;

  virtual ~MenuAccessibility() = default;
  virtual Element application(std::int32_t pid) = 0;
  virtual void setMessagingTimeout(const Element& element, float seconds) = 0;
  virtual std::pair<std::int32_t, Value> copyAttribute(const Element& element, std::string_view name) = 0;
  // One request for several attributes; a slot that could not be read holds an ErrorValue.
  virtual std::pair<std::int32_t, std::vector<Value>> copyAttributes(const Element& element,
                                                                     std::span<const std::string_view> names) = 0;
  virtual std::int32_t performAction(const Element& element, std::string_view action) = 0;
};

}  // namespace kivo
