/*
 * Finds a cursor by name in the user's icon themes and turns its X cursor file into a picture.
 * load walks the themes and folders and passes the bytes of each matching file to decode; the
 * first picture that decodes ends the search, and a file that does not is passed over. No state is
 * kept between calls. decode checks the lengths and positions a file gives against its size, since
 * read32 checks nothing itself.
 */
#include "platform/system/CursorTheme.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace platform::CursorTheme {
namespace {

constexpr std::uint32_t imageChunk = 0xfffd0002;
// Pictures are small; a file or picture past these is no cursor worth reading.
constexpr std::uintmax_t largestFile = 16u << 20;
// Also keeps the arithmetic small: at most 1024 × 1024 × 4 bytes (4 MiB) of pixels, and rows of at
// most 4096 bytes.
constexpr std::uint32_t largestSide = 1024;

// The caller must have made sure that four bytes from `at` lie in the span. Built byte by byte, so
// neither alignment nor the machine's byte order matters: 58 63 75 72 gives 0x72756358.
std::uint32_t read32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
         std::uint32_t{bytes[at + 3]} << 24;
}

std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  if (error || size > largestFile) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The themes an index.theme names under Inherits, comma or semicolon separated.
std::vector<std::string> inherited(const std::filesystem::path& index) {
  std::ifstream in(index);
  std::vector<std::string> themes;
  bool inTheme = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with('[')) {
      inTheme = line == "[Icon Theme]";
      continue;
    }
    if (!inTheme || !line.starts_with("Inherits")) continue;
    auto equals = line.find('=');
    // Only spaces may stand between the key's 8 characters and the equals sign: "Inherits =
    // Adwaita" passes, "InheritsFrom=x" does not.
    if (equals == std::string::npos || line.find_first_not_of(' ', 8) != equals) continue;
    std::string value = line.substr(equals + 1);
    for (char& c : value) {
      if (c == ';') c = ',';
    }
    std::stringstream list(value);
    for (std::string theme; std::getline(list, theme, ',');) {
      auto first = theme.find_first_not_of(' '), last = theme.find_last_not_of(' ');
      if (first != std::string::npos) themes.push_back(theme.substr(first, last - first + 1));
    }
  }
  return themes;
}

}  // namespace

std::vector<std::filesystem::path> searchPath() {
  std::vector<std::filesystem::path> folders;
  const char* home = std::getenv("HOME");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // Relative paths in these variables are ignored, so the folders do not depend on the working
  // directory.
  if (dataHome != nullptr && *dataHome == '/') {
    folders.emplace_back(std::filesystem::path(dataHome) / "icons");
  } else if (home != nullptr && *home == '/') {
    folders.emplace_back(std::filesystem::path(home) / ".local/share/icons");
  }
  if (home != nullptr && *home == '/') folders.emplace_back(std::filesystem::path(home) / ".icons");
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::stringstream dirs(dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && dir.front() == '/') folders.emplace_back(std::filesystem::path(dir) / "icons");
  }
  folders.emplace_back("/usr/share/pixmaps");
  return folders;
}

std::optional<CursorPicture> decode(std::span<const std::uint8_t> file, int size) {
  // "Xcur", header length, version, table length; the table's entries: type, subtype (the
  // nominal size of a picture), position.
  if (file.size() < 16 || read32(file, 0) != 0x72756358) return std::nullopt;
  std::uint32_t headerLength = read32(file, 4);
  std::uint32_t entries = read32(file, 12);
  // The order counts: the subtraction would wrap if the header were longer than the file. Dividing
  // avoids an overflowing product; 100 bytes with a 16-byte header leave room for (100 − 16) / 12
  // = 7 entries.
  if (headerLength < 16 || headerLength > file.size() || entries > (file.size() - headerLength) / 12) return std::nullopt;
  std::optional<std::uint32_t> bestPosition;
  std::uint32_t bestSize = 0;
  for (std::uint32_t i = 0; i < entries; ++i) {
    std::size_t at = headerLength + std::size_t{i} * 12;
    if (read32(file, at) != imageChunk) continue;
    std::uint32_t nominal = read32(file, at + 4);
    // Takes the smaller from the larger, as an unsigned difference would wrap. With 24, 32 and 48
    // in the file and 40 wanted, the distances are 16, 8 and 8, and 32 wins by coming first.
    auto distance = [&](std::uint32_t n) { return n > std::uint32_t(size) ? n - std::uint32_t(size) : std::uint32_t(size) - n; };
    // The first picture of the nearest size: an animation's first frame.
    if (!bestPosition || distance(nominal) < distance(bestSize)) {
      bestPosition = read32(file, at + 8);
      bestSize = nominal;
    }
  }
  if (!bestPosition) return std::nullopt;
  // The chunk: header length, type, subtype, version, width, height, hot spot x and y, delay,
  // then premultiplied ARGB pixels, least significant byte first.
  std::size_t at = *bestPosition;
  // The position is the file's own claim, so there must be room for the nine 32-bit fields (36
  // bytes) and the chunk must repeat the type its table entry gave.
  if (at > file.size() || file.size() - at < 36 || read32(file, at + 4) != imageChunk) return std::nullopt;
  std::uint32_t width = read32(file, at + 16), height = read32(file, at + 20);
  std::uint32_t hotX = read32(file, at + 24), hotY = read32(file, at + 28);
  if (width == 0 || height == 0 || width > largestSide || height > largestSide || hotX > width || hotY > height) {
    return std::nullopt;
  }
  // The chunk's stated header length decides where the pixels start, which may lie past byte 36. A
  // 32 × 32 picture needs 4096 bytes from there.
  std::size_t pixels = at + read32(file, at);
  std::size_t bytes = std::size_t{width} * height * 4;
  if (read32(file, at) < 36 || pixels > file.size() || file.size() - pixels < bytes) return std::nullopt;
  auto image = Image::fromPixels(int(width), int(height), file.subspan(pixels, bytes), int(width) * 4);
  if (!image) return std::nullopt;
  return CursorPicture{std::move(*image), {double(hotX), double(hotY)}};
}

std::optional<CursorPicture> load(std::span<const std::string> names, const std::string& theme, int size,
                                  const std::vector<std::filesystem::path>& folders) {
  // Themes in the order they are to be tried: the theme, then what it inherits, breadth first,
  // each once (a theme may be split over several folders, and inherit in a circle).
  std::vector<std::string> themes{theme};
  std::set<std::string> seen{theme};
  for (std::size_t next = 0; next < themes.size() && next < 32; ++next) {
    // A copy, since push_back below may move the vector's strings.
    const std::string current = themes[next];
    if (current.empty() || current.find('/') != std::string::npos || current == "." || current == "..") continue;
    // Names go before folders: a newer name in the last folder wins over an older one in the
    // first.
    for (const auto& name : names) {
      for (const auto& folder : folders) {
        std::error_code error;
        auto path = folder / current / "cursors" / name;
        if (!std::filesystem::is_regular_file(path, error)) continue;
        if (auto file = readFile(path)) {
          if (auto picture = decode(*file, size)) return picture;
        }
      }
    }
    // Parents join the end of the list: when A inherits B and C, and B inherits D, the order is A,
    // B, C, D.
    for (const auto& folder : folders) {
      for (auto& parent : inherited(folder / current / "index.theme")) {
        if (seen.insert(parent).second) themes.push_back(parent);
      }
    }
  }
  return std::nullopt;
}

}  // namespace platform::CursorTheme
