#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URL.h"

namespace kivo {
namespace Bookmarks {

// One web bookmark: a title (trimmed, possibly empty) and an http or https address with a host.
struct Bookmark {
  std::string title;
  platform::URL url;

  friend bool operator==(const Bookmark&, const Bookmark&) = default;
  std::size_t hash() const;
};

// None without an address text or when it is no web address.
std::optional<Bookmark> makeBookmark(const std::optional<std::string>& title, const std::optional<std::string>& urlText);

// The readers keep the browser's order and answer an empty list for a store they cannot parse;
// no partial result of a failed parse is used.
std::vector<Bookmark> readSafari(std::span<const std::uint8_t> data);
void walkSafari(const platform::PlistDictionary& node, std::vector<Bookmark>& into);

std::vector<Bookmark> readChromium(std::span<const std::uint8_t> data);

// What a reading of a store keeps and how far it reads: the bookmarks of at most `limit`
// distinct addresses of each root (0: all), in the browser's order, and no more than `bytes` of
// the file (0: all). `seen` counts every bookmark read, kept or not; `cutShort` says that the
// file was longer than `bytes`.
struct ReadLimit {
  std::size_t limit = 0;
  std::uint64_t bytes = 0;
  std::size_t seen = 0;
  bool cutShort = false;
};
// The Chromium store read from a file as it streams in: memory in proportion to what is kept,
// never to the file. The failure when the file does not open; empty when it does not parse.
[[nodiscard]] platform::FileResult<std::vector<Bookmark>> readChromiumFile(platform::FileManager& files, const std::string& path,
                                                             ReadLimit& limit);

std::vector<Bookmark> readArc(std::span<const std::uint8_t> data);
using ArcItems = std::map<std::string, const nlohmann::json*>;
void walkArcItem(const std::string& id, const ArcItems& items, std::set<std::string>& visited,
                 std::vector<Bookmark>& into);
// The elements of the array under `key`, two by two; an odd last one is dropped.
std::vector<std::pair<const nlohmann::json*, const nlohmann::json*>> pairs(std::string_view key,
                                                                        const nlohmann::json& dictionary);

// Opens the places database read-only and immutable, so a running browser's locks neither stop
// nor notice us.
std::vector<Bookmark> readFirefox(const std::string& path);
// The same, keeping the first `limit` distinct addresses and counting every bookmark.
std::vector<Bookmark> readFirefox(const std::string& path, ReadLimit& limit);

}  // namespace Bookmarks
}  // namespace kivo
