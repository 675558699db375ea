#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Files.h"

namespace platform {

// The file manager. Its virtual members are single system calls; the composite operations
// (atomic writes, no-replace moves and copies, moving aside, folders) are built on them, so a
// test that overrides one primitive of SystemFileManager makes any step of any operation fail
// exactly as the system would (a refused rename, a full disk on write, a permission error).
class FileManager {
 public:
  virtual ~FileManager() = default;

  // ---- primitives ----
  [[nodiscard]] virtual FileResult<int> open(const std::filesystem::path& path, int flags, unsigned mode) = 0;
  [[nodiscard]] virtual FileResult<std::size_t> write(int descriptor, std::span<const std::uint8_t> bytes) = 0;
  [[nodiscard]] virtual FileResult<std::size_t> read(int descriptor, std::span<std::uint8_t> into) = 0;
  [[nodiscard]] virtual FileResult<void> sync(int descriptor) = 0;
  virtual void close(int descriptor) = 0;
  // With `noReplace` an existing target refuses the rename (EEXIST) and nothing moves.
  [[nodiscard]]
  virtual FileResult<void> rename(const std::filesystem::path& from, const std::filesystem::path& to,
                                  bool noReplace) = 0;
  [[nodiscard]] virtual FileResult<void> unlink(const std::filesystem::path& path) = 0;
  [[nodiscard]] virtual FileResult<void> removeDirectory(const std::filesystem::path& path) = 0;
  [[nodiscard]] virtual FileResult<void> makeDirectory(const std::filesystem::path& path, unsigned mode) = 0;
  [[nodiscard]]
  virtual FileResult<FileStatus> status(const std::filesystem::path& path) = 0;      // follows links
  [[nodiscard]]
  virtual FileResult<FileStatus> linkStatus(const std::filesystem::path& path) = 0;  // does not
  [[nodiscard]] virtual FileResult<std::filesystem::path> realPath(const std::filesystem::path& path) = 0;
  [[nodiscard]] virtual FileResult<std::vector<DirectoryEntry>> list(const std::filesystem::path& folder) = 0;

  // ---- folders walked by handle ----
  // A walk over a large tree opens each folder relative to its open parent and asks about an
  // entry by name within its open folder, so no call looks up a whole path again. `name` is
  // relative to the open folder `parent`, or with `parent` = `wholePath` a path of its own;
  // `path` is always the whole path, for failures and for stand-ins that pick folders by path.
  // A folder is closed with `close`.
  static constexpr int wholePath = -100;  // the system's "current folder" handle
  // Opens a folder for reading; without `followLink` a link is refused (ENOTDIR), so a walk that
  // saw a real folder never ends up inside a link that took its place.
  [[nodiscard]]
  virtual FileResult<int> openFolder(int parent, const char* name, std::string_view path, bool followLink) = 0;
  // Appends the open folder's entries, "." and ".." left out, in the order the system gives them.
  [[nodiscard]] virtual FileResult<void> readFolder(int folder, std::string_view path, FolderEntries& into) = 0;
  [[nodiscard]]
  virtual FileResult<FileStatus> statusAt(int folder, const char* name, std::string_view path, bool followLink) = 0;

  // ---- composite operations ----
  [[nodiscard]] FileResult<std::vector<std::uint8_t>> contents(const std::filesystem::path& path);
  [[nodiscard]] FileResult<std::string> text(const std::filesystem::path& path);

  // Writes into a new file in the same folder, syncs it and renames it over `path`, so a reader
  // sees the old bytes or the new ones, never a part; a failure at any step leaves the old
  // file whole and removes the temporary one. A replaced file keeps its permission bits; a new
  // one gets `mode`.
  [[nodiscard]]
  FileResult<void> writeAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                                   unsigned mode = 0644);
  [[nodiscard]]
  FileResult<void> writeAtomically(const std::filesystem::path& path, std::string_view text, unsigned mode = 0644);
  // Removes the temporaries of writeAtomically that a process killed mid-write left beside
  // `path`, once they are older than `age` (a younger one may be a write in progress in another
  // process); one that a write of this process is filling stays whatever its age. Answers how
  // many went.
  [[nodiscard]] FileResult<int> removeStaleTemporaries(const std::filesystem::path& path, std::chrono::seconds age);
  // The same for the files of `folder` whose names `isTarget` accepts (a store of many files).
  [[nodiscard]]
  FileResult<int> removeStaleTemporaries(const std::filesystem::path& folder,
                                         const std::function<bool(std::string_view name)>& isTarget,
                                         std::chrono::seconds age);

  // Moves and copies that never replace an existing target: it answers EEXIST instead.
  [[nodiscard]] FileResult<void> moveItem(const std::filesystem::path& from, const std::filesystem::path& to);
  [[nodiscard]] FileResult<void> copyItem(const std::filesystem::path& from, const std::filesystem::path& to);

  // Moves a bad file out of the way as "<name>.<extension>" beside it ("<name>.<extension>.2"
  // and so on when that is taken, so an older one is never lost); answers where it went.
  [[nodiscard]]
  FileResult<std::filesystem::path> moveAside(const std::filesystem::path& path,
                                              std::string_view extension = "corrupt");

  bool fileExists(const std::filesystem::path& path);
  bool isDirectory(const std::filesystem::path& path);

  // Creates a folder, and with `intermediates` its missing parents, each with `mode`.
  // An existing folder is success.
  [[nodiscard]]
  FileResult<void> createDirectory(const std::filesystem::path& path, bool intermediates = true,
                                   unsigned mode = 0700);
  // Removes a file, or a folder with everything in it (links are removed, not followed).
  [[nodiscard]] FileResult<void> removeItem(const std::filesystem::path& path);
  // A new private (0700) folder under the system's temporary folder ($TMPDIR, else /tmp).
  [[nodiscard]] FileResult<std::filesystem::path> makeTemporaryDirectory(std::string_view prefix = "kivo");
};

// The real file manager, on the system calls of Linux.
class SystemFileManager : public FileManager {
 public:
  [[nodiscard]] FileResult<int> open(const std::filesystem::path& path, int flags, unsigned mode) override;
  [[nodiscard]] FileResult<std::size_t> write(int descriptor, std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] FileResult<std::size_t> read(int descriptor, std::span<std::uint8_t> into) override;
  [[nodiscard]] FileResult<void> sync(int descriptor) override;
  void close(int descriptor) override;
  [[nodiscard]]
  FileResult<void> rename(const std::filesystem::path& from, const std::filesystem::path& to,
                          bool noReplace) override;
  [[nodiscard]] FileResult<void> unlink(const std::filesystem::path& path) override;
  [[nodiscard]] FileResult<void> removeDirectory(const std::filesystem::path& path) override;
  [[nodiscard]] FileResult<void> makeDirectory(const std::filesystem::path& path, unsigned mode) override;
  [[nodiscard]] FileResult<FileStatus> status(const std::filesystem::path& path) override;
  [[nodiscard]] FileResult<FileStatus> linkStatus(const std::filesystem::path& path) override;
  [[nodiscard]] FileResult<std::filesystem::path> realPath(const std::filesystem::path& path) override;
  [[nodiscard]] FileResult<std::vector<DirectoryEntry>> list(const std::filesystem::path& folder) override;
  [[nodiscard]]
  FileResult<int> openFolder(int parent, const char* name, std::string_view path, bool followLink) override;
  [[nodiscard]] FileResult<void> readFolder(int folder, std::string_view path, FolderEntries& into) override;
  [[nodiscard]]
  FileResult<FileStatus> statusAt(int folder, const char* name, std::string_view path, bool followLink) override;
};

// The process-wide file manager ("the default file manager"); tests install their own.
FileManager& defaultFileManager();
void setDefaultFileManager(FileManager* manager);  // null restores the system one

}  // namespace platform
