#pragma once

#include <string_view>

namespace kivo {

// The Keychain item that holds the clipboard history's master key: a generic password of this
// service and account whose data is the key's 32 raw bytes. The settings program reads only
// where it is kept, never the key.
namespace ClipboardKeyItem {

inline constexpr std::string_view service = "dk.brenvald.kivo.clipboard-history";
inline constexpr std::string_view account = "history-key";
inline constexpr std::string_view label = "Kivo Clipboard History";

// Whether the key is in Kivo's own file store, unsealed, rather than in a keyring. Reads the
// item's label only, never the key, and makes no folder.
bool isKeptInFile();

}  // namespace ClipboardKeyItem
}  // namespace kivo
