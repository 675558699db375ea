#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// The feature modules the user sees as separate switches and settings pages, in their
// declaration order (the order they are listed and iterated in).
enum class KivoModule {
  windowManagement,
  appSearch,
  fileSearch,
  webSearch,
  caffeine,
  focusTimer,
  snippets,
  clipboardHistory,
  menuSearch,
  instantSend,
  folderBrowsing,
  windowSwitcher,
  systemSettings,
  calculator,
  bookmarks,
  emoji,
  nightLight,
  appleShortcuts,
  screenshots,
};

inline constexpr std::array<KivoModule, 19> allKivoModules = {
    KivoModule::windowManagement, KivoModule::appSearch,      KivoModule::fileSearch,
    KivoModule::webSearch,        KivoModule::caffeine,       KivoModule::focusTimer,
    KivoModule::snippets,         KivoModule::clipboardHistory, KivoModule::menuSearch,
    KivoModule::instantSend,      KivoModule::folderBrowsing, KivoModule::windowSwitcher,
    KivoModule::systemSettings,   KivoModule::calculator,     KivoModule::bookmarks,
    KivoModule::emoji,            KivoModule::nightLight,     KivoModule::appleShortcuts,
    KivoModule::screenshots,
};

// The raw value: the case name.
std::string_view rawValue(KivoModule module);
// The module whose raw value is exactly the text; none for any other text.
std::optional<KivoModule> kivoModuleFromRawValue(std::string_view raw);

}  // namespace kivo
