/*
 * Builds entries and derives their names, ranking keys and hashes, mostly from path text alone.
 * The file name helpers feed forFile, while resolvedPath is the one function here that consults
 * the file system.
 */
#include "core/search/AppEntry.h"

#include <filesystem>

namespace kivo {

// Members are initialised in the order they are declared, not the order written here. The haystack
// and the default opening read the members, since the parameters of the same name have already
// been moved from.
AppEntry::AppEntry(std::string name, std::string path, std::optional<Opening> opens, platform::PlistDate modified,
                   const std::vector<std::string>& aliasTexts, std::optional<std::string> iconType)
    : name(std::move(name)),
      path(std::move(path)),
      opens(opens ? std::move(*opens) : Opening::path(this->path)),
      haystack(this->name),
      modified(modified),
      iconType(std::move(iconType)) {
  aliases.reserve(aliasTexts.size());
  for (const auto& alias : aliasTexts) {
    aliases.emplace_back(alias);
  }
}

// "/Applications/Safari.app/" is named "Safari", and "/tmp/notes.txt" keeps "notes.txt". The path
// is stored as given.
AppEntry AppEntry::forFile(const std::string& path, platform::PlistDate modified) {
  std::string component = lastPathComponent(path);
  std::string name = appBundleName(component).value_or(component);
  return AppEntry(std::move(name), path, std::nullopt, modified);
}

std::optional<std::string> AppEntry::rankingKey() const {
  if (opens.isRankable()) {
    return path;
  }
  return std::nullopt;
}

// Mixes the same three fields that equality compares. Adding the name would let equal entries hash
// differently and break hashed containers.
std::size_t AppEntry::hash() const {
  std::size_t seed = std::hash<std::string>{}(path);
  hashCombine(seed, opens.hash());
  hashAppend(seed, modified.secondsSinceReferenceDate);
  return seed;
}

std::optional<std::string> AppEntry::appBundleName(std::string_view fileName) {
  if (fileName.size() >= 4 && fileName.ends_with(".app")) {
    return std::string(fileName.substr(0, fileName.size() - 4));
  }
  return std::nullopt;
}

bool AppEntry::isAppBundle(std::string_view path) { return lastPathComponent(path).ends_with(".app"); }

std::string AppEntry::lastPathComponent(std::string_view path) {
  // Stops at one character so that the root survives: "/a/b/" gives "b", while "//" shrinks to
  // "/".
  while (path.size() > 1 && path.back() == '/') {
    path.remove_suffix(1);
  }
  if (path == "/") {
    return "/";
  }
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string AppEntry::resolvedPath(const std::string& path) {
  std::error_code error;
  // The part of the path that exists is resolved and the rest is only normalised, so a missing
  // file is not an error.
  auto resolved = std::filesystem::weakly_canonical(std::filesystem::path(path), error);
  if (error || resolved.empty()) {
    return path;
  }
  std::string text = resolved.string();
  // A folder path keeps no trailing slash, as a file URL turned back into a path has none.
  while (text.size() > 1 && text.back() == '/') {
    text.pop_back();
  }
  return text;
}

}  // namespace kivo
