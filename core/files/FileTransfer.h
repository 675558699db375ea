#pragma once

// Moving and copying files from the panel, and renaming them: the checks made before anything
// touches the disk, the refusals they give with their messages, and the small path helpers
// around them. The three file-system questions come from the caller.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kivo {

struct FileTransfer {
  enum class Kind { move, copy };

  struct IntoItself {
    std::string name;
    friend bool operator==(const IntoItself&, const IntoItself&) = default;
  };
  struct AlreadyThere {
    std::string name;
    std::string folder;
    friend bool operator==(const AlreadyThere&, const AlreadyThere&) = default;
  };
  struct NameTaken {
    std::string name;
    std::string folder;
    friend bool operator==(const NameTaken&, const NameTaken&) = default;
  };
  struct ForbiddenCharacter {
    std::string character;
    friend bool operator==(const ForbiddenCharacter&, const ForbiddenCharacter&) = default;
  };
  struct EmptyName { friend bool operator==(const EmptyName&, const EmptyName&) = default; };
  struct SameName { friend bool operator==(const SameName&, const SameName&) = default; };

  struct Refusal {
    std::variant<IntoItself, AlreadyThere, NameTaken, ForbiddenCharacter, EmptyName, SameName> value;
    template <typename Case>
    bool is() const {
      return std::holds_alternative<Case>(value);
    }
    std::string message(Kind kind) const;
    friend bool operator==(const Refusal&, const Refusal&) = default;
  };

  using Exists = std::function<bool(const std::string& path)>;
  using Resolve = std::function<std::string(const std::string& path)>;
  using SameItem = std::function<bool(const std::string& path)>;

  // "Move Here" or "Copy Here".
  static std::string_view title(Kind kind);
  static std::optional<Refusal> check(Kind kind, const std::string& item, const std::string& folder,
                                      const Exists& exists, const Resolve& resolve);
  static std::string destinationPath(const std::string& item, const std::string& folder);
  // "/" for the root, else the last component.
  static std::string folderName(const std::string& folder);
  static std::optional<Refusal> checkName(const std::string& newName, const std::string& oldName);
  static std::optional<Refusal> checkRename(const std::string& item, const std::string& newName, const Exists& exists,
                                            const SameItem& sameItem);
  static std::string renamedPath(const std::string& item, const std::string& newName);
  // UTF-16 units before the extension's dot, so that the rename field keeps the extension.
  static int stemLength(const std::string& name, bool isFolder);
  // "~" expanded, "." and ".." steps, repeated and trailing slashes removed.
  static std::string standardized(const std::string& path);

  // The answers the launcher passes in, on the file system itself.
  static bool existsOnDisk(const std::string& path);
  static std::string resolvedOnDisk(const std::string& path);
  static bool sameItemOnDisk(const std::string& item, const std::string& target);
};

// Whether the process may read the protected user data the permission guards.
struct FullDiskAccess {
  static constexpr std::string_view probePath = "/Library/Application Support/com.apple.TCC/TCC.db";
  static bool canOpen(const std::string& path);
  // Linux has no such gate: every process may read what its user may, so this answers granted.
  static bool isGranted();
};

}  // namespace kivo
