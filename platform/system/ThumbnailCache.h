#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Languages.h"
#include "platform/graphics/Image.h"

namespace platform {

// The desktop's shared thumbnail cache (the freedesktop thumbnail managing rules): one PNG per
// file and size, named by the MD5 of the file's URI, that says in its text chunks which file it
// shows (Thumb::URI) and that file's modification time when it was made (Thumb::MTime). Every
// program of the desktop reads and fills the same folders, so a thumbnail made once serves them
// all, and one that no longer matches its file is simply made again.
class ThumbnailCache final {
 public:
  enum class Size { normal, large, xLarge, xxLarge };

  // What one thumbnail file may be: thumbnails are small, and a file past this is someone
  // else's mischief, never read.
  static constexpr std::size_t largestFile = 16 * 1024 * 1024;

  // 128, 256, 512 and 1024 pixels on the longer side; the folder names "normal", "large",
  // "x-large" and "xx-large".
  static int pixels(Size size);
  static std::string_view folderName(Size size);
  // The smallest size of at least `pixels`, else the largest.
  static Size sizeFor(int pixels);

  // $XDG_CACHE_HOME/thumbnails, else ~/.cache/thumbnails.
  static std::filesystem::path standardRoot(const Languages::Environment& environment);

  // The file's URI as the cache names it ("file://" and the escaped absolute path, as GLib
  // writes it, so that our names and the desktop's agree); none for a relative path.
  static std::optional<std::string> uriFor(const std::filesystem::path& path);
  // The MD5 of the URI in lower-case hex, with ".png".
  static std::string fileNameFor(std::string_view uri);

  explicit ThumbnailCache(std::filesystem::path root);
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path pathFor(std::string_view uri, Size size) const;
  std::filesystem::path failurePathFor(std::string_view uri) const;

  // The thumbnail of the file with this URI and modification time (whole seconds): from the
  // folder of `size`, else from a larger one. A thumbnail for another URI or another time is
  // stale and gives none, as does one that is no PNG we can read.
  std::optional<Image> lookup(std::string_view uri, std::int64_t modified, Size size) const;
  // Stores a thumbnail (already no larger than the size's pixels) for other programs too: mode
  // 0600 in folders of mode 0700, with its text chunks, written to a temporary name and renamed
  // into place so that no reader ever sees half a file.
  [[nodiscard]] bool store(std::string_view uri, std::int64_t modified, std::uint64_t fileSize, Size size,
                           const Image& thumbnail) const;

  // Whether a thumbnailer has failed on this very version of the file before (our own failure
  // folder), so that it is not run again for it; and the record that says so.
  bool hasFailed(std::string_view uri, std::int64_t modified) const;
  [[nodiscard]] bool recordFailure(std::string_view uri, std::int64_t modified) const;

  // The bytes of a PNG file for a thumbnail: a regular file (never followed through a link,
  // never waited on) of at most `largestFile` bytes that begins with the PNG signature.
  static std::optional<std::vector<std::uint8_t>> readPNG(const std::filesystem::path& path);
  // The tEXt chunks of PNG bytes by keyword (the first of a keyword wins); empty when the bytes
  // are no PNG. Every length is checked against the bytes that are there.
  static std::map<std::string, std::string> textOf(std::span<const std::uint8_t> png);
  // The PNG with tEXt chunks inserted right after its header; none when it has no header.
  static std::optional<std::vector<std::uint8_t>> withText(
      std::span<const std::uint8_t> png, const std::vector<std::pair<std::string, std::string>>& text);

 private:
  bool write(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) const;
  std::optional<std::vector<std::uint8_t>> validBytes(const std::filesystem::path& path, std::string_view uri,
                                                      std::int64_t modified) const;

  std::filesystem::path root_;
};

}  // namespace platform
