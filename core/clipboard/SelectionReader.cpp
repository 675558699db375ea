/*
 * Reads the selected files or text of an app through its accessibility elements. `read` finds the
 * focused element, looks for selected files with `selectedPaths` and `filePath`, and turns to
 * `selectedText` when there are none. A value that is missing or of another type lets the search
 * go on, while `cannotComplete` travels up as `Stopped` and ends the whole reading. The work
 * belongs on the serial queue that `queue` returns.
 */
#include "core/clipboard/SelectionReader.h"

#include <cassert>

#include "platform/foundation/URL.h"

namespace kivo::SelectionReader {
namespace {

using Element = SelectionAccessibility::Element;
using Value = SelectionAccessibility::Value;

// Tried in this order for each candidate; the first attribute that holds a non-empty list of
// elements decides.
constexpr std::string_view selectionAttributes[] = {"AXSelectedRows", "AXSelectedChildren", "AXSelectedCells"};
constexpr std::string_view locationAttributes[] = {"AXURL", "AXFilename", "AXDocument"};

std::vector<Element> elements(const std::optional<Value>& value) {
  if (!value) return {};
  if (const auto* list = std::get_if<std::vector<Element>>(&value->value)) return *list;
  return {};
}

std::optional<std::string> fileURLPath(std::string_view text) {
  auto url = platform::URL::parse(text);
  if (!url || !url->isFileURL()) return std::nullopt;
  auto path = url->filePath();
  if (!path) return std::nullopt;
  return path->string();
}

}  // namespace

platform::SerialQueue& queue() {
  static platform::SerialQueue selectionQueue(queueLabel);
  return selectionQueue;
}

// Three outcomes: a value, an empty optional for errors that only mean this attribute gives
// nothing, and `Stopped` for `cannotComplete`. The timeout is set on the element before its value
// is asked for, so that it already applies to this request.
Step attribute(SelectionAccessibility& accessibility, const Element& element, std::string_view name) {
  accessibility.setMessagingTimeout(element, messagingTimeout);
  auto value = accessibility.attribute(element, name);
  if (value) return std::optional<Value>(std::move(*value));
  if (value.error() == cannotComplete) return std::unexpected(Stopped{cannotComplete});
  return std::optional<Value>();
}

std::expected<std::optional<std::string>, Stopped> selectedText(SelectionAccessibility& accessibility,
                                                                const Element& element) {
  auto selected = attribute(accessibility, element, "AXSelectedText");
  if (!selected) return std::unexpected(selected.error());
  if (*selected) {
    if (const auto* text = std::get_if<std::string>(&(*selected)->value); text && !text->empty()) return *text;
  }
  // Reached when the plain attribute is missing, empty or no string. Some elements describe their
  // selection only as a marker range, which must be turned into a string by a second request.
  auto range = attribute(accessibility, element, "AXSelectedTextMarkerRange");
  if (!range) return std::unexpected(range.error());
  if (!*range || std::holds_alternative<std::monostate>((*range)->value)) return std::optional<std::string>();
  // This request does not go through `attribute`, so it repeats the `cannotComplete` test; the
  // timeout was set on this element by the calls above.
  auto text = accessibility.parameterizedAttribute(element, "AXStringForTextMarkerRange", **range);
  if (!text) {
    if (text.error() == cannotComplete) return std::unexpected(Stopped{cannotComplete});
    return std::optional<std::string>();
  }
  if (const auto* string = std::get_if<std::string>(&text->value); string && !string->empty()) return *string;
  return std::optional<std::string>();
}

// Searches depth first: the element's own locations, then its children in order, until one gives a
// path. The selected item is depth 0 and elements at `searchDepth` are still examined, but their
// children are not. At most `childrenPerLevel` children of an element are visited, which bounds
// the number of requests.
std::expected<std::optional<std::string>, Stopped> filePath(SelectionAccessibility& accessibility,
                                                            const Element& element, int depth) {
  for (std::string_view name : locationAttributes) {
    auto value = attribute(accessibility, element, name);
    if (!value) return std::unexpected(value.error());
    if (!*value) continue;
    if (const auto* url = std::get_if<SelectionAccessibility::Url>(&(*value)->value)) {
      if (auto path = fileURLPath(url->text)) return path;
      continue;
    }
    if (const auto* text = std::get_if<std::string>(&(*value)->value)) {
      if (text->starts_with("file:")) {
        if (auto path = fileURLPath(*text)) return path;
        continue;
      }
      // Other strings count only as absolute paths: a bare "a.txt" or an "https:" address is
      // passed over and the next attribute is tried.
      if (text->starts_with("/")) return *text;
    }
  }
  if (depth >= searchDepth) return std::optional<std::string>();
  auto children = attribute(accessibility, element, "AXChildren");
  if (!children) return std::unexpected(children.error());
  const auto list = elements(*children);
  for (std::size_t i = 0; i < list.size() && i < childrenPerLevel; ++i) {
    auto path = filePath(accessibility, list[i], depth + 1);
    if (!path) return path;
    if (*path) return path;
  }
  return std::optional<std::string>();
}

std::expected<std::vector<std::string>, Stopped> selectedPaths(SelectionAccessibility& accessibility,
                                                               const Element& focused) {
  // The list may belong to the focused element, its parent or one of its first `focusedChildren`
  // children, and they are asked in that order.
  std::vector<Element> candidates{focused};
  auto parent = attribute(accessibility, focused, "AXParent");
  if (!parent) return std::unexpected(parent.error());
  if (*parent) {
    if (const auto* element = std::get_if<Element>(&(*parent)->value)) candidates.push_back(*element);
  }
  auto children = attribute(accessibility, focused, "AXChildren");
  if (!children) return std::unexpected(children.error());
  const auto list = elements(*children);
  for (std::size_t i = 0; i < list.size() && i < focusedChildren; ++i) candidates.push_back(list[i]);

  for (const Element& candidate : candidates) {
    for (std::string_view name : selectionAttributes) {
      auto selection = attribute(accessibility, candidate, name);
      if (!selection) return std::unexpected(selection.error());
      const auto selected = elements(*selection);
      if (selected.empty()) continue;
      std::vector<std::string> paths;
      for (const Element& item : selected) {
        auto path = filePath(accessibility, item, 0);
        if (!path) return std::unexpected(path.error());
        if (*path) paths.push_back(std::move(**path));
      }
      // The first non-empty selection is final, even when none of its items has a path: later
      // candidates are not asked, and `read` goes on to the text.
      return paths;
    }
  }
  return std::vector<std::string>{};
}

Reading read(SelectionAccessibility& accessibility, pid_t pid, bool includeFiles) {
  assert(queue().isCurrent() && "the selection is read on its own queue");
  const Element application = accessibility.application(pid);
  auto focused = attribute(accessibility, application, "AXFocusedUIElement");
  if (!focused) return {std::nullopt, {}, focused.error().code};
  // An empty optional and a value that is no element both end as null, which gives an empty
  // reading without an error code.
  const Element* element = *focused ? std::get_if<Element>(&(*focused)->value) : nullptr;
  if (element == nullptr) return {};
  if (includeFiles) {
    auto paths = selectedPaths(accessibility, *element);
    if (!paths) return {std::nullopt, {}, paths.error().code};
    // Files win over text: once a path is found the selected text is not requested.
    if (!paths->empty()) return {std::nullopt, std::move(*paths), std::nullopt};
  }
  auto text = selectedText(accessibility, *element);
  if (!text) return {std::nullopt, {}, text.error().code};
  return {std::move(*text), {}, std::nullopt};
}

}  // namespace kivo::SelectionReader
