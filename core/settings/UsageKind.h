#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kivo {

struct AppEntry;
struct RowAction;

// What an opening counts as in the usage statistics; stored as its case name.
enum class UsageKind {
  app,
  file,
  folder,
  files,
  web,
  kivoSettings,
  systemSettings,
  bookmark,
  appleShortcut,
  emoji,
  snippet,
  clip,
  menuItem,
  calculation,
  caffeine,
  nightLight,
  focusTimer,
  action,
};

std::string_view rawValue(UsageKind kind);
std::optional<UsageKind> usageKindFromRawValue(std::string_view text);

// What one opened result counts as: a kind, or a path whose kind (file or folder) the caller
// settles before counting it.
struct UsageCount {
  struct Kind {
    UsageKind kind;
    friend bool operator==(const Kind&, const Kind&) = default;
  };
  struct FileOrFolder {
    std::string path;
    friend bool operator==(const FileOrFolder&, const FileOrFolder&) = default;
  };
  std::variant<Kind, FileOrFolder> value;

  // The classification of an opened entry; none for rows that count nothing.
  static std::optional<UsageCount> from(const AppEntry& entry);
  // Whether an action row counts: not the primary action nor the ones that only lead to
  // another step (open with, move to, copy to, rename, open in editor) or show a notice.
  static bool countsAction(const RowAction& action);

  friend bool operator==(const UsageCount&, const UsageCount&) = default;
};

}  // namespace kivo
