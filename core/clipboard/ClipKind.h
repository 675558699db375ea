#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// What a clip holds. The numbers are stored in the clip database and in the sealed summaries,
// so they never change.
enum class ClipKind : std::int64_t { text = 0, url = 1, color = 2, image = 3, files = 4 };

// How long and how much of a clip is kept is decided per group.
enum class ClipGroup : std::int64_t { text = 0, images = 1, files = 2 };

// Every group, in the order lists of groups are shown and read.
inline constexpr std::array<ClipGroup, 3> allClipGroups = {ClipGroup::text, ClipGroup::images, ClipGroup::files};

constexpr std::int64_t rawValue(ClipKind kind) { return static_cast<std::int64_t>(kind); }
constexpr std::int64_t rawValue(ClipGroup group) { return static_cast<std::int64_t>(group); }
std::optional<ClipKind> clipKindFromRawValue(std::int64_t value);
std::optional<ClipGroup> clipGroupFromRawValue(std::int64_t value);

ClipGroup group(ClipKind kind);
// "Text", "Images", "Files".
std::string_view title(ClipGroup group);

// Which of the types the first pasteboard item offers are kept for a clip of this kind, in
// the kind's order of preference.
std::vector<std::string> storedTypes(ClipKind kind, std::span<const std::string> offered);

// Whether a clip of this kind can keep plain text at all, and so may offer pasting as plain text.
bool hasPlainText(ClipKind kind);

}  // namespace kivo
