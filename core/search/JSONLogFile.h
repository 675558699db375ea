#pragma once

#include <cerrno>
#include <chrono>
#include <concepts>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

namespace kivo {

// A log value kept in one JSON file: encodes to a JSON object and decodes from one, failing
// (none) on a missing member or a member of the wrong type.
template <class Log>
concept JSONLog = requires(const Log& log, const nlohmann::json& json) {
  { log.toJson() } -> std::convertible_to<nlohmann::json>;
  { Log::fromJson(json) } -> std::same_as<std::optional<Log>>;
};

namespace JSONLogFiles {

enum class ReadResult { read, missing, unreadable };

// The whole file; `missing` only when nothing exists at the path. `failure` says why a file
// is unreadable.
ReadResult read(platform::FileManager& files, const std::filesystem::path& url, std::string& contents,
                std::optional<platform::FileFailure>* failure = nullptr);
// Creates the folder (and its parents, 0700) and replaces the file atomically.
[[nodiscard]]
platform::FileResult<void> write(platform::FileManager& files, const std::filesystem::path& url,
                                 std::string_view contents);
// Removes the temporaries that a write killed half-way left beside `url` (see
// FileManager::removeStaleTemporaries).
void removeStaleTemporaries(platform::FileManager& files, const std::filesystem::path& url);

// The log of the JSON stores ("dk.brenvald.kivo", category "stores").
const platform::Logger& log();
// Moves the file to its name with ".corrupt" added, replacing an older such file.
bool quarantine(platform::FileManager& files, const std::filesystem::path& url);

}  // namespace JSONLogFiles

// One log's file. While `mayOverwrite` is false (a file that could not be read, or that did
// not decode and could not be moved aside) nothing is written to `url`, so that file survives
// the run.
template <JSONLog Log>
struct JSONLogFile {
  std::filesystem::path url;
  bool mayOverwrite = true;

  // Writes the value when `mayOverwrite` is true; a file kept from writing answers EPERM
  // "overwrite".
  [[nodiscard]]
  platform::FileResult<void> save(const Log& value, platform::FileManager& files = platform::defaultFileManager()) const;
  bool quarantine(platform::FileManager& files = platform::defaultFileManager()) const {
    return JSONLogFiles::quarantine(files, url);
  }
};

// The path of a file in a folder of the Application Support folder; creates nothing.
std::filesystem::path appSupportFileURL(std::string_view folderName, std::string_view fileName);

// The load and save steps every JSON store shares. Calls are serialized, so a store may be
// used from any thread (the launcher runs them off the main thread); it holds no copy of the
// log: load hands one out, save takes one in.
template <JSONLog Log>
class JSONLogStore final {
 public:
  using Prune = std::function<void(Log&)>;

  explicit JSONLogStore(std::filesystem::path url, platform::FileManager& files = platform::defaultFileManager())
      : file_{std::move(url), true}, files_(files) {}

  // The stored log, pruned; the empty log when there is none, when it does not decode (then
  // the file is moved aside) or when it cannot be read (then it is left alone). Temporaries that
  // a killed write of this file left behind are removed first.
  Log load(const Log& empty, const Prune& prune);
  // Prunes the copy and writes it, and answers whether it is on disk: a failure (a full disk, a
  // file this run keeps from writing) is logged once until a save succeeds again, and the next
  // save tries again.
  [[nodiscard]] platform::FileResult<void> save(Log log, const Prune& prune);

  JSONLogFile<Log> file() const {
    std::lock_guard lock(mutex_);
    return file_;
  }

 private:
  mutable std::mutex mutex_;
  JSONLogFile<Log> file_;
  platform::FileManager& files_;
  // Why this run keeps from writing the file, when it does.
  std::optional<platform::FileFailure> keptOff_;
  bool failing_ = false;
};

namespace detail {
std::string encodeJsonLog(const nlohmann::json& value);
std::optional<nlohmann::json> decodeJsonLog(std::string_view contents);
}  // namespace detail

template <JSONLog Log>
platform::FileResult<void> JSONLogFile<Log>::save(const Log& value, platform::FileManager& files) const {
  if (!mayOverwrite) {
    return std::unexpected(platform::FileFailure{EPERM, "overwrite", url});
  }
  return JSONLogFiles::write(files, url, detail::encodeJsonLog(value.toJson()));
}

template <JSONLog Log>
Log JSONLogStore<Log>::load(const Log& empty, const Prune& prune) {
  std::lock_guard lock(mutex_);
  JSONLogFiles::removeStaleTemporaries(files_, file_.url);
  Log log = empty;
  std::string contents;
  std::optional<platform::FileFailure> unreadable;
  keptOff_.reset();
  switch (JSONLogFiles::read(files_, file_.url, contents, &unreadable)) {
    case JSONLogFiles::ReadResult::missing:
      break;
    case JSONLogFiles::ReadResult::read:
      if (auto json = detail::decodeJsonLog(contents)) {
        if (auto decoded = Log::fromJson(*json)) {
          log = std::move(*decoded);
          break;
        }
      }
      file_.mayOverwrite = file_.quarantine(files_);
      if (!file_.mayOverwrite) {
        keptOff_ = platform::FileFailure{EPERM, "quarantine", file_.url};
        JSONLogFiles::log().error(file_.url.filename().string() +
                                  " kan ikke læses og ikke flyttes til side; den skrives ikke i denne kørsel");
      }
      break;
    case JSONLogFiles::ReadResult::unreadable:
      // A file we cannot read at all (permissions, an I/O error) may still hold the user's
      // data: it stays where it is, and nothing is written over it for the rest of the run.
      file_.mayOverwrite = false;
      keptOff_ = unreadable;
      JSONLogFiles::log().error(file_.url.filename().string() + " skrives ikke i denne kørsel: " +
                                (unreadable ? unreadable->message() : std::string("kan ikke læses")));
      break;
  }
  prune(log);
  return log;
}

template <JSONLog Log>
platform::FileResult<void> JSONLogStore<Log>::save(Log log, const Prune& prune) {
  std::lock_guard lock(mutex_);
  prune(log);
  auto saved = file_.save(log, files_);
  if (!saved && keptOff_) {
    // Logged once when the load decided it; the answer names the reason.
    return std::unexpected(*keptOff_);
  }
  if (!saved) {
    // Once per run of failures: a full disk fails every save until space is freed.
    if (!failing_) JSONLogFiles::log().error(file_.url.filename().string() + " kunne ikke gemmes: " + saved.error().message());
    failing_ = true;
    return saved;
  }
  if (failing_) JSONLogFiles::log().notice(file_.url.filename().string() + " gemmes igen");
  failing_ = false;
  return saved;
}

}  // namespace kivo
