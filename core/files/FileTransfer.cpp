/*
 * Decides whether a move, copy or rename may go ahead, and words the refusal when it may not.
 * Paths are first cleaned as text, then compared in resolved form, and the disk is asked through
 * callbacks, so the checks themselves touch no files. A check returns none for permission or a
 * refusal variant, which is turned into a sentence separately. The functions at the end answer the
 * same questions with real system calls and fit those callbacks.
 */
#include "core/files/FileTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include <vector>

#include "platform/foundation/Folders.h"
#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

std::string lastComponent(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string parentOf(const std::string& path) {
  auto slash = path.rfind('/');
  // A bare name has no parent and gives the empty text, while the root is its own parent. Loops
  // that climb with this function must stop at both.
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string appending(const std::string& folder, const std::string& name) {
  // The root already ends in a slash, so adding another would give "//name".
  if (folder.ends_with('/')) return folder + name;
  return folder + "/" + name;
}

}  // namespace

std::string FileTransfer::Refusal::message(Kind kind) const {
  const bool move = kind == Kind::move;
  if (auto* r = std::get_if<IntoItself>(&value)) {
    return std::string(move ? "Can\u2019t move \u201c" : "Can\u2019t copy \u201c") + r->name + "\u201d into itself";
  }
  if (auto* r = std::get_if<AlreadyThere>(&value)) {
    return "\u201c" + r->name + "\u201d is already in \u201c" + r->folder + "\u201d";
  }
  if (auto* r = std::get_if<NameTaken>(&value)) {
    return "\u201c" + r->folder + "\u201d already has an item named \u201c" + r->name + "\u201d";
  }
  if (auto* r = std::get_if<ForbiddenCharacter>(&value)) {
    return "A name can\u2019t contain \u201c" + r->character + "\u201d";
  }
  // An empty name and an unchanged name share this text.
  return "Type a new name";
}

std::string_view FileTransfer::title(Kind kind) { return kind == Kind::move ? "Move Here" : "Copy Here"; }

std::string FileTransfer::standardized(const std::string& path) {
  std::string text = path;
  // Dropping just the tilde keeps the slash, so "~/a" becomes the home path plus "/a". A form such
  // as "~bob" is left as an ordinary name.
  if (text == "~" || text.starts_with("~/")) text = platform::Folders::home().string() + text.substr(1);
  const bool absolute = text.starts_with('/');
  std::vector<std::string> kept;
  std::size_t start = 0;
  // The last piece sets start to size + 1, which ends the loop; a start equal to the size yields
  // an empty piece that is skipped.
  while (start <= text.size()) {
    auto slash = text.find('/', start);
    if (slash == std::string::npos) slash = text.size();
    std::string piece = text.substr(start, slash - start);
    start = slash + 1;
    if (piece.empty() || piece == ".") continue;
    // At the root ".." has nothing to remove, so "/a/../../b" becomes "/b". In a relative path it
    // is kept, since what it climbs from is unknown.
    if (piece == ".." && absolute) {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(std::move(piece));
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += "/";
    out += kept[i];
  }
  return out;
}

std::optional<FileTransfer::Refusal> FileTransfer::check(Kind kind, const std::string& item, const std::string& folder,
                                                         const Exists& exists, const Resolve& resolve) {
  const std::string s = standardized(item);
  const std::string d = standardized(folder);
  const std::string name = lastComponent(s);
  const std::string p = parentOf(s);
  // Resolved forms serve the comparisons, so that a link to a folder counts as that folder; names
  // and the final existence test use the paths as given.
  const std::string rs = standardized(resolve(s));
  const std::string rd = standardized(resolve(d));
  const std::string rp = standardized(resolve(p));
  // The added slash keeps siblings apart: "/a/bc" is not inside "/a/b". The root is used bare,
  // because "//" would match no standardized path.
  if (rd == rs || rd.starts_with(rs == "/" ? rs : rs + "/")) return Refusal{IntoItself{name}};
  // Only a move is refused here. Copying an item into its own folder goes on to the next test,
  // which reports the name as taken.
  if (kind == Kind::move && rd == rp) return Refusal{AlreadyThere{name, folderName(d)}};
  if (exists(appending(d, name))) return Refusal{NameTaken{name, folderName(d)}};
  return std::nullopt;
}

std::string FileTransfer::destinationPath(const std::string& item, const std::string& folder) {
  return appending(folder, lastComponent(standardized(item)));
}

std::string FileTransfer::folderName(const std::string& folder) {
  if (folder == "/") return "/";
  return lastComponent(folder);
}

std::optional<FileTransfer::Refusal> FileTransfer::checkName(const std::string& newName, const std::string& oldName) {
  if (newName.empty()) return Refusal{EmptyName{}};
  if (newName.find('/') != std::string::npos) return Refusal{ForbiddenCharacter{"/"}};
  if (newName.find(':') != std::string::npos) return Refusal{ForbiddenCharacter{":"}};
  if (newName == oldName) return Refusal{SameName{}};
  return std::nullopt;
}

std::optional<FileTransfer::Refusal> FileTransfer::checkRename(const std::string& item, const std::string& newName,
                                                               const Exists& exists, const SameItem& sameItem) {
  // The name is checked before the disk is asked, so a name with a slash never becomes part of a
  // target path.
  if (auto refusal = checkName(newName, lastComponent(item))) return refusal;
  const std::string target = renamedPath(item, newName);
  if (!exists(target)) return std::nullopt;
  // On a file system that ignores case, renaming "notes" to "Notes" finds the item itself at the
  // target, and that must not count as a taken name.
  if (sameItem(target)) return std::nullopt;
  const std::string parent = parentOf(item);
  return Refusal{NameTaken{newName, parent == "/" ? "/" : lastComponent(parent)}};
}

std::string FileTransfer::renamedPath(const std::string& item, const std::string& newName) {
  const std::string parent = parentOf(item);
  if (parent.empty()) return newName;
  return appending(parent, newName);
}

int FileTransfer::stemLength(const std::string& name, bool isFolder) {
  const int whole = static_cast<int>(platform::TextServices::utf16(name).size());
  if (isFolder) return whole;
  auto dot = name.rfind('.');
  // A leading dot marks a hidden name, not an extension, so ".profile" counts whole.
  // "archive.tar.gz" gives 11, the length of "archive.tar".
  if (dot == std::string::npos || dot == 0) return whole;
  return static_cast<int>(platform::TextServices::utf16(std::string_view(name).substr(0, dot)).size());
}

bool FileTransfer::existsOnDisk(const std::string& path) {
  struct stat status {};
  // The link itself is examined, not what it points to, so a dangling link still occupies its
  // name.
  return ::lstat(path.c_str(), &status) == 0;
}

std::string FileTransfer::resolvedOnDisk(const std::string& path) {
  // Resolve the longest existing prefix so that a destination below a link into the item is
  // still seen as inside it; the missing rest is kept as written.
  std::string existing = path;
  std::string rest;
  // If "/l" links to "/data" and "new" does not exist, "/l/new/x" fails twice, collects "new/x" as
  // the rest, and comes out as "/data/new/x".
  while (!existing.empty()) {
    // realpath may write up to PATH_MAX bytes into a buffer supplied by the caller.
    char buffer[PATH_MAX];
    if (::realpath(existing.c_str(), buffer) != nullptr) {
      std::string resolved = buffer;
      return rest.empty() ? resolved : appending(resolved, rest);
    }
    const std::string last = lastComponent(existing);
    rest = rest.empty() ? last : last + "/" + rest;
    const std::string parent = parentOf(existing);
    // The root is its own parent, so without this the loop would never end when even the root
    // fails to resolve.
    if (parent == existing) break;
    existing = parent;
  }
  return path;
}

bool FileTransfer::sameItemOnDisk(const std::string& item, const std::string& target) {
  struct stat a {};
  struct stat b {};
  if (::lstat(item.c_str(), &a) != 0 || ::lstat(target.c_str(), &b) != 0) return false;
  // Inode numbers are unique only within one device, so both values must agree.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool FullDiskAccess::canOpen(const std::string& path) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  ::close(descriptor);
  return true;
}

bool FullDiskAccess::isGranted() { return true; }

}  // namespace kivo
