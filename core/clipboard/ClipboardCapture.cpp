#include "core/clipboard/ClipboardCapture.h"

#include <algorithm>
#include <unordered_set>

namespace kivo::ClipboardCapture {

bool UTI::isMarker(std::string_view type) {
  // Built once; a function-local static is initialised safely against concurrent first calls.
  static const std::unordered_set<std::string_view> set(std::begin(markers), std::end(markers));
  return set.contains(type);
}

std::optional<ClipKind> Decision::kept() const {
  if (const auto* kind = std::get_if<ClipKind>(&value)) {
    return *kind;
  }
  return std::nullopt;
}

std::optional<ClipKind> kind(std::span<const std::string> types) {
  auto among = [](std::string_view type, std::span<const std::string_view> list) {
    return std::ranges::find(list, type) != list.end();
  };
  for (const auto& type : types) {
    if (type == UTI::fileURL) return ClipKind::files;
    if (among(type, UTI::images)) return ClipKind::image;
    if (type == UTI::color) return ClipKind::color;
    if (type == UTI::url) return ClipKind::url;
    if (among(type, UTI::texts)) return ClipKind::text;
  }
  return std::nullopt;
}

Decision decide(std::span<const Item> items, const std::optional<std::string>& source,
                std::span<const std::string> ignoredApps) {
  if (items.empty() || items.front().empty()) {
    return Decision::skip(Skip::empty);
  }
  auto anyType = [&](auto&& test) {
    return std::ranges::any_of(items, [&](const Item& item) { return std::ranges::any_of(item, test); });
  };
  if (anyType([](const std::string& type) { return UTI::isMarker(type); })) {
    return Decision::skip(Skip::marked);
  }
  if (source && std::ranges::find(ignoredApps, *source) != ignoredApps.end()) {
    return Decision::skip(Skip::ignoredSource);
  }
  auto found = kind(items.front());
  if (!found) {
    return Decision::skip(Skip::unknown);
  }
  if (*found == ClipKind::files && anyType([](const std::string& type) { return type == UTI::remoteClipboard; })) {
    return Decision::skip(Skip::remoteFiles);
  }
  return Decision::keep(*found);
}

}  // namespace kivo::ClipboardCapture
