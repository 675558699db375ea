/*
 * Names the usage kinds and sorts opened entries into them. UsageCount::from tests the entry's
 * opening against one alternative after another and gives a kind, a path or nothing; it does not
 * give file or folder as a kind, since telling them apart is left to the caller. Names and kinds
 * convert through one table, used by position in both directions.
 */
#include "core/settings/UsageKind.h"

#include <array>

#include "core/files/RowAction.h"
#include "core/search/AppEntry.h"

namespace kivo {
namespace {

// The order must be that of UsageKind: index 5 is kivoSettings in both. A case added in the middle
// of only one of them would shift the names after it, and a string left out would leave an empty
// name at the end without a compile error.
constexpr std::array<std::string_view, 18> rawValues{
    "app",     "file",    "folder", "files",    "web",         "kivoSettings", "systemSettings",
    "bookmark", "appleShortcut", "emoji", "snippet", "clip", "menuItem", "calculation",
    "caffeine", "nightLight", "focusTimer", "action",
};

}  // namespace

std::string_view rawValue(UsageKind kind) { return rawValues[static_cast<std::size_t>(kind)]; }

std::optional<UsageKind> usageKindFromRawValue(std::string_view text) {
  for (std::size_t index = 0; index < rawValues.size(); ++index) {
    if (rawValues[index] == text) return static_cast<UsageKind>(index);
  }
  return std::nullopt;
}

// Lists what does not count, so an action kind added later counts unless it is named here.
bool UsageCount::countsAction(const RowAction& action) {
  return !(action.is<RowAction::Primary>() || action.is<RowAction::OpenInEditor>() ||
           action.is<RowAction::OpenWith>() || action.is<RowAction::MoveTo>() || action.is<RowAction::CopyTo>() ||
           action.is<RowAction::Rename>() || action.is<RowAction::Notice>());
}

std::optional<UsageCount> UsageCount::from(const AppEntry& entry) {
  auto kind = [](UsageKind value) { return std::optional<UsageCount>(UsageCount{Kind{value}}); };
  const auto& opens = entry.opens;
  if (opens.is<Opening::Path>()) {
    // On this desktop an app is its desktop entry; bundles stay apps too.
    std::string name = AppEntry::lastPathComponent(entry.path);
    // The name alone decides, without a look at the disk: tool.desktop is an app, while notes.txt
    // goes back as a path. The match is case-sensitive.
    if (name.ends_with(".app") || name.ends_with(".desktop")) return kind(UsageKind::app);
    return UsageCount{FileOrFolder{entry.path}};
  }
  if (opens.is<Opening::Settings>()) return kind(UsageKind::kivoSettings);
  if (opens.is<Opening::Web>()) return kind(UsageKind::web);
  if (opens.is<Opening::Caffeine>() || opens.is<Opening::StopCaffeine>()) return kind(UsageKind::caffeine);
  if (opens.is<Opening::Focus>() || opens.is<Opening::FocusSession>() || opens.is<Opening::StopFocus>()) {
    return kind(UsageKind::focusTimer);
  }
  if (opens.is<Opening::Snippet>()) return kind(UsageKind::snippet);
  if (opens.is<Opening::Clip>()) return kind(UsageKind::clip);
  if (opens.is<Opening::MenuItem>()) return kind(UsageKind::menuItem);
  if (const auto* action = opens.as<Opening::Action>()) {
    if (countsAction(action->action)) return kind(UsageKind::action);
    return std::nullopt;
  }
  if (opens.is<Opening::Files>()) return kind(UsageKind::files);
  if (opens.is<Opening::SystemSettings>()) return kind(UsageKind::systemSettings);
  if (opens.is<Opening::Calculation>()) return kind(UsageKind::calculation);
  if (opens.is<Opening::Bookmark>()) return kind(UsageKind::bookmark);
  if (opens.is<Opening::Emoji>()) return kind(UsageKind::emoji);
  if (opens.is<Opening::NightLight>()) return kind(UsageKind::nightLight);
  if (opens.is<Opening::AppleShortcut>()) return kind(UsageKind::appleShortcut);
  // The focus history, intro, tour, clipboard history and menu search rows count nothing.
  return std::nullopt;
}

}  // namespace kivo
