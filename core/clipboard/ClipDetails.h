#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/clipboard/ClipContent.h"
#include "core/clipboard/ClipPreview.h"

namespace kivo {

// The details shown under a selected clip: where it came from, when it was copied, what it
// is, and how big.
struct ClipDetails {
  std::string sourceName;
  std::optional<std::string> sourcePath;
  std::string copied;
  std::string type;
  std::vector<std::string> size;

  // From the preview alone, or with the clip's content (an image's format and byte size) or
  // its full text (the counts of a text that the summary cut). The capture time is written in
  // the given time zone (an Olson identifier), the current one when empty.
  ClipDetails(const ClipPreview& preview, const std::optional<ClipContent>& content = std::nullopt,
              const std::optional<std::string>& fullText = std::nullopt, const std::string& timeZone = {});

  friend bool operator==(const ClipDetails&, const ClipDetails&) = default;

  // "5 Mar 2026 at 09:07".
  static std::string copiedText(platform::PlistDate date, const std::string& timeZone = {});
  // "URL" alone, or "URL · host" when the text is a URL with a host ("www." dropped).
  static std::string urlType(const std::string& text);
  // A file-size byte count in decimal units, as en_US writes it: "Zero KB", "1 byte", "12 KB", "1.5 MB".
  static std::string byteCountText(std::size_t bytes);
  // The count with en_US digit grouping and the unit, with "s" unless the count is 1.
  static std::string countLine(std::size_t count, const std::string& unit);
};

}  // namespace kivo
