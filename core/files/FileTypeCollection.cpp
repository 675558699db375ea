/*
 * Maps each file type collection to its stored name and to the extensions it covers. Names are
 * defined once, in a switch, and the reverse lookup searches through that switch, so the two
 * directions cannot drift apart. The extension sets are shared constants handed out by reference.
 */
#include "core/files/FileTypeCollection.h"

namespace kivo::FileTypeCollections {

std::string_view rawValue(FileTypeCollection collection) {
  switch (collection) {
    case FileTypeCollection::everything: return "everything";
    case FileTypeCollection::folders: return "folders";
    case FileTypeCollection::documents: return "documents";
    case FileTypeCollection::images: return "images";
    case FileTypeCollection::movies: return "movies";
    case FileTypeCollection::audio: return "audio";
    case FileTypeCollection::code: return "code";
  }
  return "everything";
}

std::optional<FileTypeCollection> fromRawValue(std::string_view raw) {
  // The match is exact, case included: "images" is found, "Images" gives none. A new collection
  // must also be added to allCases, or its stored name will not be read back.
  for (FileTypeCollection c : allCases) {
    if (rawValue(c) == raw) return c;
  }
  return std::nullopt;
}

// The returned reference stays valid until the program ends. Lookups in the set are exact, so an
// extension must be given in lower case and without its dot.
const std::unordered_set<std::string>& extensions(FileTypeCollection collection) {
  // Function-local statics: built once, on first use, safely across threads.
  static const std::unordered_set<std::string> none;
  static const std::unordered_set<std::string> documents = {
      "pdf", "doc", "docx", "pages", "rtf", "rtfd", "txt", "md", "key", "ppt", "pptx", "numbers", "xls", "xlsx", "csv", "epub"};
  static const std::unordered_set<std::string> images = {
      "png", "jpg", "jpeg", "gif", "heic", "heif", "tiff", "tif", "webp", "svg", "bmp", "psd"};
  static const std::unordered_set<std::string> movies = {"mov", "mp4", "m4v", "avi", "mkv", "webm", "mpg", "mpeg"};
  static const std::unordered_set<std::string> audio = {"mp3", "m4a", "aac", "wav", "aiff", "flac", "ogg", "opus"};
  static const std::unordered_set<std::string> code = {
      "swift", "c", "h", "m", "mm", "cpp", "hpp", "py", "rb", "js", "ts", "tsx", "jsx",
      "go", "rs", "java", "kt", "sh", "json", "yml", "yaml", "toml", "sql", "html", "css"};
  switch (collection) {
    case FileTypeCollection::documents: return documents;
    case FileTypeCollection::images: return images;
    case FileTypeCollection::movies: return movies;
    case FileTypeCollection::audio: return audio;
    case FileTypeCollection::code: return code;
    case FileTypeCollection::everything:
    // An empty set does not mean that no file matches: matchesFiles is true for everything and
    // false for folders.
    case FileTypeCollection::folders: return none;
  }
  return none;
}

}  // namespace kivo::FileTypeCollections
