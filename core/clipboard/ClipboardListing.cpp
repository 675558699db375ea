#include "core/clipboard/ClipboardListing.h"

#include <algorithm>

#include "platform/foundation/Dates.h"

namespace kivo {

ClipboardListing::ClipboardListing(std::span<const ClipPreview> listed, platform::PlistDate now) : now(now) {
  items.reserve(listed.size());
  for (const auto& clip : listed) {
    // A later preview of the same id is neither shown nor searched: its text would find a
    // row that shows another.
    if (previews.try_emplace(clip.id, clip).second) {
      items.push_back(ClipboardSearch::item(clip.id, clip.summary.searchText()));
    }
  }
}

ClipboardListing ClipboardListing::empty() { return ClipboardListing({}, platform::Dates::distantPast); }

const ClipPreview* ClipboardListing::preview(std::int64_t id) const {
  auto found = previews.find(id);
  return found == previews.end() ? nullptr : &found->second;
}

std::vector<std::int64_t> ClipboardListing::search(std::string_view query) const {
  return ClipboardSearch::matches(query, items, 50);
}

std::vector<SearchResult> ClipboardListing::rows(std::span<const std::int64_t> ids,
                                                 const std::string& fallbackPath) const {
  return ClipboardSearch::rows(ids, previews, now, fallbackPath);
}

void ClipboardListing::remove(std::int64_t id) {
  removed.insert(id);
  previews.erase(id);
  std::erase_if(items, [id](const ClipboardSearch::Item& item) { return item.id == id; });
}

void ClipboardListing::adopt(const ClipboardListing& newer) {
  previews = newer.previews;
  items = newer.items;
  if (!removed.empty()) {
    std::erase_if(items, [this](const ClipboardSearch::Item& item) { return removed.contains(item.id); });
    for (std::int64_t id : removed) {
      previews.erase(id);
    }
  }
}

}  // namespace kivo
