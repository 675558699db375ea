#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// The ordered paths of one scan, kept as names under folders rather than as whole path texts: a
// folder's path is held once, however many entries lie in it, and each entry holds only its own
// name. A million paths cost about a fifth of what as many strings would, and the builder still
// reads them as whole paths, one after the other.
class ScannedPaths final {
 public:
  using Folder = std::uint32_t;

  // A folder walked from: its whole path, as the rule names it.
  Folder addRoot(std::string_view path);
  // A folder entered below another.
  Folder addFolder(Folder parent, std::string_view name);
  // One more path: the folder's path joined with the name by "/".
  void append(Folder folder, std::string_view name);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The bytes of every path together.
  std::uint64_t textSize() const { return textSize_; }

  // The paths in order; each is rebuilt into the iterator's own buffer, valid until it moves on
  // (or is copied).
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    iterator() = default;
    std::string_view operator*() const { return buffer_; }
    iterator& operator++();
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }

   private:
    friend class ScannedPaths;
    iterator(const ScannedPaths* list, std::size_t index, std::size_t nameAt);
    void load();

    const ScannedPaths* list_ = nullptr;
    std::size_t index_ = 0;
    std::size_t nameAt_ = 0;  // where the entry's name starts in the names
    Folder folder_ = noFolder;
    std::size_t prefixLength_ = 0;  // the folder's path and its "/" at the buffer's front
    std::string buffer_;
    std::vector<Folder> chain_;
  };
  iterator begin() const { return {this, 0, 0}; }
  iterator end() const { return {this, entries_.size(), names_.size()}; }

  // Where the list stands, so that a later pass can start there (one root's own paths).
  struct Mark {
    std::size_t index = 0;
    std::size_t nameAt = 0;
  };
  Mark mark() const { return {entries_.size(), names_.size()}; }
  iterator from(Mark mark) const { return {this, mark.index, mark.nameAt}; }

  std::vector<std::string> strings() const;

 private:
  static constexpr Folder noFolder = 0xFFFFFFFF;
  struct FolderNode {
    Folder parent = noFolder;  // none for a root
    std::uint32_t nameLength = 0;
    std::uint64_t nameAt = 0;  // in folderNames_
    std::uint64_t pathLength = 0;
  };
  struct Entry {
    Folder folder = 0;
    std::uint32_t nameLength = 0;  // the names follow one another in entry order
  };

  // The folder's path and the separator its entries' names follow.
  void writePrefix(Folder folder, std::string& out, std::vector<Folder>& chain) const;
  std::uint64_t prefixLength(Folder folder) const;

  std::vector<FolderNode> folders_;
  std::string folderNames_;
  std::vector<Entry> entries_;
  std::string names_;
  std::uint64_t textSize_ = 0;
};

}  // namespace kivo
