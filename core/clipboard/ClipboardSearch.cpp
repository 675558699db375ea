/*
 * Folds clip text into bytes that a query can be matched against, and turns matching clips into
 * result rows. Query and clip go through the same fold, so matching is a plain byte comparison:
 * the query is cut into terms, which are then looked for one behind the other in each item. For
 * showing, each id is looked up among the previews and gets a one-line title and a subtitle with
 * the clip's age. No state is kept between calls.
 */
#include "core/clipboard/ClipboardSearch.h"

#include <cmath>
#include <cstring>

#include "platform/foundation/TextServices.h"

namespace kivo::ClipboardSearch {
namespace {

namespace Text = platform::TextServices;

// The first occurrence of `term` in `haystack` at or after `from`: the term's first byte is
// looked for, its last byte compared next, and only then the rest.
std::size_t findTerm(std::span<const std::uint8_t> haystack, std::span<const std::uint8_t> term, std::size_t from) {
  const std::size_t n = term.size();
  if (n == 0 || haystack.size() < n) {
    return n == 0 ? from : std::string::npos;
  }
  const std::uint8_t first = term.front();
  const std::uint8_t last = term.back();
  // The size check above keeps this unsigned subtraction from wrapping. When an earlier term ended
  // so late that `from` lies past this point, the loop is skipped and nothing is found.
  const std::size_t end = haystack.size() - n;  // last start that fits
  std::size_t at = from;
  while (at <= end) {
    const void* hit = std::memchr(haystack.data() + at, first, end - at + 1);
    if (hit == nullptr) {
      return std::string::npos;
    }
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - haystack.data());
    // For one or two bytes, first and last are the whole term. The test on n also keeps n - 2 from
    // wrapping when n is 1.
    if (haystack[at + n - 1] == last && (n <= 2 || std::memcmp(haystack.data() + at + 1, term.data() + 1, n - 2) == 0)) {
      return at;
    }
    ++at;
  }
  return std::string::npos;
}

bool isWhiteSpaceCharacter(const std::string& character) { return Text::isWhiteSpace(Text::firstScalar(character)); }

}  // namespace

std::vector<std::uint8_t> fold(std::string_view text) {
  std::string folded = Text::foldCaseAndDiacritics(text);
  return std::vector<std::uint8_t>(folded.begin(), folded.end());
}

Item item(std::int64_t id, std::string_view text) { return Item{id, fold(text)}; }

std::vector<std::vector<std::uint8_t>> terms(std::string_view query) {
  std::vector<std::vector<std::uint8_t>> result;
  std::string piece;
  auto flush = [&] {
    if (!piece.empty()) {
      result.push_back(fold(piece));
      piece.clear();
    }
  };
  for (char32_t scalar : Text::scalars(query)) {
    if (Text::isWhiteSpace(scalar)) {
      flush();
    } else {
      piece += Text::utf8(scalar);
    }
  }
  // The last term has no white space behind it to flush it.
  flush();
  return result;
}

std::vector<std::int64_t> matches(std::string_view query, std::span<const Item> items, std::int64_t limit) {
  std::vector<std::int64_t> ids;
  // The loop tests the limit only after adding an id, so a limit of zero would otherwise yield
  // one.
  if (limit <= 0) {
    return ids;
  }
  const auto wanted = terms(query);
  for (const auto& candidate : items) {
    std::size_t from = 0;
    bool found = true;
    for (const auto& term : wanted) {
      std::size_t at = findTerm(candidate.folded, term, from);
      if (at == std::string::npos) {
        found = false;
        break;
      }
      // The next term starts behind this hit: the query "ab ab" matches "abab", with hits at 0 and
      // 2, but not "ab".
      from = at + term.size();
    }
    if (found) {
      ids.push_back(candidate.id);
      if (static_cast<std::int64_t>(ids.size()) >= limit) {
        break;
      }
    }
  }
  return ids;
}

std::string singleLine(std::string_view text) {
  std::string out;
  std::size_t written = 0;
  bool pendingSpace = false;
  for (const auto& character : Text::graphemeClusters(text)) {
    if (written >= titleLimit) {
      break;
    }
    if (isWhiteSpaceCharacter(character)) {
      // White space is only remembered here and written before the next visible character, so a
      // run becomes one space and leading or trailing white space leaves none.
      pendingSpace = written > 0;
      continue;
    }
    if (pendingSpace) {
      out.push_back(' ');
      pendingSpace = false;
      if (++written >= titleLimit) {
        break;  // the 110th character may be that space
      }
    }
    out += character;
    ++written;
  }
  return out.empty() ? std::string("Blank text") : out;
}

std::string title(const ClipSummary& summary) {
  switch (summary.kind) {
    case ClipKind::image:
      return summary.detail ? "Image " + *summary.detail : std::string("Image");
    case ClipKind::files: {
      std::string joined;
      std::size_t start = 0;
      // The paths are separated by newlines and empty ones are skipped: "a\n\nb" becomes "a, b".
      // After the last path, start is size + 1, which ends the loop.
      while (start <= summary.text.size()) {
        std::size_t end = summary.text.find('\n', start);
        if (end == std::string::npos) end = summary.text.size();
        if (end > start) {
          if (!joined.empty()) joined += ", ";
          joined.append(summary.text, start, end - start);
        }
        start = end + 1;
      }
      return singleLine(joined);
    }
    case ClipKind::text:
    case ClipKind::url:
    case ClipKind::color:
      break;
  }
  return singleLine(summary.text);
}

std::string relativeTime(platform::PlistDate capturedAt, platform::PlistDate now) {
  double interval = std::trunc(now.secondsSinceReferenceDate - capturedAt.secondsSinceReferenceDate);
  // Written as a negation so that a NaN interval ends here too. The fraction is already cut off:
  // 59.9 seconds count as 59.
  if (!(interval >= 60)) {
    return "Just now";  // also for a capture after `now`
  }
  // The cap keeps the conversion within the range of a 64-bit integer.
  auto s = static_cast<std::int64_t>(std::min(interval, 9.2e18));
  if (s < 3600) return std::to_string(s / 60) + " min ago";
  // Each division rounds down, so 7300 seconds read "2 hr ago". "Yesterday" means 24 to 48 hours
  // have passed, whatever the calendar day.
  if (s < 86400) return std::to_string(s / 3600) + " hr ago";
  if (s < 172800) return "Yesterday";
  return std::to_string(s / 86400) + " days ago";
}

std::string subtitle(const ClipPreview& preview, platform::PlistDate now) {
  return preview.summary.source.displayName() + " · " + relativeTime(preview.capturedAt, now);
}

AppEntry entry(const ClipPreview& preview, platform::PlistDate now, const std::string& fallbackPath) {
  AppEntry result(title(preview.summary), preview.summary.source.path.value_or(fallbackPath),
                  Opening(Opening::Clip{preview.id, subtitle(preview, now)}), platform::Dates::distantPast);
  // Clip rows are found by the history's own search, never by the fuzzy matcher.
  result.haystack = Haystack("");
  return result;
}

std::vector<SearchResult> rows(std::span<const std::int64_t> ids, const std::map<std::int64_t, ClipPreview>& previews,
                               platform::PlistDate now, const std::string& fallbackPath) {
  std::vector<SearchResult> result;
  result.reserve(ids.size());
  for (std::int64_t id : ids) {
    auto found = previews.find(id);
    if (found != previews.end()) {
      result.push_back(SearchResult::fromEntry(entry(found->second, now, fallbackPath)));
    }
  }
  return result;
}

}  // namespace kivo::ClipboardSearch
