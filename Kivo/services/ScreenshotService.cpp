#include "Kivo/services/ScreenshotService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Kivo/services/ClipboardWatcher.h"
#include "Kivo/services/PasteboardWriting.h"
#include "core/settings/SettingsBridge.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/system/ScreenshotFolder.h"

namespace kivo {

namespace {

const platform::Logger& screenshotLog() {
  static const platform::Logger log(std::string(SettingsBridge::bundleIdentifier), "screenshots");
  return log;
}

platform::PlistDate unixDate(std::int64_t seconds, std::uint32_t nanoseconds) {
  return platform::Dates::fromUnixSeconds(static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9);
}

}  // namespace

std::string errorSummary(const std::string& domain, std::int64_t code) { return fmt::format("{} {}", domain, code); }

// --- Copier ---

ScreenshotCopier::ScreenshotCopier(platform::Pasteboard& pasteboard, platform::Workspace& workspace,
                                   std::optional<ScreenshotHistory> history, ScreenshotWatch watch,
                                   ScreenshotsSettings::Destination destination)
    : queue_("dk.brenvald.kivo.screenshots"),
      pasteboard_(pasteboard),
      workspace_(workspace),
      history_(std::move(history)),
      watch_(std::move(watch)),
      destination_(destination) {}

// The queue's last work touches the fields, which go before the queue does.
ScreenshotCopier::~ScreenshotCopier() { waitUntilIdle(); }

void ScreenshotCopier::waitUntilIdle() {
  queue_.sync([] {});
}

void ScreenshotCopier::setDestination(ScreenshotsSettings::Destination destination) {
  queue_.async([this, destination] { destination_ = destination; });
}

void ScreenshotCopier::stop() {
  queue_.async([this] { watch_.reset(); });
}

void ScreenshotCopier::handle(std::vector<std::string> paths) {
  queue_.async([this, paths = std::move(paths)] { handleOnQueue(paths); });
}

void ScreenshotCopier::handleOnQueue(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    if (!watch_) return;
    ScreenshotVerdict verdict = watch_->judge(
        path, [this](const std::string& candidate) { return fileFacts(candidate); },
        [this, &path](const ScreenshotFile&) { return captureFlag(path); });
    switch (verdict) {
      case ScreenshotVerdict::ignore: break;
      case ScreenshotVerdict::tooLarge:
        screenshotLog().notice(fmt::format("et skærmbillede var over loftet på {} MB og blev ikke læst",
                                           watch_->limit / 1048576));
        break;
      case ScreenshotVerdict::copy:
        if (destination_ == ScreenshotsSettings::Destination::history) {
          recordInHistory(path);
        } else {
          copyToPasteboard(path);
        }
        break;
    }
  }
}

std::optional<ScreenshotFile> ScreenshotCopier::fileFacts(const std::string& path) {
  // statx gives the birth time where the file system keeps one; where it does not, the last
  // status change, which a file made after the watch began also has after it.
  struct statx facts {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_SIZE | STATX_BTIME | STATX_CTIME,
              &facts) != 0) {
    deny("lstat", errno);
    return std::nullopt;
  }
  ScreenshotFile file;
  file.inode = facts.stx_ino;
  file.born = (facts.stx_mask & STATX_BTIME) != 0 ? unixDate(facts.stx_btime.tv_sec, facts.stx_btime.tv_nsec)
                                                  : unixDate(facts.stx_ctime.tv_sec, facts.stx_ctime.tv_nsec);
  file.size = static_cast<std::int64_t>(facts.stx_size);
  file.isRegular = S_ISREG(facts.stx_mode);
  return file;
}

std::optional<platform::PlistData> ScreenshotCopier::captureFlag(const std::string& path) {
  ssize_t size = ::lgetxattr(path.c_str(), captureAttributeName, nullptr, 0);
  if (size < 0) {
    deny("getxattr", errno);
    return std::nullopt;
  }
  if (size == 0) return std::nullopt;
  platform::PlistData bytes(static_cast<std::size_t>(size));
  ssize_t read = ::lgetxattr(path.c_str(), captureAttributeName, bytes.data(), bytes.size());
  if (read != size) return std::nullopt;
  return bytes;
}

void ScreenshotCopier::deny(const std::string& call, int code) {
  if (code != EPERM && code != EACCES) return;
  if (denial_) return;
  denial_ = Denial{call, code};
  screenshotLog().error(fmt::format("skærmbilledmappen kunne ikke læses: {} gav errno {}", call, code));
}

std::optional<std::pair<std::vector<std::uint8_t>, std::string>> ScreenshotCopier::readImage(const std::string& path) {
  auto failed = [](int code) {
    screenshotLog().error("et skærmbillede kunne ikke læses: " + errorSummary("NSPOSIXErrorDomain", code));
    return std::nullopt;
  };
  // The file judged a moment ago may have been swapped since: it is opened without following a
  // link (nor waiting on a pipe), checked on the open descriptor, and read up to the limit only.
  const std::int64_t cap = watch_ ? watch_->limit : Screenshots::defaultLimit;
  int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return failed(errno);
  struct stat facts {};
  if (::fstat(descriptor, &facts) != 0 || !S_ISREG(facts.st_mode)) {
    int code = S_ISREG(facts.st_mode) ? errno : EINVAL;
    ::close(descriptor);
    return failed(code);
  }
  if (facts.st_size > cap) {
    ::close(descriptor);
    screenshotLog().notice(fmt::format("et skærmbillede var over loftet på {} MB og blev ikke læst", cap / 1048576));
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(facts.st_size));
  std::size_t filled = 0;
  while (true) {
    // One byte past the size seen: a file that grew past the limit since is not taken.
    if (filled == bytes.size()) {
      if (static_cast<std::int64_t>(bytes.size()) >= cap + 1) break;
      bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(cap + 1), bytes.size() + 65536));
    }
    ssize_t got = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      int code = errno;
      ::close(descriptor);
      return failed(code);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(descriptor);
  if (static_cast<std::int64_t>(filled) > cap) {
    screenshotLog().notice(fmt::format("et skærmbillede var over loftet på {} MB og blev ikke læst", cap / 1048576));
    return std::nullopt;
  }
  bytes.resize(filled);
  auto image = pasteboardImage(bytes);
  if (!image) {
    screenshotLog().notice("et skærmbillede var ikke et billede ImageIO kunne læse");
    return std::nullopt;
  }
  return image;
}

void ScreenshotCopier::copyToPasteboard(const std::string& path) {
  auto image = readImage(path);
  if (!image) return;
  if (writePasteboardItem(image->first, image->second, Screenshots::sourceApp, pasteboard_)) {
    screenshotLog().notice("et skærmbillede blev lagt på udklipsholderen som " + image->second);
  } else {
    screenshotLog().error("et skærmbillede kunne ikke lægges på udklipsholderen");
    return;
  }
  // On X11 the clipboard watcher never takes our own write for another program's copy, so the
  // screenshot reaches the history from here, when the history takes screenshots.
  if (history_ && history_->accepts && history_->accepts()) record(*image);
}

void ScreenshotCopier::recordInHistory(const std::string& path) {
  if (!history_ || !history_->accepts || !history_->accepts()) {
    screenshotLog().notice("et skærmbillede blev ikke gemt, fordi historikken er slået fra eller springer det over");
    return;
  }
  auto image = readImage(path);
  if (!image) return;
  record(*image);
}

void ScreenshotCopier::record(const std::pair<std::vector<std::uint8_t>, std::string>& image) {
  ClipSource source = ClipboardWatcher::resolveClipSource(std::string(Screenshots::sourceApp), std::nullopt, workspace_);
  if (source.path) source.name = ClipboardWatcher::shownName(*source.path, workspace_);
  auto clip = ClipboardWatcher::imageClip(image.first, image.second, source, history_->thumbnailPixels);
  if (!clip) {
    screenshotLog().notice("et skærmbillede kunne ikke gøres til en post i udklipshistorikken");
    return;
  }
  if (history_->record) history_->record(*clip);
  screenshotLog().notice("et skærmbillede blev gemt i udklipshistorikken som " + image.second);
}

std::optional<ScreenshotCopier::Denial> ScreenshotCopier::denial() {
  std::optional<Denial> result;
  queue_.sync([&] { result = denial_; });
  return result;
}

std::optional<ScreenshotWatch> ScreenshotCopier::watch() {
  std::optional<ScreenshotWatch> result;
  queue_.sync([&] { result = watch_; });
  return result;
}

ScreenshotsSettings::Destination ScreenshotCopier::destination() {
  ScreenshotsSettings::Destination result{};
  queue_.sync([&] { result = destination_; });
  return result;
}

// --- Service ---

ScreenshotService::ScreenshotService(platform::UserDefaults& defaults, platform::Pasteboard& pasteboard,
                                     platform::Workspace& workspace, std::optional<ScreenshotHistory> history,
                                     Location location, std::optional<std::string> fixedFolder, platform::RunLoop& loop,
                                     platform::Clock& clock)
    : defaults_(defaults),
      pasteboard_(pasteboard),
      workspace_(workspace),
      fixedFolder_(std::move(fixedFolder)),
      location_(std::move(location)),
      history_(std::move(history)),
      loop_(loop),
      clock_(clock) {}

ScreenshotService::~ScreenshotService() {
  cancelRetry();
  if (running_) running_->copier->stop();
  running_.reset();
}

ScreenshotService::Location ScreenshotService::programLocation() {
  // Where the desktop's screenshot tools save: read afresh at each refresh, so a folder changed
  // in a tool's settings is watched from Kivo's next look.
  return []() -> std::optional<std::string> { return platform::ScreenshotFolder::folder().string(); };
}

void ScreenshotService::refresh() {
  cancelRetry();
  retryDelay_ = std::chrono::nanoseconds::zero();
  startWatching(false);
}

void ScreenshotService::cancelRetry() {
  if (retryTimer_) loop_.cancel(*retryTimer_);
  retryTimer_.reset();
}

void ScreenshotService::startWatching(bool retrying) {
  if (!Screenshots::isEnabled(defaults_)) {
    if (running_) running_->copier->stop();
    running_.reset();
    return;
  }
  const auto destination = Screenshots::destination(defaults_);
  std::string folder = fixedFolder_ ? *fixedFolder_
                                    : Screenshots::folderPath(location_ ? location_() : std::nullopt,
                                                              platform::Folders::home().string());
  if (char* resolved = ::realpath(folder.c_str(), nullptr)) {
    folder = resolved;
    std::free(resolved);
  }
  if (running_ && running_->folder == folder) {
    running_->copier->setDestination(destination);
    return;
  }
  if (running_) running_->copier->stop();
  running_.reset();

  ScreenshotWatch watch(folder, clock_.now(), limit);
  auto copier = std::make_shared<ScreenshotCopier>(pasteboard_, workspace_, history_, std::move(watch), destination);
  ScreenshotCopier* target = copier.get();
  std::weak_ptr<ScreenshotCopier> weak = copier;
  // Batches are read on the main loop and handed to the copier's queue; the copier outlives its
  // stream (the stream goes first when the pair is released), and a batch handed over after the
  // copier went finds nothing to run on.
  auto queue = [weak](std::function<void()> work) {
    if (auto alive = weak.lock()) alive->queue().async(std::move(work));
  };
  // A tool that saves in place creates the file empty and writes it afterwards: the file counts
  // once its writer has closed it, or once it is renamed into the folder, never at its creation,
  // when the judge would take it unfinished and then pass over it as seen.
  auto handler = [target](std::vector<EventStream::Change> changes) {
    std::vector<std::string> paths;
    paths.reserve(changes.size());
    for (auto& change : changes) {
      if (change.completesFile) paths.push_back(std::move(change.path));
    }
    target->handle(std::move(paths));
  };
  // A folder that does not exist yet (no screenshot taken since the account was made) is waited
  // for from its nearest folder that does: only the folders on the way down are watched there.
  std::string root = folder;
  EventStream::Options options;
  std::error_code error;
  while (!std::filesystem::is_directory(root, error) && root.find('/', 1) != std::string::npos) {
    root = std::filesystem::path(root).parent_path().string();
  }
  if (root != folder) {
    options.watchesFolder = [folder](const std::string& inside) {
      return folder == inside || folder.starts_with(inside + "/");
    };
  }
  auto stream = EventStream::create({root}, Screenshots::latency, queue, handler, loop_, std::move(options));
  if (!stream) {
    // inotify instances are counted per user across the whole machine, so a refusal is often
    // passing: the watch is tried again, said once until it is made.
    if (!retrying) screenshotLog().error("skærmbilledmappen kunne ikke vogtes, fordi FSEventStreamCreate svarede nil");
    retryDelay_ = retryDelay_ == std::chrono::nanoseconds::zero()
                      ? std::chrono::nanoseconds(firstRetry)
                      : std::min<std::chrono::nanoseconds>(retryDelay_ * 2, longestRetry);
    retryTimer_ = loop_.after(retryDelay_, [this] {
      retryTimer_.reset();
      startWatching(true);
    });
    return;
  }
  retryDelay_ = std::chrono::nanoseconds::zero();
  running_ = Running{folder, std::move(copier), std::move(stream)};
}

}  // namespace kivo
