#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/clipboard/ClipKind.h"
#include "core/clipboard/ClipSource.h"

namespace kivo {

// The small part of a clip that the history lists and searches. It is stored sealed, as a
// binary property list whose keys are part of the database format.
struct ClipSummary {
  ClipKind kind = ClipKind::text;
  ClipSource source;
  std::string text;  // at most ClipboardHistory::textLimit characters when made here
  std::optional<std::string> detail;
  std::optional<std::vector<std::uint8_t>> thumbnail;

  ClipSummary() = default;
  // Keeps only the first 1024 user-perceived characters of the text.
  ClipSummary(ClipKind kind, ClipSource source, std::string_view text, std::optional<std::string> detail = {},
              std::optional<std::vector<std::uint8_t>> thumbnail = {});

  // What the history's search looks at: for an image "image", the app's name and the detail,
  // those present; for every other kind the text.
  std::string searchText() const;
  // Whether the text may have been cut: a text-like kind with 1024 characters or more.
  bool hasLongText() const;

  // The binary property list; none only when the encoder fails.
  std::optional<std::vector<std::uint8_t>> encoded() const;
  // None for anything but a dictionary of the stored form (a missing required key, a value of
  // the wrong type, an unknown kind number).
  static std::optional<ClipSummary> decode(std::span<const std::uint8_t> bytes);

  friend bool operator==(const ClipSummary&, const ClipSummary&) = default;
};

// The first `limit` user-perceived characters of a text.
std::string prefixCharacters(std::string_view text, std::size_t limit);

}  // namespace kivo
