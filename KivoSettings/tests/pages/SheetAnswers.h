#pragma once

#include <functional>
#include <string>

#include "platform/ui/AccessibilityElement.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace kivo::testing {

// The first view of a type in a window's sheet that passes the test; none without a sheet.
template <typename ViewType>
ViewType* sheetView(platform::Window& window, const std::function<bool(ViewType&)>& test = {}) {
  auto* sheet = window.attachedSheet();
  if (!sheet || !sheet->contentView()) return nullptr;
  std::function<ViewType*(platform::View&)> find = [&](platform::View& view) -> ViewType* {
    if (auto* typed = dynamic_cast<ViewType*>(&view); typed && (!test || test(*typed))) return typed;
    for (auto& child : view.subviews()) {
      if (auto* found = find(*child)) return found;
    }
    return nullptr;
  };
  return find(*sheet->contentView());
}

template <typename ViewType>
ViewType* sheetView(platform::Window& window, const std::string& identifier) {
  return sheetView<ViewType>(window, [&](ViewType& view) { return view.identifier() == identifier; });
}

// Presses the button of the sheet on show with that title; false without one.
inline bool answerSheet(platform::Window& window, const std::string& title) {
  auto* button = sheetView<platform::Button>(window, [&](platform::Button& b) { return b.title() == title; });
  if (!button) return false;
  button->performClick();
  return true;
}

// Whether the sheet on show tells assistive tools this text (an alert's texts are told so).
inline bool sheetShows(platform::Window& window, const std::string& text) {
  auto* sheet = window.attachedSheet();
  if (!sheet) return false;
  std::function<bool(platform::AccessibilityElement&)> find = [&](platform::AccessibilityElement& element) {
    if (element.accessibilityLabel() == text) return true;
    for (auto* child : element.accessibilityChildren()) {
      if (child && find(*child)) return true;
    }
    return false;
  };
  return find(*sheet);
}

}  // namespace kivo::testing
