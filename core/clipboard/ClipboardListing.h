#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/clipboard/ClipPreview.h"
#include "core/clipboard/ClipboardSearch.h"

namespace kivo {

// The clipboard mode's model: the listed clips by id, each clip's search text folded once, the
// moment the listing was made, and the clips deleted while the panel is open.
struct ClipboardListing {
  platform::PlistDate now;
  std::map<std::int64_t, ClipPreview> previews;
  std::vector<ClipboardSearch::Item> items;  // in listing order, newest first
  std::set<std::int64_t> removed;

  // The previews in listing order; the first preview of an id wins, for showing and searching.
  ClipboardListing(std::span<const ClipPreview> listed, platform::PlistDate now);
  // No clips, dated the distant past.
  static ClipboardListing empty();

  const ClipPreview* preview(std::int64_t id) const;
  // At most 50 matching ids, in listing order.
  std::vector<std::int64_t> search(std::string_view query) const;
  std::vector<SearchResult> rows(std::span<const std::int64_t> ids, const std::string& fallbackPath) const;
  // Hides a clip, also from every listing adopted later.
  void remove(std::int64_t id);
  // Takes the newer listing's clips, keeping the removed ones hidden; `now` stays.
  void adopt(const ClipboardListing& newer);
};

}  // namespace kivo
