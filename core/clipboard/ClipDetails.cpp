/*
 * Works out the lines shown for a clip. The constructor chooses the type and size lines by the
 * clip's kind and calls the static formatters for dates, hosts, byte sizes and counts; those rest
 * on stateless helpers local to this source. The content matters only for images and the full text
 * only for text, URL and colour clips. When they are not given, the lines come from the summary
 * alone, or the size stays empty where the summary would give a wrong count.
 */
#include "core/clipboard/ClipDetails.h"

#include <cmath>
#include <fmt/format.h>

#include "core/clipboard/ClipboardHistory.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

namespace Text = platform::TextServices;

std::string grouped(std::size_t count) {
  std::string digits = std::to_string(count);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // 1234567 gets one with six left and one with three left, giving 1,234,567. The check on i
    // keeps 123 from starting with a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      out.push_back(',');
    }
    out.push_back(digits[i]);
  }
  return out;
}

bool isLineBreak(char32_t c) {
  return c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

// Characters are grapheme clusters, and a word is a run of clusters whose first scalar is not
// white space, so "a - b" has three words. The result is always in the order characters, words,
// lines.
std::vector<std::string> textCounts(const std::string& text) {
  auto characters = Text::graphemeClusters(text);
  std::size_t words = 0;
  bool inWord = false;
  for (const auto& character : characters) {
    bool space = Text::isWhiteSpace(Text::firstScalar(character));
    if (!space && !inWord) {
      ++words;
    }
    inWord = !space;
  }
  std::size_t lines = 0;
  if (!text.empty()) {
    // Pieces between line breaks (CR LF is one break), not counting an empty last piece.
    auto scalars = Text::scalars(text);
    // A text starts as one piece and each break adds another. "a\nb\n" makes three pieces with the
    // last one empty, so two lines; "a\nb" makes two pieces and also two lines.
    std::size_t pieces = 1;
    bool lastPieceEmpty = true;
    for (std::size_t i = 0; i < scalars.size(); ++i) {
      if (isLineBreak(scalars[i])) {
        if (scalars[i] == U'\r' && i + 1 < scalars.size() && scalars[i + 1] == U'\n') {
          ++i;
        }
        ++pieces;
        lastPieceEmpty = true;
      } else {
        lastPieceEmpty = false;
      }
    }
    lines = lastPieceEmpty ? pieces - 1 : pieces;
  }
  return {ClipDetails::countLine(characters.size(), "character"), ClipDetails::countLine(words, "word"),
          ClipDetails::countLine(lines, "line")};
}

std::string imageType(const std::optional<ClipContent>& content) {
  if (content) {
    const std::pair<const char*, const char*> formats[] = {
        {"public.png", "PNG"}, {"public.jpeg", "JPEG"}, {"public.heic", "HEIC"}, {"public.tiff", "TIFF"}};
    // Formats are the outer loop, so their order outranks the order of the items: a PNG in the
    // second item wins over a JPEG in the first.
    for (const auto& [type, name] : formats) {
      for (const auto& item : content->items) {
        if (item.contains(std::string_view(type))) {
          return std::string(name) + " image";
        }
      }
    }
  }
  return "Image";
}

bool isSchemeCharacter(char c, bool first) {
  bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return first ? alpha : alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The host of an absolute URL with an authority, or none when the text is no such URL. Text
// with characters a URL may not hold (spaces, controls, non-ASCII) is no URL at all.
std::optional<std::string> urlHost(const std::string& text) {
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' ||
        c == '{' || c == '|' || c == '}') {
      return std::nullopt;
    }
  }
  std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < colon; ++i) {
    if (!isSchemeCharacter(text[i], i == 0)) {
      return std::nullopt;
    }
  }
  // The colon was found, so colon + 1 is at most the text's length and compare cannot throw;
  // "mailto:x" leaves here for want of an authority.
  if (text.compare(colon + 1, 2, "//") != 0) {
    return std::nullopt;
  }
  std::size_t start = colon + 3;
  std::size_t end = text.find_first_of("/?#", start);
  std::string authority = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  // User information goes before the port is looked for, since it may hold a colon of its own:
  // "user:word@host" becomes "host".
  if (auto at = authority.rfind('@'); at != std::string::npos) {
    authority.erase(0, at + 1);
  }
  std::string host;
  if (!authority.empty() && authority.front() == '[') {
    auto close = authority.find(']');
    if (close == std::string::npos) {
      return std::nullopt;
    }
    // Colons inside brackets belong to the address, so no port is searched for here: "[::1]:8080"
    // gives "::1".
    host = authority.substr(1, close - 1);
  } else {
    auto port = authority.rfind(':');
    // Without a colon, port is npos and substr takes the whole authority. "example.com:8080" is
    // cut at 11, and what follows the colon must be digits or nothing.
    host = authority.substr(0, port);
    if (port != std::string::npos) {
      for (char c : authority.substr(port + 1)) {
        if (c < '0' || c > '9') {
          return std::nullopt;
        }
      }
    }
  }
  if (host.empty()) {
    return std::nullopt;
  }
  return host;
}

}  // namespace

std::string ClipDetails::countLine(std::size_t count, const std::string& unit) {
  return grouped(count) + " " + unit + (count == 1 ? "" : "s");
}

std::string ClipDetails::copiedText(platform::PlistDate date, const std::string& timeZone) {
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  platform::Calendar calendar = timeZone.empty() ? platform::Calendar() : platform::Calendar(timeZone);
  auto parts = calendar.components(date);
  // A month outside 1 to 12 leaves the name blank instead of indexing past the table.
  const char* month = (parts.month >= 1 && parts.month <= 12) ? months[parts.month - 1] : "";
  return fmt::format("{} {} {} at {:02}:{:02}", parts.day, month, parts.year, parts.hour, parts.minute);
}

std::string ClipDetails::urlType(const std::string& text) {
  // urlHost rejects any space or control character, so a stray newline at the end is trimmed
  // first.
  auto host = urlHost(Text::trimmingWhitespaceAndNewlines(text));
  if (!host) {
    return "URL";
  }
  if (host->starts_with("www.")) {
    host->erase(0, 4);
  }
  return "URL · " + *host;
}

std::string ClipDetails::byteCountText(std::size_t bytes) {
  if (bytes == 0) {
    return "Zero KB";
  }
  if (bytes < 1000) {
    return grouped(bytes) + (bytes == 1 ? " byte" : " bytes");
  }
  static constexpr const char* units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  // Kilobytes are whole; megabytes carry one decimal, larger units two, without trailing zeros.
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  // The unit is chosen after rounding, so "1000 KB" is not written: 999600 bytes are 999.6 KB,
  // which rounds to 1000, so the unrounded value moves on to 0.9996 MB and comes out as "1 MB".
  while (true) {
    int decimals = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    if (rounded >= 1000.0 && unit + 1 < std::size(units)) {
      value /= 1000.0;
      ++unit;
      continue;
    }
    std::string number = fmt::format("{:.{}f}", rounded, decimals);
    // Zeros are dropped only after a decimal point, so 100 keeps its own, while "2.50" becomes
    // "2.5" and "3.0" becomes "3".
    if (number.find('.') != std::string::npos) {
      while (number.back() == '0') number.pop_back();
      if (number.back() == '.') number.pop_back();
    }
    std::string whole = number.substr(0, number.find('.'));
    std::string fraction = number.size() > whole.size() ? number.substr(whole.size()) : "";
    return grouped(static_cast<std::size_t>(std::stoull(whole))) + fraction + " " + units[unit];
  }
}

ClipDetails::ClipDetails(const ClipPreview& preview, const std::optional<ClipContent>& content,
                         const std::optional<std::string>& fullText, const std::string& timeZone)
    : sourceName(preview.summary.source.displayName()),
      sourcePath(preview.summary.source.path),
      copied(copiedText(preview.capturedAt, timeZone)) {
  const ClipSummary& summary = preview.summary;
  switch (summary.kind) {
    case ClipKind::text: type = "Text"; break;
    case ClipKind::url: type = urlType(summary.text); break;
    case ClipKind::color: type = "Color"; break;
    case ClipKind::image: type = imageType(content); break;
    case ClipKind::files: type = "Files"; break;
  }
  switch (summary.kind) {
    case ClipKind::text:
    case ClipKind::url:
    case ClipKind::color:
      // The full text wins when given. A summary that reaches the text limit may have been cut, so
      // without the full text the size is left empty rather than counting only the part kept.
      if (fullText) {
        size = textCounts(*fullText);
      } else if (!summary.hasLongText()) {
        size = textCounts(summary.text);
      }
      break;
    case ClipKind::image: {
      std::string line = summary.detail.value_or("");
      if (content) {
        line += (line.empty() ? "" : " · ") + byteCountText(content->byteCount());
      }
      size = {line};
      break;
    }
    case ClipKind::files: {
      std::size_t items = 0;
      std::size_t start = 0;
      const std::string& text = summary.text;
      // The last piece sets end to the text's length and start one past it, which ends the loop.
      // Empty pieces are not counted, so "a\n\nb\n" is two items.
      while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) ++items;
        start = end + 1;
      }
      size = {countLine(items, "item")};
      break;
    }
  }
}

}  // namespace kivo
