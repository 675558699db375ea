#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace kivo {

// The kinds of entries an index rule keeps; stored by raw value (the case name).
enum class FileTypeCollection { everything, folders, documents, images, movies, audio, code };

namespace FileTypeCollections {

inline constexpr std::array<FileTypeCollection, 7> allCases = {
    FileTypeCollection::everything, FileTypeCollection::folders, FileTypeCollection::documents,
    FileTypeCollection::images,     FileTypeCollection::movies,  FileTypeCollection::audio,
    FileTypeCollection::code};

std::string_view rawValue(FileTypeCollection collection);
std::optional<FileTypeCollection> fromRawValue(std::string_view raw);

// The lower-case extensions of the collection; empty for everything and folders.
const std::unordered_set<std::string>& extensions(FileTypeCollection collection);

inline bool matchesFolders(FileTypeCollection c) {
  return c == FileTypeCollection::everything || c == FileTypeCollection::folders;
}
inline bool matchesFiles(FileTypeCollection c) { return c != FileTypeCollection::folders; }

}  // namespace FileTypeCollections
}  // namespace kivo
