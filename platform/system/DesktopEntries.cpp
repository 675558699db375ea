#include "platform/system/DesktopEntries.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>

#include <fmt/format.h>

#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"

namespace platform::DesktopEntries {

namespace {

const Logger& log() {
  static Logger logger("dk.brenvald.kivo", "workspace");
  return logger;
}

std::vector<std::string> splitList(const std::string& value, char separator) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : value) {
    if (c == separator) {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

std::string lowered(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::ranges::replace(text, '_', '-');
  return text;
}

// A locale of a key ("de_DE.UTF-8@euro") as a language tag ("de-DE").
std::string tagOf(std::string locale) {
  if (auto at = locale.find('@'); at != std::string::npos) locale.resize(at);
  if (auto dot = locale.find('.'); dot != std::string::npos) locale.resize(dot);
  std::ranges::replace(locale, '_', '-');
  return locale;
}

// Asking GKeyFile for a key it lacks costs a formatted error message; most entries lack most
// of the optional keys, so their presence is asked first.
bool hasKey(GKeyFile* file, const char* key) {
  return g_key_file_has_key(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr) != FALSE;
}

std::optional<std::string> stringKey(GKeyFile* file, const char* key) {
  if (!hasKey(file, key)) return std::nullopt;
  gchar* value = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr);
  if (value == nullptr) return std::nullopt;
  std::string result(value);
  g_free(value);
  return result;
}

// What a file was when one of its faults was logged: device, inode, size and times.
struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::int64_t changed = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

// Whether this fault of the file is news: the same file, unchanged since its fault was logged,
// is not logged again. A file that cannot be examined is always news.
bool isNews(const std::filesystem::path& path) {
  struct stat facts {};
  if (::stat(path.c_str(), &facts) != 0) return true;
  auto nanoseconds = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  Stamp stamp{facts.st_dev, facts.st_ino, facts.st_size, nanoseconds(facts.st_mtim), nanoseconds(facts.st_ctim)};
  static std::mutex mutex;
  static std::map<std::string, Stamp> logged;
  std::lock_guard lock(mutex);
  auto [place, added] = logged.try_emplace(path.string(), stamp);
  if (added) return true;
  if (place->second == stamp) return false;
  place->second = stamp;
  return true;
}

// The value of a language map for the user's languages: a tag named exactly like a language,
// else by its language code, else one whose language code is it; none when no language finds one.
template <typename Value>
const Value* forLanguages(const std::map<std::string, Value>& values, const std::vector<std::string>& languages) {
  for (auto& language : languages) {
    std::string wanted = lowered(language);
    std::string code = lowered(Languages::languageCode(language));
    for (auto& [tag, value] : values) {
      if (lowered(tag) == wanted) return &value;
    }
    for (auto& [tag, value] : values) {
      if (lowered(tag) == code) return &value;
    }
    for (auto& [tag, value] : values) {
      if (lowered(Languages::languageCode(tag)) == wanted) return &value;
    }
  }
  return nullptr;
}

// The file's text when it is a regular file within the bounds, else the reason. The open does
// not wait (a FIFO would block it until a writer came) and the type and size are judged on the
// descriptor that is read; at most one byte past the bound is read, so a file that grows
// meanwhile is refused too.
std::expected<std::string, std::string> readBounded(const std::filesystem::path& path) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return std::unexpected(std::string(std::strerror(errno)));
  struct stat facts {};
  if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode)) {
    ::close(descriptor);
    return std::unexpected(std::string("not a regular file"));
  }
  auto tooLarge = [] { return std::unexpected("larger than " + std::to_string(largestFile / 1024) + " KB"); };
  if (static_cast<std::uintmax_t>(facts.st_size) > largestFile) {
    ::close(descriptor);
    return tooLarge();
  }
  std::string text(static_cast<std::size_t>(facts.st_size) + 1, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    ssize_t got = ::read(descriptor, text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int code = errno;
      ::close(descriptor);
      return std::unexpected(std::string(std::strerror(code)));
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled == text.size() && filled <= largestFile) text.resize(std::min(text.size() + 65536, largestFile + 1));
  }
  ::close(descriptor);
  if (filled > largestFile) return tooLarge();
  text.resize(filled);
  if (static_cast<std::size_t>(std::ranges::count(text, '\n')) >= mostLines) {
    return std::unexpected("more than " + std::to_string(mostLines) + " lines");
  }
  return text;
}

// A value read within its bound: none when absent; when too long, none and its key noted.
std::optional<std::string> boundedKey(GKeyFile* file, const char* key, std::size_t bound,
                                      std::vector<std::string>& dropped) {
  auto value = stringKey(file, key);
  if (value && value->size() > bound) {
    dropped.emplace_back(key);
    return std::nullopt;
  }
  return value;
}

bool booleanKey(GKeyFile* file, const char* key) {
  if (!hasKey(file, key)) return false;
  GError* error = nullptr;
  gboolean value = g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP, key, &error);
  if (error != nullptr) {
    g_error_free(error);
    return false;
  }
  return value != FALSE;
}

}  // namespace

std::vector<std::filesystem::path> applicationFolders(const Environment& environment) {
  std::vector<std::filesystem::path> folders;
  auto dataHome = environment("XDG_DATA_HOME");
  if (dataHome && !dataHome->empty() && dataHome->front() == '/') {
    folders.push_back(std::filesystem::path(*dataHome) / "applications");
  } else if (auto home = environment("HOME"); home && !home->empty()) {
    folders.push_back(std::filesystem::path(*home) / ".local/share/applications");
  } else {
    folders.push_back(Folders::home() / ".local/share/applications");
  }
  for (const auto& dir : Folders::dataDirectories(environment("XDG_DATA_DIRS").value_or(""))) {
    std::filesystem::path folder = dir / "applications";
    if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(folder);
  }
  return folders;
}

std::expected<std::optional<DesktopEntry>, std::string> read(const std::filesystem::path& path, std::string id) {
  auto text = readBounded(path);
  if (!text) return std::unexpected(text.error());
  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  // Without KEEP_TRANSLATIONS GKeyFile drops every Name[…] but the one of this process's locale.
  if (!g_key_file_load_from_data(file, text->data(), text->size(), G_KEY_FILE_KEEP_TRANSLATIONS, &error)) {
    std::string reason = error != nullptr ? error->message : "unreadable";
    g_clear_error(&error);
    g_key_file_free(file);
    return std::unexpected(reason);
  }
  auto fail = [&](std::string reason) -> std::expected<std::optional<DesktopEntry>, std::string> {
    g_key_file_free(file);
    return std::unexpected(std::move(reason));
  };
  if (!g_key_file_has_group(file, G_KEY_FILE_DESKTOP_GROUP)) return fail("no [Desktop Entry] group");
  if (booleanKey(file, "Hidden")) {
    g_key_file_free(file);
    return std::optional<DesktopEntry>{};
  }
  if (stringKey(file, "Type") != "Application") return fail("not an application");
  DesktopEntry entry;
  entry.id = std::move(id);
  entry.path = path;
  std::vector<std::string> dropped;
  auto name = stringKey(file, "Name");
  auto exec = stringKey(file, "Exec");
  if (!name || name->empty()) return fail("no Name");
  // Without its name or command the entry is nothing to show or start.
  if (name->size() > longestName) return fail("Name longer than " + std::to_string(longestName) + " bytes");
  if (exec && exec->size() > longestCommand) return fail("Exec longer than " + std::to_string(longestCommand) + " bytes");
  if ((!exec || exec->empty()) && !booleanKey(file, "DBusActivatable")) return fail("no Exec");
  entry.name = *name;
  entry.exec = exec.value_or("");
  entry.icon = boundedKey(file, "Icon", longestText, dropped);
  if (entry.icon && entry.icon->empty()) entry.icon.reset();
  entry.tryExec = boundedKey(file, "TryExec", longestCommand, dropped);
  entry.startupWMClass = boundedKey(file, "StartupWMClass", longestText, dropped);
  entry.mimeTypes = splitList(boundedKey(file, "MimeType", longestList, dropped).value_or(""), ';');
  entry.categories = splitList(boundedKey(file, "Categories", longestText, dropped).value_or(""), ';');
  entry.keywords = splitList(boundedKey(file, "Keywords", longestText, dropped).value_or(""), ';');
  entry.noDisplay = booleanKey(file, "NoDisplay");
  entry.onlyShowIn = splitList(boundedKey(file, "OnlyShowIn", longestText, dropped).value_or(""), ';');
  entry.notShowIn = splitList(boundedKey(file, "NotShowIn", longestText, dropped).value_or(""), ';');
  entry.terminal = booleanKey(file, "Terminal");
  gsize count = 0;
  std::size_t namesPassedOver = 0;
  gchar** keys = g_key_file_get_keys(file, G_KEY_FILE_DESKTOP_GROUP, &count, nullptr);
  for (gsize i = 0; keys != nullptr && i < count; ++i) {
    std::string_view key(keys[i]);
    if (!key.ends_with("]")) continue;
    bool isName = key.starts_with("Name[") && key.size() > 6;
    bool isKeywords = key.starts_with("Keywords[") && key.size() > 10;
    if (!isName && !isKeywords) continue;
    std::size_t kept = isName ? entry.localizedNames.size() : entry.localizedKeywords.size();
    if (kept >= mostLocalizedNames) {
      ++namesPassedOver;
      continue;
    }
    std::size_t bracket = key.find('[');
    std::string locale(key.substr(bracket + 1, key.size() - bracket - 2));
    gchar* value = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, keys[i], nullptr);
    if (value != nullptr && std::strlen(value) > (isName ? longestName : longestText)) {
      dropped.emplace_back(key);
    } else if (value != nullptr && *value != '\0') {
      if (isName) {
        entry.localizedNames.emplace(tagOf(locale), value);
      } else if (auto words = splitList(value, ';'); !words.empty()) {
        entry.localizedKeywords.emplace(tagOf(locale), std::move(words));
      }
    }
    g_free(value);
  }
  g_strfreev(keys);
  g_key_file_free(file);
  if (!dropped.empty() || namesPassedOver > 0) {
    std::string what;
    for (std::size_t i = 0; i < dropped.size() && i < 5; ++i) what += (i == 0 ? "" : ", ") + dropped[i];
    if (dropped.size() > 5) what += fmt::format(" og {} til", dropped.size() - 5);
    if (namesPassedOver > 0) {
      what += fmt::format("{}{} oversatte navne ud over {}", what.empty() ? "" : "; ", namesPassedOver, mostLocalizedNames);
    }
    if (isNews(path)) {
      log().notice(fmt::format("skrivebordsfilen {}: for lange værdier sprunget over: {}", path.string(), what));
    }
  }
  return std::optional<DesktopEntry>{std::move(entry)};
}

std::vector<std::string> commandLine(const std::string& exec) {
  gint argc = 0;
  gchar** argv = nullptr;
  std::vector<std::string> result;
  if (!g_shell_parse_argv(exec.c_str(), &argc, &argv, nullptr)) return result;
  for (gint i = 0; i < argc; ++i) {
    std::string argument = argv[i];
    std::string cleaned;
    bool onlyCode = argument.size() == 2 && argument[0] == '%';
    for (std::size_t c = 0; c < argument.size(); ++c) {
      if (argument[c] == '%' && c + 1 < argument.size()) {
        if (argument[c + 1] == '%') cleaned += '%';
        ++c;  // every other field code stands for the files, URLs, icon, name or location
      } else {
        cleaned += argument[c];
      }
    }
    if (!onlyCode || !cleaned.empty()) result.push_back(cleaned);
  }
  g_strfreev(argv);
  return result;
}

bool showsIn(const DesktopEntry& entry, const Environment& environment) {
  if (entry.onlyShowIn.empty() && entry.notShowIn.empty()) return true;
  const Environment& read = environment ? environment : Languages::processEnvironment();
  auto desktops = splitList(read("XDG_CURRENT_DESKTOP").value_or(""), ':');
  // The first of the session's names that either list holds decides.
  for (const auto& desktop : desktops) {
    if (std::ranges::find(entry.notShowIn, desktop) != entry.notShowIn.end()) return false;
    if (std::ranges::find(entry.onlyShowIn, desktop) != entry.onlyShowIn.end()) return true;
  }
  return entry.onlyShowIn.empty();
}

bool programExists(const std::string& program, const Environment& environment) {
  if (program.empty()) return false;
  if (program.front() == '/') return ::access(program.c_str(), X_OK) == 0;
  std::string path = environment("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  for (auto& dir : splitList(path, ':')) {
    std::filesystem::path candidate = std::filesystem::path(dir) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::vector<DesktopEntry> scan(const Environment& environment) {
  std::vector<DesktopEntry> entries;
  std::map<std::string, bool> seen;  // ids decided by an earlier folder, shown or not
  for (auto& folder : applicationFolders(environment)) {
    std::error_code error;
    std::vector<std::pair<std::string, std::filesystem::path>> files;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it.depth() > 4) it.disable_recursion_pending();
      if (!it->is_regular_file(error) || it->path().extension() != ".desktop") continue;
      // The id is the entry's path below the folder, as the iteration spelled it: resolving
      // each component (one readlink per component per entry) cost most of the start with many
      // apps, and would name an entry that is a link to a file elsewhere by its target's path.
      std::string id = it->path().lexically_relative(folder).string();
      std::ranges::replace(id, '/', '-');
      files.emplace_back(id, it->path());
    }
    std::ranges::sort(files);
    for (auto& [id, path] : files) {
      if (seen.contains(id)) continue;
      auto entry = read(path, id);
      if (!entry) {
        if (isNews(path)) log().error("skrivebordsfilen " + path.string() + " kunne ikke læses: " + entry.error());
        continue;  // a broken entry does not hide one of the same id further down
      }
      seen.emplace(id, true);
      if (!*entry) continue;  // Hidden: as if deleted, hiding the system's entry too
      const DesktopEntry& e = **entry;
      if (e.tryExec && !programExists(*e.tryExec, environment)) continue;
      entries.push_back(std::move(**entry));
    }
  }
  return entries;
}

std::optional<DesktopEntry> find(const std::string& id, const Environment& environment) {
  std::string wanted = id.ends_with(".desktop") ? id : id + ".desktop";
  for (auto& entry : scan(environment)) {
    if (entry.id == wanted) return entry;
  }
  return std::nullopt;
}

std::optional<std::string> idFor(const std::filesystem::path& file, const Environment& environment) {
  std::error_code error;
  for (auto& folder : applicationFolders(environment)) {
    auto relative = std::filesystem::relative(file, folder, error);
    if (error || relative.empty() || relative.string().starts_with("..")) continue;
    std::string id = relative.string();
    std::ranges::replace(id, '/', '-');
    return id;
  }
  return std::nullopt;
}

std::string localizedName(const DesktopEntry& entry, const std::vector<std::string>& languages) {
  const std::string* name = forLanguages(entry.localizedNames, languages);
  return name != nullptr ? *name : entry.name;
}

std::vector<std::string> keywords(const DesktopEntry& entry, const std::vector<std::string>& languages) {
  std::vector<std::string> words;
  if (const auto* translated = forLanguages(entry.localizedKeywords, languages)) words = *translated;
  for (const auto& word : entry.keywords) {
    if (std::ranges::find(words, word) == words.end()) words.push_back(word);
  }
  return words;
}

}  // namespace platform::DesktopEntries
