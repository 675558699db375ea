#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/foundation/Languages.h"
#include "platform/graphics/Image.h"

namespace platform {

// Icons by name from the desktop's icon theme, as the icon theme rules find them: the theme's
// index.theme lists its folders with their sizes, a theme inherits others, "hicolor" is the last
// resort, and the pixmaps folders come after every theme. PNG and SVG icons are read.
class IconTheme final {
 public:
  using Environment = Languages::Environment;

  IconTheme(std::string themeName, Environment environment);

  // The theme the desktop asks for (its interface settings, where they exist), else "hicolor".
  static std::string currentThemeName();

  // The best file for an icon name at a size in pixels; an absolute path is taken as it is.
  std::optional<std::filesystem::path> lookup(std::string_view name, int size, int scale = 1) const;
  // The icon drawn at that size. A file that does not decode is logged and gives none.
  std::optional<Image> load(std::string_view name, int size, int scale = 1) const;
  static std::optional<Image> loadFile(const std::filesystem::path& file, int size);

  const std::vector<std::filesystem::path>& baseFolders() const { return bases_; }

 private:
  struct Directory {
    std::string path;
    int size = 0, scale = 1, minSize = 0, maxSize = 0, threshold = 2;
    enum class Type { fixed, scalable, threshold } type = Type::threshold;
  };
  struct Theme {
    std::vector<Directory> directories;
    std::vector<std::string> inherits;
  };
  const Theme* theme(const std::string& name) const;
  std::optional<std::filesystem::path> search(std::string_view name, int size, int scale) const;
  std::optional<std::filesystem::path> lookupIn(const std::string& theme, std::string_view name, int size, int scale) const;
  static bool matches(const Directory& d, int size, int scale);
  static int distance(const Directory& d, int size, int scale);

  std::string themeName_;
  std::vector<std::filesystem::path> bases_;
  std::vector<std::filesystem::path> pixmaps_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::optional<Theme>> themes_;
  // Found files by name and size: a lookup stats a file in every folder of every theme, and the
  // catalog asks for hundreds at once. Forgotten now and then, so new icons are found.
  mutable std::map<std::tuple<std::string, int, int>, std::optional<std::filesystem::path>> found_;
  mutable std::chrono::steady_clock::time_point foundSince_{};
};

}  // namespace platform
