/*
 * Turns errno-style system calls into result values and builds whole-file work on them: reading,
 * atomic replacement, copying, moving aside, recursive creation and removal. The composite
 * operations go through the manager's own virtual primitives, and the system class at the end
 * supplies those primitives. A failing primitive answers a code, an operation name and a path,
 * which the composite passes up, removing a half-written file first. Atomic writes and the sweep
 * for stale temporaries are tied together by a process-wide set of names under a mutex and by one
 * naming pattern, so these must change together.
 */
#include "platform/foundation/FileManager.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

FileFailure failure(int code, std::string operation, const fs::path& path) {
  return FileFailure{code, std::move(operation), path};
}

std::unexpected<FileFailure> fail(int code, std::string operation, const fs::path& path) {
  return std::unexpected(failure(code, std::move(operation), path));
}

// Sockets, pipes and devices all end up as `other`. The answer is a link only when the mode came
// from a call that does not follow links.
FileType typeOf(mode_t mode) {
  if (S_ISREG(mode)) return FileType::regular;
  if (S_ISDIR(mode)) return FileType::directory;
  if (S_ISLNK(mode)) return FileType::symbolicLink;
  return FileType::other;
}

FileStatus statusOf(const struct stat& info) {
  FileStatus status;
  status.type = typeOf(info.st_mode);
  status.size = static_cast<std::uint64_t>(info.st_size);
  // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky:
  // 0100644 becomes 0644. The result can therefore be handed back as a creation mode, as
  // writeAtomically and copyItem do.
  status.mode = info.st_mode & 07777;
  status.owner = info.st_uid;
  status.device = info.st_dev;
  status.inode = info.st_ino;
  status.linkCount = info.st_nlink;
  status.modified = {info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
  status.accessed = {info.st_atim.tv_sec, info.st_atim.tv_nsec};
  status.changed = {info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
  return status;
}

std::string randomSuffix() {
  std::uint64_t value = 0;
  // GRND_NONBLOCK makes the call fail instead of waiting when the system has no randomness ready
  // yet. The fallback puts the process id in the upper half and a counter in the lower, so calls
  // in one process still differ: process 5 gets 0000000500000001 first, then 0000000500000002.
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
    static std::atomic<std::uint64_t> counter{0};
    value = static_cast<std::uint64_t>(::getpid()) << 32 ^ ++counter;
  }
  // The zero padding keeps the suffix at 16 lowercase digits even for small values;
  // temporaryTarget recognises our files by exactly that length and alphabet.
  return fmt::format("{:016x}", value);
}

// The temporaries this process's atomic writes are filling at this moment, so that a store
// opening beside them never takes one away from its writer, however long that write lasts.
std::mutex liveTemporariesMutex;
// Callers hold liveTemporariesMutex for as long as they use the returned set, since the reference
// itself gives no protection.
std::set<std::string>& liveTemporaries() {
  static std::set<std::string> paths;
  return paths;
}

// Writer and sweep may spell one file differently, so both sides compare the normalised text:
// "./data/.a.tmp" and "data/.a.tmp" give the same key. The file system is not consulted, so this
// works before the file exists.
std::string liveKey(const fs::path& path) { return path.lexically_normal().string(); }

bool isBeingWritten(const fs::path& temporary) {
  std::lock_guard lock(liveTemporariesMutex);
  return liveTemporaries().contains(liveKey(temporary));
}

// Marks a temporary as live from before it exists until it is renamed or removed.
class LiveTemporary {
 public:
  explicit LiveTemporary(const fs::path& path) : key_(liveKey(path)) {
    std::lock_guard lock(liveTemporariesMutex);
    liveTemporaries().insert(key_);
  }
  ~LiveTemporary() {
    std::lock_guard lock(liveTemporariesMutex);
    liveTemporaries().erase(key_);
  }
  // A copy would erase the key when it ended, while the first object still needs it.
  LiveTemporary(const LiveTemporary&) = delete;
  LiveTemporary& operator=(const LiveTemporary&) = delete;

 private:
  std::string key_;
};

// Closes a descriptor through the manager when the scope ends.
class Descriptor {
 public:
  Descriptor(FileManager& manager, int descriptor) : manager_(manager), descriptor_(descriptor) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return descriptor_; }
  // Setting -1 makes a second call harmless, so a function can close early and still let the
  // destructor run. Closing the same number twice could hit a descriptor that another thread has
  // just been given.
  void reset() {
    if (descriptor_ >= 0) {
      manager_.close(descriptor_);
      descriptor_ = -1;
    }
  }

 private:
  FileManager& manager_;
  int descriptor_;
};

// A write may take fewer bytes than offered, so this goes on with the rest: if 4 of 10 bytes are
// taken, the next call offers the last 6. Empty input succeeds without a write. The primitive
// knows only a descriptor, so the path is filled into its failure here.
FileResult<void> writeAll(FileManager& manager, int descriptor, std::span<const std::uint8_t> bytes,
                          const fs::path& path) {
  while (!bytes.empty()) {
    auto written = manager.write(descriptor, bytes);
    if (!written) {
      auto error = written.error();
      error.path = path;
      return std::unexpected(error);
    }
    // No progress and no error would repeat forever, so it is turned into an I/O error.
    if (*written == 0) {
      return fail(EIO, "write", path);
    }
    bytes = bytes.subspan(*written);
  }
  return {};
}

}  // namespace

// ---- FileFailure ----

std::string FileFailure::message() const {
  return fmt::format("{} {}: {}", operation, path.string(), std::strerror(code));
}

// ENOTDIR means that a parent in the path is not a folder, so nothing can exist under that name
// either.
bool FileFailure::isNotFound() const { return code == ENOENT || code == ENOTDIR; }
// ENOTEMPTY is what a folder operation may report when a filled folder is in the way.
bool FileFailure::isExisting() const { return code == EEXIST || code == ENOTEMPTY; }

// ---- composite operations ----

FileResult<std::vector<std::uint8_t>> FileManager::contents(const fs::path& path) {
  auto opened = open(path, O_RDONLY | O_CLOEXEC, 0);
  if (!opened) {
    return std::unexpected(opened.error());
  }
  Descriptor descriptor(*this, *opened);
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  // Reads until a read answers 0 bytes instead of relying on a size asked beforehand, so a file
  // that grows or reports no useful size is still read to its end. On failure the bytes gathered
  // so far are dropped.
  for (;;) {
    auto count = read(descriptor.get(), buffer);
    if (!count) {
      auto error = count.error();
      error.path = path;
      return std::unexpected(error);
    }
    if (*count == 0) {
      return bytes;
    }
    bytes.insert(bytes.end(), buffer, buffer + *count);
  }
}

// The bytes are taken over unchanged: no encoding check, no line ending conversion, and zero bytes
// stay in the string.
FileResult<std::string> FileManager::text(const fs::path& path) {
  auto bytes = contents(path);
  if (!bytes) {
    return std::unexpected(bytes.error());
  }
  return std::string(bytes->begin(), bytes->end());
}

FileResult<void> FileManager::writeAtomically(const fs::path& path, std::span<const std::uint8_t> bytes,
                                              unsigned mode) {
  if (auto existing = status(path); existing && existing->isRegular()) {
    mode = existing->mode;
  }
  // A bare file name has an empty parent, which could not be opened for the final sync. Staying in
  // the target's folder also keeps the rename within one file system, where it can be atomic.
  fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  // For "data/a.json" this gives "data/.a.json.<16 digits>.tmp". temporaryTarget takes the same
  // pattern apart, so a change here needs one there.
  fs::path temporary = folder / ("." + path.filename().string() + "." + randomSuffix() + ".tmp");
  // Declared before the descriptor and before the file is created: a sweep in another thread
  // cannot find the file unregistered, and the name stays registered until the rename or the
  // unlink is done.
  LiveTemporary live(temporary);
  // O_EXCL makes a clash of names fail here instead of writing into a file that someone else is
  // filling.
  auto opened = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (!opened) {
    return std::unexpected(opened.error());
  }
  Descriptor descriptor(*this, *opened);
  // Closes before unlinking and passes on the first error, whatever the unlink answers. After a
  // failed rename the descriptor is already closed and the reset does nothing.
  auto abandon = [&](FileFailure error) -> FileResult<void> {
    descriptor.reset();
    (void)unlink(temporary);
    return std::unexpected(std::move(error));
  };
  if (auto written = writeAll(*this, descriptor.get(), bytes, temporary); !written) {
    return abandon(written.error());
  }
  // The data must be on disk before the rename. Otherwise a crash could leave the final name
  // pointing at a file whose contents never arrived.
  if (auto synced = sync(descriptor.get()); !synced) {
    return abandon(synced.error());
  }
  descriptor.reset();
  if (auto renamed = rename(temporary, path, false); !renamed) {
    return abandon(renamed.error());
  }
  // The rename itself lasts only once the folder is on disk too; a failure here cannot undo
  // the write any more, so it is not reported.
  if (auto folderOpened = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0)) {
    Descriptor folderDescriptor(*this, *folderOpened);
    (void)sync(folderDescriptor.get());
  }
  return {};
}

namespace {

// "." + name + "." + 16 hexadecimal digits + ".tmp": the temporaries writeAtomically makes.
// Answers the name of the file the temporary was to replace.
std::optional<std::string_view> temporaryTarget(std::string_view entry) {
  constexpr std::size_t suffixLength = 1 + 16 + 4;  // "." + digits + ".tmp"
  // The shortest match has a one-letter target: 1 + 1 + 21 = 23 characters, as in
  // ".a.0123456789abcdef.tmp". Checking the length first keeps the subtractions below from
  // wrapping around.
  if (entry.size() < 1 + 1 + suffixLength || !entry.starts_with('.') || !entry.ends_with(".tmp")) return std::nullopt;
  std::string_view digits = entry.substr(entry.size() - 4 - 16, 16);
  if (entry[entry.size() - suffixLength] != '.' ||
      digits.find_first_not_of("0123456789abcdef") != std::string_view::npos) {
    return std::nullopt;
  }
  // In the 23-character example the digits start at 3, their dot is at 2, and this takes 23 - 1 -
  // 21 = 1 character from position 1: "a".
  return entry.substr(1, entry.size() - 1 - suffixLength);
}

}  // namespace

FileResult<int> FileManager::removeStaleTemporaries(const fs::path& path, std::chrono::seconds age) {
  fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string name = path.filename().string();
  // The lambda may hold `name` by reference because the call finishes before this function
  // returns.
  return removeStaleTemporaries(folder, [&name](std::string_view target) { return target == name; }, age);
}

FileResult<int> FileManager::removeStaleTemporaries(const fs::path& folder,
                                                    const std::function<bool(std::string_view name)>& isTarget,
                                                    std::chrono::seconds age) {
  auto entries = list(folder);
  if (!entries) {
    // No folder means no leftovers, so a store that was never created is a success with 0 removed.
    return entries.error().isNotFound() ? FileResult<int>(0) : std::unexpected(entries.error());
  }
  // File times are the system's own clock, not an injected one.
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  int removed = 0;
  for (const auto& entry : *entries) {
    if (entry.type != FileType::regular) continue;
    auto target = temporaryTarget(entry.name);
    if (!target || !isTarget(*target)) continue;
    const fs::path temporary = folder / entry.name;
    // Checked before the age, so a slow write of this process is spared even when its file looks
    // old. The key matches because the path is joined and normalised as in writeAtomically.
    if (isBeingWritten(temporary)) continue;
    auto found = linkStatus(temporary);
    // The status is asked anew because the listing may be out of date. With an age of 3600, a file
    // modified 3000 seconds ago stays and one of exactly 3600 goes; a time in the future gives a
    // negative difference and stays for any age from 0 up.
    if (!found || !found->isRegular() || now.tv_sec - found->modified.seconds < age.count()) continue;
    // A file that cannot be removed is left out of the count and does not stop the sweep.
    if (unlink(temporary)) ++removed;
  }
  return removed;
}

FileResult<void> FileManager::writeAtomically(const fs::path& path, std::string_view text, unsigned mode) {
  return writeAtomically(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), mode);
}

FileResult<void> FileManager::moveItem(const fs::path& from, const fs::path& to) {
  return rename(from, to, true);
}

FileResult<void> FileManager::copyItem(const fs::path& from, const fs::path& to) {
  // This status follows links, so a link is copied as the file or folder it points to, not as a
  // link.
  auto source = status(from);
  if (!source) {
    return std::unexpected(source.error());
  }
  if (source->isDirectory()) {
    // Made before anything is listed, so an existing target folder ends the copy with EEXIST
    // instead of being merged into. A later failure inside the folder stops the copy and leaves
    // the entries already made.
    if (auto made = makeDirectory(to, source->mode); !made) {
      return made;
    }
    auto entries = list(from);
    if (!entries) {
      return std::unexpected(entries.error());
    }
    for (auto& entry : *entries) {
      if (auto copied = copyItem(from / entry.name, to / entry.name); !copied) {
        return copied;
      }
    }
    return {};
  }
  auto input = open(from, O_RDONLY | O_CLOEXEC, 0);
  if (!input) {
    return std::unexpected(input.error());
  }
  Descriptor in(*this, *input);
  // O_EXCL: an existing target (or a link planted in its place) refuses the copy.
  auto output = open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, source->mode);
  if (!output) {
    return std::unexpected(output.error());
  }
  Descriptor out(*this, *output);
  auto abandon = [&](FileFailure error) -> FileResult<void> {
    out.reset();
    (void)unlink(to);  // the half copy is ours: it did not exist before
    return std::unexpected(std::move(error));
  };
  std::uint8_t buffer[65536];
  for (;;) {
    auto count = read(in.get(), buffer);
    if (!count) {
      auto error = count.error();
      error.path = from;
      return abandon(error);
    }
    if (*count == 0) {
      break;
    }
    if (auto written = writeAll(*this, out.get(), std::span(buffer, *count), to); !written) {
      return abandon(written.error());
    }
  }
  // Syncing before success is reported lets a late write error still remove the copy.
  if (auto synced = sync(out.get()); !synced) {
    return abandon(synced.error());
  }
  return {};
}

FileResult<fs::path> FileManager::moveAside(const fs::path& path, std::string_view extension) {
  fs::path base = path;
  base += "." + std::string(extension);
  fs::path target = base;
  // Each try is a no-replace rename, so no separate check can be outrun by another process. The
  // plain name goes first, then ".2", ".3" and so on; `attempt` is the number for the next try.
  // After ".1000", the thousandth name, the EEXIST is returned.
  for (int attempt = 2;; ++attempt) {
    auto moved = rename(path, target, true);
    if (moved) {
      return target;
    }
    if (moved.error().code != EEXIST || attempt > 1000) {
      return std::unexpected(moved.error());
    }
    target = base;
    target += "." + std::to_string(attempt);
  }
}

// Does not follow links, so a dangling link counts as existing. Any failure, such as a refused
// permission, answers false.
bool FileManager::fileExists(const fs::path& path) { return linkStatus(path).has_value(); }

bool FileManager::isDirectory(const fs::path& path) {
  auto found = status(path);
  return found && found->isDirectory();
}

FileResult<void> FileManager::createDirectory(const fs::path& path, bool intermediates, unsigned mode) {
  // Tries the folder itself first and climbs only on ENOENT. For "a/b/c" with only "a" present,
  // "c" fails, the call for "a/b" succeeds, and "c" is tried again.
  auto made = makeDirectory(path, mode);
  if (made) {
    return {};
  }
  if (made.error().code == EEXIST) {
    if (isDirectory(path)) {
      return {};
    }
    return made;
  }
  // The root is its own parent, so the last comparison ends the recursion there.
  if (made.error().code == ENOENT && intermediates && path.has_parent_path() && path.parent_path() != path) {
    if (auto parent = createDirectory(path.parent_path(), true, mode); !parent) {
      return parent;
    }
    made = makeDirectory(path, mode);
    // Someone else may have created the folder between the two tries, which is as good as creating
    // it here.
    if (!made && made.error().code == EEXIST && isDirectory(path)) {
      return {};
    }
  }
  return made;
}

FileResult<void> FileManager::removeItem(const fs::path& path) {
  // Looks at the link and not its target, so a link to a folder is unlinked below and the folder
  // behind it is left untouched.
  auto found = linkStatus(path);
  if (!found) {
    return std::unexpected(found.error());
  }
  if (!found->isDirectory()) {
    return unlink(path);
  }
  auto entries = list(path);
  if (!entries) {
    return std::unexpected(entries.error());
  }
  // The list is complete before the first removal, so deleting does not disturb the reading of the
  // folder. The first failure ends the work; what was removed before it stays removed.
  for (auto& entry : *entries) {
    if (auto removed = removeItem(path / entry.name); !removed) {
      return removed;
    }
  }
  return removeDirectory(path);
}

FileResult<fs::path> FileManager::makeTemporaryDirectory(std::string_view prefix) {
  fs::path root = "/tmp";
  // A relative or empty TMPDIR is ignored, since its meaning would depend on the current folder.
  if (const char* value = std::getenv("TMPDIR"); value != nullptr && *value == '/') {
    root = value;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = root / (std::string(prefix) + "-" + randomSuffix());
    auto made = makeDirectory(candidate, 0700);
    if (made) {
      return candidate;
    }
    // Only a taken name is worth another random suffix; a missing root or a refused permission
    // would fail the same way each time.
    if (made.error().code != EEXIST) {
      return std::unexpected(made.error());
    }
  }
  return fail(EEXIST, "mkdir", root);
}

// ---- the system's primitives ----

FileResult<int> SystemFileManager::open(const fs::path& path, int flags, unsigned mode) {
  int descriptor;
  // A signal can interrupt the call before anything was opened, so EINTR means trying again.
  do {
    descriptor = ::open(path.c_str(), flags, static_cast<mode_t>(mode));
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    return fail(errno, "open", path);
  }
  return descriptor;
}

// May answer fewer bytes than were given; writeAll handles the rest. The failure has an empty path
// because only the descriptor is known here.
FileResult<std::size_t> SystemFileManager::write(int descriptor, std::span<const std::uint8_t> bytes) {
  for (;;) {
    ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written >= 0) {
      return static_cast<std::size_t>(written);
    }
    if (errno != EINTR) {
      return fail(errno, "write", {});
    }
  }
}

FileResult<std::size_t> SystemFileManager::read(int descriptor, std::span<std::uint8_t> into) {
  for (;;) {
    ssize_t count = ::read(descriptor, into.data(), into.size());
    if (count >= 0) {
      return static_cast<std::size_t>(count);
    }
    if (errno != EINTR) {
      return fail(errno, "read", {});
    }
  }
}

FileResult<void> SystemFileManager::sync(int descriptor) {
  // EINVAL and EROFS say that this kind of file or file system does not support syncing, not that
  // data was lost, so they count as success.
  if (::fsync(descriptor) != 0 && errno != EINVAL && errno != EROFS) {
    return fail(errno, "fsync", {});
  }
  return {};
}

void SystemFileManager::close(int descriptor) { ::close(descriptor); }

FileResult<void> SystemFileManager::rename(const fs::path& from, const fs::path& to, bool noReplace) {
  if (!noReplace) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
      return fail(errno, "rename", from);
    }
    return {};
  }
  // The kernel checks the target and renames in one step, so no other process can slip a file in
  // between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  // These two codes can mean that the flag is not supported, so the fallback is tried. Others,
  // EEXIST among them, are real answers and go back to the caller.
  if (errno != EINVAL && errno != ENOSYS) {
    return fail(errno, "rename", from);
  }
  // A file system without RENAME_NOREPLACE: a hard link refuses an existing name just as well.
  // Folders cannot be linked; for them the check and the rename are two steps.
  struct stat info{};
  // lstat, so that a link to a folder is treated as a link and takes the hard link route below.
  if (::lstat(from.c_str(), &info) != 0) {
    return fail(errno, "rename", from);
  }
  if (S_ISDIR(info.st_mode)) {
    if (::lstat(to.c_str(), &info) == 0) {
      return fail(EEXIST, "rename", to);
    }
    if (::rename(from.c_str(), to.c_str()) != 0) {
      return fail(errno, "rename", from);
    }
    return {};
  }
  // Between link and unlink the file has both names, so it is never without one. If the unlink
  // fails, the failure is reported while both names remain.
  if (::link(from.c_str(), to.c_str()) != 0) {
    return fail(errno, "rename", errno == EEXIST ? to : from);
  }
  if (::unlink(from.c_str()) != 0) {
    return fail(errno, "rename", from);
  }
  return {};
}

FileResult<void> SystemFileManager::unlink(const fs::path& path) {
  if (::unlink(path.c_str()) != 0) {
    return fail(errno, "unlink", path);
  }
  return {};
}

FileResult<void> SystemFileManager::removeDirectory(const fs::path& path) {
  if (::rmdir(path.c_str()) != 0) {
    return fail(errno, "rmdir", path);
  }
  return {};
}

FileResult<void> SystemFileManager::makeDirectory(const fs::path& path, unsigned mode) {
  if (::mkdir(path.c_str(), static_cast<mode_t>(mode)) != 0) {
    return fail(errno, "mkdir", path);
  }
  // The umask may have taken bits away; a private folder must be exactly what was asked.
  ::chmod(path.c_str(), static_cast<mode_t>(mode));
  return {};
}

FileResult<FileStatus> SystemFileManager::status(const fs::path& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) != 0) {
    return fail(errno, "stat", path);
  }
  return statusOf(info);
}

FileResult<FileStatus> SystemFileManager::linkStatus(const fs::path& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) {
    return fail(errno, "lstat", path);
  }
  return statusOf(info);
}

FileResult<fs::path> SystemFileManager::realPath(const fs::path& path) {
  struct Free {
    void operator()(char* text) const { std::free(text); }
  };
  // With a null buffer realpath allocates the text with malloc, so it has to go back through free
  // and not delete.
  std::unique_ptr<char, Free> resolved(::realpath(path.c_str(), nullptr));
  if (!resolved) {
    return fail(errno, "realpath", path);
  }
  return fs::path(resolved.get());
}

FileResult<std::vector<DirectoryEntry>> SystemFileManager::list(const fs::path& folder) {
  struct CloseDirectory {
    void operator()(DIR* directory) const { ::closedir(directory); }
  };
  std::unique_ptr<DIR, CloseDirectory> directory(::opendir(folder.c_str()));
  if (!directory) {
    return fail(errno, "opendir", folder);
  }
  std::vector<DirectoryEntry> entries;
  // readdir answers null both at the end and on an error, and only errno tells them apart. It is
  // cleared before each call, again at the end of the loop body, because the work in between may
  // have set it.
  errno = 0;
  while (dirent* entry = ::readdir(directory.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    FileType type = FileType::other;
    switch (entry->d_type) {
      case DT_REG: type = FileType::regular; break;
      case DT_DIR: type = FileType::directory; break;
      case DT_LNK: type = FileType::symbolicLink; break;
      // Some file systems do not fill in the type, so it is asked for by name within the open
      // folder. If the entry has vanished meanwhile, it is still listed, as `other`.
      case DT_UNKNOWN: {
        struct stat info{};
        if (::fstatat(::dirfd(directory.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
          type = typeOf(info.st_mode);
        }
        break;
      }
      default: break;
    }
    entries.push_back({std::move(name), type});
    errno = 0;
  }
  if (errno != 0) {
    return fail(errno, "readdir", folder);
  }
  return entries;
}

// The header spells the number out without the system header; the build stops here if the two ever
// differ.
static_assert(FileManager::wholePath == AT_FDCWD);

FileResult<int> SystemFileManager::openFolder(int parent, const char* name, std::string_view path, bool followLink) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  int fd = ::openat(parent, name, flags);
  if (fd < 0) {
    return fail(errno, "open", fs::path(path));
  }
  return fd;
}

FileResult<void> SystemFileManager::readFolder(int folder, std::string_view path, FolderEntries& into) {
  // The records straight from the kernel, many folders' worth per call: no directory stream,
  // no status call to size its buffer.
  alignas(8) char buffer[32768];
  for (;;) {
    // One call fills the buffer with as many whole records as fit, and 0 means the folder is
    // exhausted. Entries appended before a failure stay in `into`.
    ssize_t got = ::getdents64(folder, buffer, sizeof buffer);
    if (got == 0) return {};
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno, "getdents64", fs::path(path));
    }
    for (ssize_t at = 0; at < got;) {
      auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      // Records vary in length, so each one tells where the next begins. Advancing before the
      // `continue` below keeps "." and ".." from being read again endlessly.
      at += entry->d_reclen;
      // A view into the buffer, which the next getdents64 call overwrites.
      std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      FileType type = FileType::other;
      switch (entry->d_type) {
        case DT_REG: type = FileType::regular; break;
        case DT_DIR: type = FileType::directory; break;
        case DT_LNK: type = FileType::symbolicLink; break;
        // Unlike list(), no status is asked for when the type is unknown; such an entry is
        // appended as `other`.
        default: break;
      }
      into.append(name, type);
    }
  }
}

FileResult<FileStatus> SystemFileManager::statusAt(int folder, const char* name, std::string_view path,
                                                   bool followLink) {
  struct stat info{};
  if (::fstatat(folder, name, &info, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    // The operation name follows the flag, so the message tells whether the link or its target was
    // asked about.
    return fail(errno, followLink ? "stat" : "lstat", fs::path(path));
  }
  return statusOf(info);
}

// ---- the default instance ----

namespace {
// Null means that nothing is installed and the system manager serves. The pointer is not owned, so
// the installer keeps its object alive for as long as anyone may use it.
std::atomic<FileManager*> installedFileManager{nullptr};
}

FileManager& defaultFileManager() {
  if (FileManager* installed = installedFileManager.load()) {
    return *installed;
  }
  // Built on the first call that finds nothing installed; the language makes that safe when
  // several threads arrive at once.
  static SystemFileManager manager;
  return manager;
}

// Takes effect for later calls of defaultFileManager; a reference obtained earlier still leads to
// the previous manager.
void setDefaultFileManager(FileManager* manager) { installedFileManager = manager; }

}  // namespace platform
