#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/search/AppEntry.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

// The user's shortcuts of the Shortcuts tool as launcher rows. The tool is asked for its list;
// where it is not installed (as on this desktop) the listing fails and the source lists nothing.
namespace AppleShortcuts {

inline constexpr std::string_view title = "Apple Shortcuts";
inline constexpr std::string_view enabledKey = "appleShortcutsEnabled";
inline constexpr std::string_view toolPath = "/usr/bin/shortcuts";
inline constexpr std::string_view appPath = "/System/Applications/Shortcuts.app";
inline constexpr const char* listArguments[] = {"list", "--show-identifiers"};
inline constexpr std::uint64_t outputLimit = 52'428'800;

struct Listed {
  std::string name;
  std::string identifier;
  friend bool operator==(const Listed&, const Listed&) = default;
};

struct FileStamp {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  std::int64_t size = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

struct Stamp {
  std::vector<std::optional<FileStamp>> files;  // the library database and its write-ahead log
  platform::PlistDate app;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

struct Output {
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Image {
    std::vector<std::uint8_t> data;
    std::string type;
    friend bool operator==(const Image&, const Image&) = default;
  };
  enum class Kind { text, image, nothing, unreadable, richText, several, tooLarge };
  Kind kind = Kind::nothing;
  std::variant<std::monostate, Text, Image> payload;
  static Output of(Kind kind) { return {kind, {}}; }
  friend bool operator==(const Output&, const Output&) = default;
};

bool isEnabled(const platform::UserDefaults& defaults);
void setEnabled(bool enabled, platform::UserDefaults& defaults);
std::vector<std::string> runArguments(const std::string& identifier, const std::string& outputPath);
std::string entryPath(const std::string& identifier);
std::filesystem::path libraryFolder();
Stamp stamp(const std::filesystem::path& libraryFolder, const std::string& appPath);
std::optional<Listed> parseLine(std::string_view line);
std::vector<Listed> parseList(std::string_view output);
std::vector<AppEntry> makeEntries(const std::vector<Listed>& listed, platform::PlistDate date);
// None: a regular file within the limit, for the caller to read.
std::optional<Output> precheckOutput(const std::filesystem::path& path, std::uint64_t limit);
Output decodeOutput(const std::optional<std::vector<std::uint8_t>>& data);

}  // namespace AppleShortcuts

// The listing kept while the library's stamp stands; after a failed listing the tool is not
// started again for a minute under the same stamp.
class AppleShortcutCache final {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds retryDelay{60};

  AppleShortcutCache(std::function<AppleShortcuts::Stamp()> stamp, std::function<std::optional<std::string>()> list,
                     Clock now);
  std::vector<AppEntry> entries();
  void invalidate();

 private:
  struct Built {
    AppleShortcuts::Stamp stamp;
    std::vector<AppleShortcuts::Listed> listed;
    std::vector<AppEntry> entries;
  };
  struct Failed {
    AppleShortcuts::Stamp stamp;
    std::chrono::steady_clock::time_point at;
  };
  std::mutex lock_;
  std::optional<Built> built_;
  std::optional<Failed> failed_;
  std::function<AppleShortcuts::Stamp()> stamp_;
  std::function<std::optional<std::string>()> list_;
  Clock now_;
};

}  // namespace kivo
