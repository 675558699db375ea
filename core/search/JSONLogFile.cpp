#include "core/search/JSONLogFile.h"

#include "platform/foundation/Folders.h"
#include "platform/foundation/Json.h"

namespace kivo {
namespace JSONLogFiles {

// A temporary lives only for the moment of its write; one older than this was left by a
// process killed mid-write (a younger one may be another Kivo's write in progress).
constexpr std::chrono::seconds staleTemporaryAge{60};

ReadResult read(platform::FileManager& files, const std::filesystem::path& url, std::string& contents,
                std::optional<platform::FileFailure>* failure) {
  auto text = files.text(url);
  if (!text) {
    if (text.error().isNotFound()) return ReadResult::missing;
    if (failure != nullptr) *failure = text.error();
    return ReadResult::unreadable;
  }
  contents = std::move(*text);
  return ReadResult::read;
}

platform::FileResult<void> write(platform::FileManager& files, const std::filesystem::path& url,
                                 std::string_view contents) {
  // A folder that exists already is no failure; any other failure shows in the write.
  (void)files.createDirectory(url.parent_path(), true, 0700);
  return files.writeAtomically(url, contents, 0600);
}

void removeStaleTemporaries(platform::FileManager& files, const std::filesystem::path& url) {
  // Nothing is lost when this fails: the temporaries only take room until the next opening.
  (void)files.removeStaleTemporaries(url, staleTemporaryAge);
}

const platform::Logger& log() {
  static const platform::Logger logger("dk.brenvald.kivo", "stores");
  return logger;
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
