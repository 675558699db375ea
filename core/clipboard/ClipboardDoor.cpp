#include "core/clipboard/ClipboardDoor.h"

#include "core/clipboard/ClipboardHistory.h"
#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

// Only spaces and tabs: a line break typed into the alias stays part of it.
std::string_view trimmingSpacesAndTabs(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) {
    return {};
  }
  auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<ClipboardDoor> ClipboardDoor::make(bool enabled, std::string_view alias, std::string path) {
  if (!enabled) {
    return std::nullopt;
  }
  std::string trimmed(trimmingSpacesAndTabs(alias));
  std::vector<std::string> aliases = {std::string(productAlias)};
  if (!trimmed.empty()) {
    aliases.push_back(trimmed);
  }
  ClipboardDoor door{
      AppEntry(std::string(ClipboardHistory::title), std::move(path), Opening(Opening::ClipboardHistory{}),
               platform::Dates::distantPast, aliases),
      platform::TextServices::lowercased(trimmed)};
  return door;
}

bool ClipboardDoor::matchesAlias(std::string_view typed) const {
  if (key.empty()) {
    return false;
  }
  return platform::TextServices::lowercased(trimmingSpacesAndTabs(typed)) == key;
}

}  // namespace kivo
