#include "core/search/JSONLogFile.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/Json.h"

namespace kivo {
namespace JSONLogFiles {

ReadResult read(platform::FileManager& files, const std::filesystem::path& url, std::string& contents) {
  auto text = files.text(url);
  if (!text) {
    return text.error().isNotFound() ? ReadResult::missing : ReadResult::unreadable;
  }
  contents = std::move(*text);
  return ReadResult::read;
}

bool write(platform::FileManager& files, const std::filesystem::path& url, std::string_view contents) {
  // A folder that exists already is no failure; any other failure shows in the write.
  (void)files.createDirectory(url.parent_path(), true, 0700);
  return files.writeAtomically(url, contents, 0600).has_value();
}

bool quarantine(platform::FileManager& files, const std::filesystem::path& url) {
  std::filesystem::path aside = url;
  aside += ".corrupt";
  (void)files.removeItem(aside);  // an older quarantined copy goes; errors are ignored
  return files.rename(url, aside, false).has_value();
}

}  // namespace JSONLogFiles

std::filesystem::path appSupportFileURL(std::string_view folderName, std::string_view fileName) {
  return platform::Folders::applicationSupport() / folderName / fileName;
}

namespace detail {

std::string encodeJsonLog(const nlohmann::json& value) { return platform::Json::compact(value); }

std::optional<nlohmann::json> decodeJsonLog(std::string_view contents) { return platform::Json::parse(contents); }

}  // namespace detail
}  // namespace kivo
