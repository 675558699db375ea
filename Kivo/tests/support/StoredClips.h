#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Kivo/services/ClipboardArchive.h"
#include "platform/security/Keychain.h"

namespace kivo::testing {

// When the clip store's database last changed, none while there is none: how a test sees that
// a copy was stored without opening the database under the running Kivo, whose writes would
// find it locked.
inline std::optional<std::filesystem::file_time_type> storeChanged(const std::filesystem::path& home) {
  std::error_code error;
  auto time = std::filesystem::last_write_time(home / ".local/share/dk.brenvald.kivo/clipboard.sqlite", error);
  if (error) return std::nullopt;
  return time;
}

// The texts of the clips Kivo keeps in a fixture home, newest first, read as Kivo reads them:
// the sealed store with the master key from the home's file keychain, once Kivo has ended. Empty while Kivo has not
// made its key yet (opening the store then would make a new one and empty it).
inline std::vector<std::string> storedClipTexts(const std::filesystem::path& home) {
  auto data = home / ".local/share";
  std::error_code error;
  if (std::filesystem::is_empty(data / "keychain", error) || error) return {};
  auto keychain = platform::makeFileKeychain(data / "keychain");
  ClipboardArchive archive(data / "dk.brenvald.kivo", *keychain);
  std::vector<std::string> texts;
  (void)archive.withStore([&](ClipboardStore& store) {
    if (auto listed = store.list()) {
      for (const auto& clip : *listed) texts.push_back(clip.summary.text);
    }
  });
  return texts;
}

}  // namespace kivo::testing
