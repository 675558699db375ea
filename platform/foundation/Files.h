#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A failed file operation: the errno-like code, the operation and the path it concerned.
struct FileFailure {
  int code = 0;           // an errno value (ENOENT, EEXIST, EACCES, EIO, …)
  std::string operation;  // "open", "write", "rename", …
  std::filesystem::path path;

  std::string message() const;  // "rename /a/b: File exists"
  bool isNotFound() const;
  bool isExisting() const;
  friend bool operator==(const FileFailure&, const FileFailure&) = default;
};

template <typename T>
using FileResult = std::expected<T, FileFailure>;

// A file time with nanosecond precision.
struct FileTime {
  std::int64_t seconds = 0;      // since the Unix epoch
  std::int64_t nanoseconds = 0;  // 0 … 999 999 999
  double secondsSinceEpoch() const { return static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9; }
  friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

enum class FileType { regular, directory, symbolicLink, other };

struct FileStatus {
  FileType type = FileType::other;
  std::uint64_t size = 0;
  unsigned mode = 0;  // permission bits
  std::uint32_t owner = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t linkCount = 0;
  FileTime modified;
  FileTime accessed;
  FileTime changed;

  bool isDirectory() const { return type == FileType::directory; }
  bool isRegular() const { return type == FileType::regular; }
  bool isSymbolicLink() const { return type == FileType::symbolicLink; }
};

struct DirectoryEntry {
  std::string name;
  FileType type = FileType::other;  // of the entry itself: a link is a link
  friend bool operator==(const DirectoryEntry&, const DirectoryEntry&) = default;
};

// One folder's entries as read through an open folder: every name in one block (each ended by a
// NUL, so a name can go straight to a system call) and one record per entry, so a listing costs
// no allocation per entry and a walk reuses the same storage from folder to folder.
struct FolderEntries {
  struct Entry {
    std::uint32_t nameAt = 0;
    std::uint32_t nameLength = 0;
    FileType type = FileType::other;  // the listing's own word; `other` where it gives none
  };
  std::string names;
  std::vector<Entry> entries;

  std::string_view name(const Entry& entry) const { return {names.data() + entry.nameAt, entry.nameLength}; }
  const char* terminatedName(const Entry& entry) const { return names.data() + entry.nameAt; }
  void append(std::string_view name, FileType type) {
    entries.push_back({static_cast<std::uint32_t>(names.size()), static_cast<std::uint32_t>(name.size()), type});
    names.append(name);
    names.push_back('\0');
  }
  void clear() {
    names.clear();
    entries.clear();
  }
};

}  // namespace platform
