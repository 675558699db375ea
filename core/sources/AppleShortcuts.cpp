/*
 * Turns the text listing of Apple's Shortcuts into launcher entries, and sorts the output of a
 * shortcut run into kinds. The cache ties these together: it takes a stamp of the library, and
 * only when that differs from the stored one does it list, parse and build again. A failed listing
 * is remembered with its stamp too, so that it is not repeated on every call. The stamp and list
 * functions are passed in, and the lock guards just the two stored results.
 */
#include "core/sources/AppleShortcuts.h"

#include <set>

#include "core/search/AppCatalog.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/TextServices.h"
#include "platform/foundation/UUID.h"

namespace kivo {

namespace AppleShortcuts {

// Counts as on until a Boolean is stored.
bool isEnabled(const platform::UserDefaults& defaults) { return defaults.boolean(enabledKey).value_or(true); }
void setEnabled(bool enabled, platform::UserDefaults& defaults) { defaults.set(enabledKey, enabled); }

std::vector<std::string> runArguments(const std::string& identifier, const std::string& outputPath) {
  return {"run", identifier, "--output-path", outputPath};
}

std::string entryPath(const std::string& identifier) { return "apple-shortcut:" + identifier; }

std::filesystem::path libraryFolder() { return platform::Folders::home() / "Library/Shortcuts"; }

Stamp stamp(const std::filesystem::path& folder, const std::string& app) {
  Stamp result;
  // SQLite can put new writes in the "-wal" file while the main file stays as it was, so both are
  // watched. Each name always fills its own slot, empty when it has no status, so a file that
  // appears or vanishes also changes the stamp.
  for (const char* name : {"Shortcuts.sqlite", "Shortcuts.sqlite-wal"}) {
    auto status = platform::defaultFileManager().linkStatus(folder / name);
    if (status) {
      result.files.push_back(FileStamp{status->modified.seconds, status->modified.nanoseconds,
                                       static_cast<std::int64_t>(status->size)});
    } else {
      result.files.push_back(std::nullopt);
    }
  }
  result.app = AppCatalog::modificationDate(app);
  return result;
}

std::optional<Listed> parseLine(std::string_view line) {
  if (!line.ends_with(')')) return std::nullopt;
  // The last " (" is taken because a name may hold brackets itself: "Resize (small) (id)" splits
  // into "Resize (small)" and "id". The 3 taken off the length below covers " (" and the closing
  // bracket.
  auto open = line.rfind(" (");
  if (open == std::string_view::npos) return std::nullopt;
  std::string_view name = line.substr(0, open);
  std::string_view identifier = line.substr(open + 2, line.size() - open - 3);
  if (name.empty() || !platform::UUID::parse(identifier)) return std::nullopt;
  return Listed{std::string(name), std::string(identifier)};
}

std::vector<Listed> parseList(std::string_view output) {
  std::vector<Listed> listed;
  std::set<std::string> seen;
  auto take = [&](std::string_view line) {
    if (line.empty()) return;
    // Of lines with the same identifier, the first one wins; lines that do not parse are dropped
    // without failing the list.
    if (auto item = parseLine(line); item && seen.insert(item->identifier).second) listed.push_back(std::move(*item));
  };
  std::size_t start = 0;
  for (std::size_t at = 0; at < output.size();) {
    std::size_t width = 0;
    unsigned char c = static_cast<unsigned char>(output[at]);
    if (c == '\n' || c == '\v' || c == '\f' || c == '\r') {
      width = c == '\r' && at + 1 < output.size() && output[at + 1] == '\n' ? 2 : 1;
    } else if (output.substr(at).starts_with("\xC2\x85")) {
      width = 2;
    } else if (output.substr(at).starts_with("\xE2\x80\xA8") || output.substr(at).starts_with("\xE2\x80\xA9")) {
      width = 3;
    }
    if (width == 0) {
      ++at;
      continue;
    }
    take(output.substr(start, at - start));
    at += width;
    start = at;
  }
  // Takes a last line without a line break; after a closing break this is empty and ignored.
  take(output.substr(start));
  return listed;
}

std::vector<AppEntry> makeEntries(const std::vector<Listed>& listed, platform::PlistDate date) {
  std::vector<AppEntry> rows;
  for (const auto& item : listed) {
    rows.emplace_back(item.name, entryPath(item.identifier), Opening::AppleShortcut{item.identifier}, date);
  }
  return rows;
}

// No answer means a regular file within the limit, a size equal to it included. Otherwise the
// answer is the final output kind.
std::optional<Output> precheckOutput(const std::filesystem::path& path, std::uint64_t limit) {
  auto status = platform::defaultFileManager().linkStatus(path);
  if (!status) return Output::of(Output::Kind::nothing);
  if (status->isRegular()) {
    if (status->size > limit) return Output::of(Output::Kind::tooLarge);
    return std::nullopt;
  }
  if (status->isDirectory()) return Output::of(Output::Kind::several);
  return Output::of(Output::Kind::unreadable);
}

Output decodeOutput(const std::optional<std::vector<std::uint8_t>>& data) {
  if (!data || data->empty()) return Output::of(Output::Kind::nothing);
  // This must come before the UTF-8 check: the bytes FF FE are never valid UTF-8 and would be
  // reported as unreadable.
  if (data->size() >= 2 && (*data)[0] == 0xFF && (*data)[1] == 0xFE) return Output::of(Output::Kind::richText);
  std::string text(data->begin(), data->end());
  if (!platform::TextServices::isValidUtf8(text)) return Output::of(Output::Kind::unreadable);
  return {Output::Kind::text, Output::Text{std::move(text)}};
}

}  // namespace AppleShortcuts

AppleShortcutCache::AppleShortcutCache(std::function<AppleShortcuts::Stamp()> stamp,
                                       std::function<std::optional<std::string>()> list, Clock now)
    : stamp_(std::move(stamp)), list_(std::move(list)), now_(std::move(now)) {}

std::vector<AppEntry> AppleShortcutCache::entries() {
  // The stamp is read before listing, so a library change made meanwhile leaves an older stamp in
  // the cache and the next call lists again.
  const AppleShortcuts::Stamp current = stamp_();
  std::optional<Built> built;
  std::optional<Failed> failed;
  {
    // Copies are taken so that the lock is not held while the listing runs.
    std::lock_guard guard(lock_);
    built = built_;
    failed = failed_;
  }
  if (built && built->stamp == current) return built->entries;
  // Within the delay an unchanged library is not listed again after a failure, and the earlier
  // rows, if there are any, are served; a changed stamp retries at once.
  if (failed && failed->stamp == current && now_() - failed->at < retryDelay) {
    return built ? built->entries : std::vector<AppEntry>{};
  }
  auto output = list_();
  if (!output) {
    Failed record{current, now_()};
    std::lock_guard guard(lock_);
    failed_ = record;
    return built ? built->entries : std::vector<AppEntry>{};
  }
  auto listed = AppleShortcuts::parseList(*output);
  // The database can change without altering names or identifiers; with the same app date too, the
  // rows already built still hold.
  std::vector<AppEntry> rows = built && built->listed == listed && built->stamp.app == current.app
                                   ? built->entries
                                   : AppleShortcuts::makeEntries(listed, current.app);
  std::lock_guard guard(lock_);
  built_ = Built{current, listed, rows};
  failed_.reset();
  return rows;
}

// Drops the failure as well, so the next call lists without waiting for the retry delay.
void AppleShortcutCache::invalidate() {
  std::lock_guard guard(lock_);
  built_.reset();
  failed_.reset();
}

}  // namespace kivo
