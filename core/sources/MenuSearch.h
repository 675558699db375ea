#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/search/AppEntry.h"
#include "core/search/SearchResult.h"
#include "core/settings/ShortcutStore.h"
#include "core/sources/MenuRows.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// Menu search: the commands of the frontmost app, run from the launcher panel. Its settings,
// its launcher row, and the palette the panel shows while the menus mode lasts.
namespace MenuSearch {

inline constexpr std::string_view title = "Menu Search";
inline constexpr std::string_view enabledKey = "menuSearchEnabled";
inline constexpr std::string_view keyCodeKey = "menuSearchKeyCode";
inline constexpr std::string_view modifiersKey = "menuSearchModifiers";
inline constexpr std::string_view readingText = "Reading menus\u2026";
inline constexpr std::string_view emptyText = "No menu items";
inline constexpr std::string_view needsAccessText = "Menu Search needs Accessibility access";

struct Palette {
  struct Reading {
    std::string path;
    friend bool operator==(const Reading&, const Reading&) = default;
  };
  struct Rows {
    std::vector<AppEntry> rows;
    std::string path;
    bool complete = false;
    friend bool operator==(const Rows&, const Rows&) = default;
  };
  struct NeedsAccess {
    friend bool operator==(const NeedsAccess&, const NeedsAccess&) = default;
  };
  std::variant<Reading, Rows, NeedsAccess> value;

  bool isEmpty() const;
  // A complete, non-empty list: a fresh read need not redraw it at once.
  bool isSettled() const;
  friend bool operator==(const Palette&, const Palette&) = default;
};

struct Cached {
  std::vector<AppEntry> rows;
  bool complete = false;
};

bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(bool enabled, platform::UserDefaults& defaults);
ShortcutStore shortcutStore(platform::UserDefaults& defaults, Shortcut fallback);

std::optional<AppEntry> entry(bool enabled, const std::string& kivoPath);
std::pair<Palette, std::optional<App>> palette(bool trusted, const std::optional<App>& app,
                                               const std::optional<Cached>& cached, const std::string& kivoPath);
std::pair<Palette, bool> updatedPalette(const std::optional<Palette>& current, std::vector<AppEntry> rows,
                                        bool complete, const App& app);
std::vector<SearchResult> paletteResults(std::string_view query, const Palette& palette, const std::string& kivoPath);

}  // namespace MenuSearch
}  // namespace kivo
