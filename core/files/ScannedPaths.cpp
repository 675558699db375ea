/*
 * Stores scanned paths as a tree of folder names plus a flat run of entry names, and rebuilds
 * whole paths on iteration. Folders must be added before the entries or subfolders that refer to
 * them, because their numbers index folders_ unchecked. The iterator keeps the current folder's
 * prefix in its buffer and replaces only the name while the folder stays the same.
 */
#include "core/files/ScannedPaths.h"

namespace kivo {

ScannedPaths::Folder ScannedPaths::addRoot(std::string_view path) {
  // The start offset is read from folderNames_ before the append; the other way round it would
  // point past the name.
  folders_.push_back({noFolder, static_cast<std::uint32_t>(path.size()), folderNames_.size(), path.size()});
  folderNames_.append(path);
  return static_cast<Folder>(folders_.size() - 1);
}

ScannedPaths::Folder ScannedPaths::addFolder(Folder parent, std::string_view name) {
  folders_.push_back(
      {parent, static_cast<std::uint32_t>(name.size()), folderNames_.size(), prefixLength(parent) + name.size()});
  folderNames_.append(name);
  return static_cast<Folder>(folders_.size() - 1);
}

void ScannedPaths::append(Folder folder, std::string_view name) {
  entries_.push_back({folder, static_cast<std::uint32_t>(name.size())});
  names_.append(name);
  // Counts the separator too: "a" under "/x" adds 2 + 1 + 1 = 4 bytes, while "a" under "/" adds 2.
  textSize_ += prefixLength(folder) + name.size();
}

// A path is its folder's path, "/" and the name; only the root "/" itself takes no second "/".
std::uint64_t ScannedPaths::prefixLength(Folder folder) const {
  const FolderNode& node = folders_[folder];
  const bool isSlash = node.pathLength == 1 && folderNames_[node.nameAt] == '/';
  return node.pathLength + (isSlash ? 0 : 1);
}

void ScannedPaths::writePrefix(Folder folder, std::string& out, std::vector<Folder>& chain) const {
  chain.clear();
  // Parents are reachable only upwards, so the chain is collected leaf first and read in reverse:
  // "/", "usr", "bin" become "/usr/bin/".
  for (Folder f = folder; f != noFolder; f = folders_[f].parent) chain.push_back(f);
  out.clear();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const FolderNode& node = folders_[*it];
    if (it != chain.rbegin() && out != "/") out.push_back('/');
    out.append(folderNames_, node.nameAt, node.nameLength);
  }
  if (out != "/") out.push_back('/');
}

ScannedPaths::iterator::iterator(const ScannedPaths* list, std::size_t index, std::size_t nameAt)
    : list_(list), index_(index), nameAt_(nameAt) {
  load();
}

ScannedPaths::iterator& ScannedPaths::iterator::operator++() {
  // Entries store only a length, so the offset must advance by the current entry's length before
  // the index moves on.
  nameAt_ += list_->entries_[index_].nameLength;
  ++index_;
  load();
  return *this;
}

void ScannedPaths::iterator::load() {
  // At the end the buffer is left untouched, so an end iterator must not be dereferenced.
  if (index_ >= list_->entries_.size()) return;
  const Entry& entry = list_->entries_[index_];
  if (entry.folder != folder_) {
    const FolderNode& node = list_->folders_[entry.folder];
    // A walk goes down one folder at a time: the new folder's prefix is then the old one's plus
    // its name. Going back up (or to another root) builds it afresh.
    if (folder_ != noFolder && node.parent == folder_) {
      // Cuts off the previous entry's name first: "/x/file" shrinks to "/x/" and then grows to
      // "/x/sub/".
      buffer_.resize(prefixLength_);
      buffer_.append(list_->folderNames_, node.nameAt, node.nameLength);
      buffer_.push_back('/');
    } else {
      list_->writePrefix(entry.folder, buffer_, chain_);
    }
    folder_ = entry.folder;
    prefixLength_ = buffer_.size();
  }
  buffer_.resize(prefixLength_);
  buffer_.append(list_->names_, nameAt_, entry.nameLength);
}

std::vector<std::string> ScannedPaths::strings() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::string_view path : *this) out.emplace_back(path);
  return out;
}

}  // namespace kivo
