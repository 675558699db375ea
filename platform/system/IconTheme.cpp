/*
 * Finds icon files by name in freedesktop icon themes and decodes them to images. load() gets a
 * path from lookup() and the picture from loadFile(). lookup() answers from a short-lived cache or
 * lets search() walk the chosen theme, its parents, hicolor and the pixmap folders. For each theme
 * lookupIn() ranks the folders with matches() and distance(), using the index that theme() parsed.
 * mutex_ guards the two caches, themes_ and found_.
 */
#include "platform/system/IconTheme.h"

#include <gio/gio.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/BitmapContext.h"

namespace platform {

namespace {

const Logger& log() {
  static Logger logger("dk.brenvald.kivo", "workspace");
  return logger;
}

// Icons are small: a bigger file is no icon we read.
constexpr std::uintmax_t kMaxIconFileBytes = 8u << 20;

// Empty parts are dropped: "a,,b," gives a and b.
std::vector<std::string> split(const std::string& value, char separator) {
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

// Falls back on a missing key and on a value that is no integer. The error decides and not the
// value, since a failed read gives 0 and a file can also say 0.
int integerKey(GKeyFile* file, const char* group, const char* key, int fallback) {
  GError* error = nullptr;
  int value = g_key_file_get_integer(file, group, key, &error);
  if (error != nullptr) {
    g_error_free(error);
    return fallback;
  }
  return value;
}

// With the error-code overload, a path that can't be examined counts as no file instead of
// throwing.
bool isFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Whether a refusal of this icon file is news: the same file, unchanged since it was refused
// and logged, is not logged again. Icons are asked for at every search that shows their rows.
bool refusalIsNews(const std::filesystem::path& path) {
  struct stat facts {};
  // Without facts there is no stamp to compare, so this refusal counts as news each time.
  if (::stat(path.c_str(), &facts) != 0) return true;
  auto nanoseconds = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  // Device and inode tell a replaced file, size and times an edited one. The change time moves
  // even when a tool sets the modification time back.
  std::array<std::int64_t, 5> stamp{static_cast<std::int64_t>(facts.st_dev), static_cast<std::int64_t>(facts.st_ino),
                                    static_cast<std::int64_t>(facts.st_size), nanoseconds(facts.st_mtim),
                                    nanoseconds(facts.st_ctim)};
  static std::mutex mutex;
  static std::map<std::string, std::array<std::int64_t, 5>> logged;
  std::lock_guard lock(mutex);
  // One stamp is kept per path for the life of the process. The first refusal adds it, an equal
  // stamp silences the log, and a different one takes its place and is logged once.
  auto [place, added] = logged.try_emplace(path.string(), stamp);
  if (added) return true;
  if (place->second == stamp) return false;
  place->second = stamp;
  return true;
}

}  // namespace

// The order of bases_ is the order of precedence: the user's folders come before the system's,
// both when theme() picks an index and when lookupIn() breaks a tie.
IconTheme::IconTheme(std::string themeName, Environment environment) : themeName_(std::move(themeName)) {
  if (auto home = environment("HOME"); home && !home->empty()) bases_.push_back(std::filesystem::path(*home) / ".icons");
  // A relative XDG_DATA_HOME counts as unset, and ~/.local/share takes its place.
  auto dataHome = environment("XDG_DATA_HOME");
  if (dataHome && !dataHome->empty() && dataHome->front() == '/') {
    bases_.push_back(std::filesystem::path(*dataHome) / "icons");
  } else if (auto home = environment("HOME"); home && !home->empty()) {
    bases_.push_back(std::filesystem::path(*home) / ".local/share/icons");
  }
  for (const auto& dir : Folders::dataDirectories(environment("XDG_DATA_DIRS").value_or(""))) {
    bases_.push_back(dir / "icons");
    pixmaps_.push_back(dir / "pixmaps");
  }
  // Added only when the data directories did not bring it already, so that it isn't searched
  // twice.
  if (std::ranges::find(pixmaps_, std::filesystem::path("/usr/share/pixmaps")) == pixmaps_.end()) {
    pixmaps_.push_back("/usr/share/pixmaps");
  }
}

std::string IconTheme::currentThemeName() {
  // The interface settings hold the desktop's choice; reading them needs their schema, which a
  // bare X session may lack (GSettings would abort on a missing one).
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return "hicolor";
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
  if (schema == nullptr) return "hicolor";
  // The key is checked too, since GSettings also aborts when asked for a key its schema lacks.
  bool hasKey = g_settings_schema_has_key(schema, "icon-theme");
  g_settings_schema_unref(schema);
  if (!hasKey) return "hicolor";
  GSettings* settings = g_settings_new("org.gnome.desktop.interface");
  gchar* name = g_settings_get_string(settings, "icon-theme");
  std::string result = name != nullptr && *name != '\0' ? name : "hicolor";
  g_free(name);
  g_object_unref(settings);
  return result;
}

// Parses a theme's index once and remembers the result, also when there is none, so an index
// installed later is not seen by this object. The returned pointer refers into themes_, whose
// entries are not changed or erased here once stored, so callers use it without the lock.
const IconTheme::Theme* IconTheme::theme(const std::string& name) const {
  std::lock_guard lock(mutex_);
  if (auto found = themes_.find(name); found != themes_.end()) return found->second ? &*found->second : nullptr;
  std::optional<Theme> result;
  for (auto& base : bases_) {
    std::filesystem::path index = base / name / "index.theme";
    if (!isFile(index)) continue;
    GKeyFile* file = g_key_file_new();
    // An index that can't be parsed does not end the search: the next base folder may have one
    // that can.
    if (!g_key_file_load_from_file(file, index.c_str(), G_KEY_FILE_NONE, nullptr)) {
      log().error("ikontemaets indeks kunne ikke læses: " + index.string());
      g_key_file_free(file);
      continue;
    }
    Theme theme;
    auto list = [&](const char* key) {
      gchar* value = g_key_file_get_string(file, "Icon Theme", key, nullptr);
      std::vector<std::string> items = value != nullptr ? split(value, ',') : std::vector<std::string>{};
      g_free(value);
      return items;
    };
    theme.inherits = list("Inherits");
    auto directories = list("Directories");
    // Scaled folders follow the plain ones in the same list and differ by their Scale key. A name
    // that is already listed is not added again.
    for (auto& scaled : list("ScaledDirectories")) {
      if (std::ranges::find(directories, scaled) == directories.end()) directories.push_back(scaled);
    }
    for (auto& dir : directories) {
      if (!g_key_file_has_group(file, dir.c_str())) continue;
      Directory d;
      d.path = dir;
      d.size = integerKey(file, dir.c_str(), "Size", 0);
      // A folder without a positive Size can't be ranked against a request, so it is left out, as
      // is one without a group of its own.
      if (d.size <= 0) continue;
      d.scale = std::max(1, integerKey(file, dir.c_str(), "Scale", 1));
      // The limits default to Size. A folder with Size=48 and nothing else becomes a threshold
      // folder at scale 1 that matches 46 to 50; an unknown Type is treated as threshold too.
      d.minSize = integerKey(file, dir.c_str(), "MinSize", d.size);
      d.maxSize = integerKey(file, dir.c_str(), "MaxSize", d.size);
      d.threshold = integerKey(file, dir.c_str(), "Threshold", 2);
      gchar* type = g_key_file_get_string(file, dir.c_str(), "Type", nullptr);
      std::string kind = type != nullptr ? type : "Threshold";
      g_free(type);
      d.type = kind == "Fixed" ? Directory::Type::fixed : kind == "Scalable" ? Directory::Type::scalable : Directory::Type::threshold;
      theme.directories.push_back(d);
    }
    g_key_file_free(file);
    result = std::move(theme);
    break;  // the first base folder with an index defines the theme; the others add files
  }
  auto [it, inserted] = themes_.emplace(name, std::move(result));
  return it->second ? &*it->second : nullptr;
}

// The scale must be equal, not just the pixels: a fixed 32 at scale 1 does not match a request for
// 16 at scale 2, though both come to 32 pixels.
bool IconTheme::matches(const Directory& d, int size, int scale) {
  if (d.scale != scale) return false;
  switch (d.type) {
    case Directory::Type::fixed: return d.size == size;
    case Directory::Type::scalable: return d.minSize <= size && size <= d.maxSize;
    case Directory::Type::threshold: return d.size - d.threshold <= size && size <= d.size + d.threshold;
  }
  return false;
}

// Compares pixels, size times scale, so that folders of other scales can compete as well. For 16
// at scale 2, wanted is 32: at scale 1 a fixed 24 is 8 away, a fixed 32 is 0 away, and a scalable
// 48 to 256 is 16 away.
int IconTheme::distance(const Directory& d, int size, int scale) {
  int wanted = size * scale;
  switch (d.type) {
    case Directory::Type::fixed: return std::abs(d.size * d.scale - wanted);
    case Directory::Type::scalable:
      if (wanted < d.minSize * d.scale) return d.minSize * d.scale - wanted;
      if (wanted > d.maxSize * d.scale) return wanted - d.maxSize * d.scale;
      return 0;
    case Directory::Type::threshold:
      if (wanted < (d.size - d.threshold) * d.scale) return d.minSize * d.scale - wanted;
      if (wanted > (d.size + d.threshold) * d.scale) return wanted - d.maxSize * d.scale;
      return 0;
  }
  return 0;
}

// The first exact match is returned at once; otherwise the file with the smallest distance is. On
// a tie the earlier file stays, in the order of the index's folders, then the base folders, then
// .png before .svg.
std::optional<std::filesystem::path> IconTheme::lookupIn(const std::string& name, std::string_view icon, int size,
                                                         int scale) const {
  const Theme* t = theme(name);
  if (t == nullptr) return std::nullopt;
  std::optional<std::filesystem::path> closest;
  int best = 0;
  for (auto& d : t->directories) {
    for (auto& base : bases_) {
      for (const char* extension : {".png", ".svg"}) {
        std::filesystem::path file = base / name / d.path / (std::string(icon) + extension);
        if (!isFile(file)) continue;
        if (matches(d, size, scale)) return file;
        int away = distance(d, size, scale);
        if (!closest || away < best) closest = file, best = away;
      }
    }
  }
  return closest;
}

std::optional<std::filesystem::path> IconTheme::lookup(std::string_view name, int size, int scale) const {
  if (name.empty()) return std::nullopt;
  // An absolute path is taken as it is when a file is there; size, scale and the cache play no
  // part.
  if (name.front() == '/') {
    if (isFile(name)) return std::filesystem::path(name);
    return std::nullopt;
  }
  // Names are looked up as names: a "/" or ".." would reach outside the theme's folders.
  if (name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos) return std::nullopt;
  auto key = std::make_tuple(std::string(name), size, scale);
  {
    std::lock_guard lock(mutex_);
    auto now = std::chrono::steady_clock::now();
    // The age is that of the whole cache, not of one entry: a result stored at second 29 is
    // dropped by the first lookup after second 30. Misses are cached too, so a newly installed
    // icon can take that long to appear.
    if (now - foundSince_ > std::chrono::seconds(30)) {
      found_.clear();
      foundSince_ = now;
    }
    if (auto hit = found_.find(key); hit != found_.end()) return hit->second;
  }
  // The mutex is free here because theme() locks it during the search. Two threads may search for
  // the same icon at once; the later result replaces the earlier one.
  auto result = search(name, size, scale);
  std::lock_guard lock(mutex_);
  found_.insert_or_assign(key, result);
  return result;
}

// Goes breadth first through the parents: if A inherits B and C, and B inherits D, the order is A,
// B, C, D. The first theme that has the icon at whatever size ends the search, so a poor fit there
// beats an exact one in a parent.
std::optional<std::filesystem::path> IconTheme::search(std::string_view name, int size, int scale) const {
  std::vector<std::string> order{themeName_};
  std::set<std::string> visited;
  // Walked by index, since push_back below can move the vector's contents. visited stops themes
  // that inherit each other from being searched again, and repeated names count towards the 32.
  for (std::size_t i = 0; i < order.size() && i < 32; ++i) {
    if (!visited.insert(order[i]).second) continue;
    if (auto found = lookupIn(order[i], name, size, scale)) return found;
    if (const Theme* t = theme(order[i])) {
      for (auto& parent : t->inherits) order.push_back(parent);
    }
  }
  // hicolor is the last theme tried, unless a parent list named it and it has had its turn.
  if (!visited.contains("hicolor")) {
    if (auto found = lookupIn("hicolor", name, size, scale)) return found;
  }
  for (auto& folder : pixmaps_) {
    for (const char* extension : {".png", ".svg"}) {
      std::filesystem::path file = folder / (std::string(name) + extension);
      if (isFile(file)) return file;
    }
  }
  return std::nullopt;
}

// Here size is in pixels; zero or less leaves a bitmap at its own size. A refusal of either kind
// goes through refusalIsNews() before it is logged.
std::optional<Image> IconTheme::loadFile(const std::filesystem::path& file, int size) {
  std::error_code error;
  auto bytes = std::filesystem::file_size(file, error);
  // Checked before reading, so that a file above 8 MiB (8,388,608 bytes) is not pulled into
  // memory.
  if (error || bytes == 0 || bytes > kMaxIconFileBytes) {
    if (refusalIsNews(file)) log().error("ikonet kan ikke læses: " + file.string());
    return std::nullopt;
  }
  std::ifstream stream(file, std::ios::binary);
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (file.extension() == ".svg") {
    auto image = Image::decodeIconSVG(data, size);
    if (image) return *image;
  } else {
    auto image = Image::fromBytes(data);
    // A bitmap larger than asked is drawn down to the asked square: what it shows at is that
    // size, and a 256-pixel picture kept for a 32-pixel row holds 64 times the memory.
    if (image && size > 0 && (image->pixelWidth() > size || image->pixelHeight() > size)) {
      if (auto bitmap = BitmapContext::make(size, size)) {
        bitmap->context().setInterpolationQuality(InterpolationQuality::high);
        bitmap->context().drawImage(*image, Rect(0, 0, size, size));
        if (auto scaled = bitmap->makeImage()) return *scaled;
      }
    }
    // Also reached when the smaller copy could not be made: the full picture is better than none.
    if (image) return *image;
  }
  if (refusalIsNews(file)) log().error("ikonet kunne ikke afkodes: " + file.string());
  return std::nullopt;
}

// The folder is chosen by size and scale apart, but the picture is loaded in pixels: 32 at scale 2
// asks loadFile() for 64.
std::optional<Image> IconTheme::load(std::string_view name, int size, int scale) const {
  auto file = lookup(name, size, scale);
  if (!file) return std::nullopt;
  return loadFile(*file, size * scale);
}

}  // namespace platform
