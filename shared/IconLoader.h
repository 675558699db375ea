#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/foundation/Dates.h"
#include "platform/graphics/Image.h"

namespace kivo {

// What the loader needs to know of an entry to pick its picture. The launcher makes one from
// an `AppEntry`: its path, its modification date, its icon type, and of its opening only what
// changes the picture (an Apple Shortcut, a bookmark's browser, an emoji's text).
struct IconSubject {
  enum class Kind { file, appleShortcut, bookmark, emoji };
  std::string path;
  Kind kind = Kind::file;
  std::string text;  // a bookmark's browser, an emoji's characters
  platform::PlistDate modified = platform::Dates::distantPast;
  std::optional<std::string> iconType;

  // The entry's own identity: path, opening and date. The icon type follows from the entry.
  friend bool operator==(const IconSubject& a, const IconSubject& b) {
    return a.path == b.path && a.kind == b.kind && a.text == b.text && a.modified == b.modified;
  }
};

struct IconRequest {
  IconSubject entry;
  double points = 0;
  friend bool operator==(const IconRequest&, const IconRequest&) = default;
};

// Ready bitmaps of entries' icons at the exact pixel size a layer needs, drawn under an
// appearance, in a cache bounded by bytes with least-recently-used eviction. Sides listed as
// single slots (the result card's) keep only their latest icon per scale, since the card shows
// one icon at a time. Main thread only.
class IconLoader final {
 public:
  struct Identity {
    std::string path;
    platform::PlistDate modified;
    friend bool operator==(const Identity&, const Identity&) = default;
  };
  struct Key {
    Identity identity;
    double points = 0;
    double scale = 0;
    std::string appearance;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  struct Slot {
    double points = 0;
    double scale = 0;
    friend bool operator==(const Slot&, const Slot&) = default;
  };
  struct SlotHash {
    std::size_t operator()(const Slot& slot) const;
  };

  // Where pictures come from: a file's icon by path, a content type's icon by type.
  struct Sources {
    std::function<std::optional<platform::Image>(const std::string& path)> lookUp;
    std::function<std::optional<platform::Image>(const std::string& type)> lookUpType;
  };

  static constexpr std::int64_t byteBound = 2'097'152;
  // Every Apple Shortcut row shows the Shortcuts app's icon.
  static constexpr std::string_view shortcutsAppPath = "/System/Applications/Shortcuts.app";
  // The result card's icon sides for its heights 99 to 179 points.
  static std::set<double> cardIconSides();

  IconLoader(std::set<double> singleSlotPoints, Sources sources);

  // The bitmap for the request, from the cache or newly drawn; none for an appearance we cannot
  // resolve, a side that rounds to no pixels, or an entry without a picture.
  std::optional<platform::Image> icon(const IconRequest& request, std::string_view appearance, double scale);
  // Draws and caches every request at every scale.
  void prepare(const std::vector<IconRequest>& requests, const std::set<double>& scales, std::string_view appearance);
  // Drops every cached bitmap that is not one of these requests at one of these scales under
  // this appearance. Draws nothing.
  void keepOnly(const std::vector<IconRequest>& requests, const std::set<double>& scales,
                std::string_view appearance);

  Key cacheKey(const IconRequest& request, double scale, std::string_view appearance) const;

  // For the launcher's diagnostics and the tests.
  std::int64_t cachedBytes() const { return cachedBytes_; }
  std::size_t cachedCount() const { return cache_.size(); }
  bool isCached(const Key& key) const { return cache_.contains(key); }
  std::vector<Key> recentlyUsed() const { return {recentlyUsed_.begin(), recentlyUsed_.end()}; }
  std::optional<Key> singleSlot(double points, double scale) const;

 private:
  // `pictureMissing` is set when the entry has no picture to draw.
  std::optional<platform::Image> render(const IconRequest& request, double scale, bool& pictureMissing);
  std::optional<platform::Image> sourceImage(const IconRequest& request);
  std::string pathFor(const IconSubject& entry) const;
  void insert(const platform::Image& bitmap, const Key& key);
  void evict(const Key& key);

  std::set<double> singleSlotPoints_;
  std::unordered_map<Slot, Key, SlotHash> singleSlots_;
  Sources sources_;
  std::optional<platform::Image> ownImage_;
  // Each bitmap knows its place in the recently-used list, so a hit moves it in constant time.
  struct Cached {
    platform::Image bitmap;
    std::list<Key>::iterator place;
  };
  std::unordered_map<Key, Cached, KeyHash> cache_;
  // Keys whose entry had no picture to look up: a row without an icon is asked for on every
  // frame that draws it, and the look-up (reading its desktop entry, searching the theme) is
  // not repeated for it. Pruned with the cache.
  std::unordered_set<Key, KeyHash> withoutPicture_;
  std::int64_t cachedBytes_ = 0;
  std::list<Key> recentlyUsed_;
};

}  // namespace kivo
