#include "core/clipboard/ClipboardKeyItem.h"

#include <filesystem>

#include "platform/security/Keychain.h"

namespace kivo::ClipboardKeyItem {

bool isKeptInFile() {
  auto folder = platform::defaultFileKeychainFolder();
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return false;
  return platform::makeFileKeychain(folder)->label(service, account).has_value();
}

}  // namespace kivo::ClipboardKeyItem
