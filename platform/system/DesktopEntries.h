#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Languages.h"

namespace platform {

// One application entry of the XDG applications folders, as read from its file.
struct DesktopEntry {
  std::string id;  // the desktop file id: the path below its applications folder, "/" made "-"
  std::filesystem::path path;
  std::string name;                                   // Name, unlocalized
  std::map<std::string, std::string> localizedNames;  // Name[…] by language tag ("pt-BR")
  std::vector<std::string> keywords;                   // Keywords, untranslated
  std::map<std::string, std::vector<std::string>> localizedKeywords;  // Keywords[…] by language tag
  std::optional<std::string> icon;                    // a theme icon name or an absolute path
  std::string exec;
  std::optional<std::string> tryExec;
  std::optional<std::string> startupWMClass;
  std::vector<std::string> mimeTypes;
  std::vector<std::string> categories;
  bool noDisplay = false;
  bool terminal = false;
  std::vector<std::string> onlyShowIn;  // OnlyShowIn: the desktops that list it, when not empty
  std::vector<std::string> notShowIn;   // NotShowIn: the desktops that do not
  friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

// The desktop's application entries: where they live, how one file reads, and which of them a
// user has (a user's entry hides a system one of the same id; Hidden removes it; a TryExec that
// names no program leaves it out). Every lookup takes the environment it reads, so tests give
// their own folders.
namespace DesktopEntries {

using Environment = Languages::Environment;

// $XDG_DATA_HOME/applications (else ~/.local/share/applications), then each of
// $XDG_DATA_DIRS (else /usr/local/share:/usr/share) with "/applications".
std::vector<std::filesystem::path> applicationFolders(const Environment& environment);

// What one entry may cost. Real entries stay far below these (the largest, with every
// translation, are some tens of kilobytes and a few thousand lines); a file past them is made
// to hurt, or broken, and would otherwise be held, laid out and searched whole.
inline constexpr std::size_t largestFile = 1024 * 1024;  // bytes; a larger file is skipped
inline constexpr std::size_t mostLines = 20000;          // lines; a file with more is skipped
inline constexpr std::size_t longestName = 1024;         // bytes of Name and each Name[…]
inline constexpr std::size_t longestText = 4096;         // bytes of an icon, class or category list
inline constexpr std::size_t longestCommand = 32768;     // bytes of Exec or TryExec
inline constexpr std::size_t longestList = 65536;        // bytes of MimeType
inline constexpr std::size_t mostLocalizedNames = 512;   // Name[…] kept, and as many Keywords[…]

// Reads one entry. A file that is no key file, has no [Desktop Entry] group, is no application
// or lacks its Name or Exec gives the reason; "Hidden" entries give none (no entry, no error).
// Only a regular file within the bounds above is read (a pipe or device is never waited on);
// a Name or Exec past its bound skips the entry with that reason, and any other value past its
// bound is dropped from the entry, with a log line. A file is logged once while it stays the same
// file, unchanged: the entries are read for every catalog build and many lookups.
[[nodiscard]]
std::expected<std::optional<DesktopEntry>, std::string> read(const std::filesystem::path& path, std::string id);

// Every entry the user has, in the folders' order and by name within one folder. A malformed
// entry is left out, and logged the first time it is met (again once it changes).
std::vector<DesktopEntry> scan(const Environment& environment);

// The entry with this id (with or without its ".desktop"), NoDisplay ones included.
std::optional<DesktopEntry> find(const std::string& id, const Environment& environment);

// The id a file has below the folder that holds it, or none when it is in none of them.
std::optional<std::string> idFor(const std::filesystem::path& file, const Environment& environment);

// The name in the user's preferred languages: a Name[…] named exactly like a language, else by
// its language code, else one whose language code is it; the plain Name otherwise.
std::string localizedName(const DesktopEntry& entry, const std::vector<std::string>& languages);
// The Keywords in the user's preferred languages, chosen as the name is, followed by the
// untranslated ones it lacks: a person knows a panel by its English terms as well ("wifi").
std::vector<std::string> keywords(const DesktopEntry& entry, const std::vector<std::string>& languages);

// Whether the desktop this session runs (XDG_CURRENT_DESKTOP, a colon-separated list) lists the
// entry: one of its names in OnlyShowIn when that is given, none in NotShowIn. Without a current
// desktop only entries without OnlyShowIn are listed.
bool showsIn(const DesktopEntry& entry, const Environment& environment);

// Whether a TryExec (or Exec's program) names a program that exists: an absolute executable
// path, or a name found on $PATH.
bool programExists(const std::string& program, const Environment& environment);

// Exec without its field codes ("%f", "%U", …; "%%" is a "%"), split as the desktop entry
// rules quote: the program and its fixed arguments.
std::vector<std::string> commandLine(const std::string& exec);

}  // namespace DesktopEntries
}  // namespace platform
