/*
 * Makes a stored snippet ready to insert and works out where the caret goes. The raw text is split
 * at its first cursor placeholder, each half has its date, time and clipboard placeholders filled
 * separately, and the length of the finished second half becomes the caret's offset.
 */
#include "core/clipboard/SnippetExpansion.h"

#include "platform/foundation/Dates.h"
#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

// The search runs over the original text while the result grows separately, so an inserted value
// that contains the placeholder is not replaced again. The placeholder must not be empty, or the
// search would never advance.
std::string replacingAll(std::string text, std::string_view placeholder, std::string_view with) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    auto found = text.find(placeholder, start);
    if (found == std::string::npos) break;
    out.append(text, start, found - start);
    out.append(with);
    start = found + placeholder.size();
  }
  out.append(text, start);
  return out;
}

// The clipboard goes in last so that placeholders inside the copied text stay as they are.
std::string fill(std::string text, platform::PlistDate now, std::string_view clipboard, const std::string& locale,
                 const std::string& timeZone) {
  using platform::Dates::Style;
  if (text.find(SnippetText::date) != std::string::npos) {
    text = replacingAll(std::move(text), SnippetText::date,
                        platform::Dates::format(now, Style::medium, Style::none, locale, timeZone));
  }
  if (text.find(SnippetText::time) != std::string::npos) {
    text = replacingAll(std::move(text), SnippetText::time,
                        platform::Dates::format(now, Style::none, Style::shortStyle, locale, timeZone));
  }
  return replacingAll(std::move(text), SnippetText::clipboard, clipboard);
}

}  // namespace

SnippetExpansion SnippetExpansion::expand(std::string_view text, platform::PlistDate now, std::string_view clipboard,
                                          const std::string& locale, const std::string& timeZone) {
  // The caret is looked for before anything is filled in, so a "{cursor}" inside the copied text
  // never moves it.
  auto cursor = text.find(SnippetText::cursor);
  if (cursor == std::string_view::npos) return {fill(std::string(text), now, clipboard, locale, timeZone), 0};
  std::string head = fill(std::string(text.substr(0, cursor)), now, clipboard, locale, timeZone);
  // Further cursor placeholders are dropped while the tail is still raw; after filling, this would
  // also strip them from the clipboard's text.
  std::string tail = replacingAll(std::string(text.substr(cursor + SnippetText::cursor.size())), SnippetText::cursor, "");
  tail = fill(std::move(tail), now, clipboard, locale, timeZone);
  // Counted after filling: "Hi {cursor}, {clipboard}" with "Bob" copied has the tail ", Bob" and
  // the offset 5.
  const auto offset = static_cast<std::int64_t>(platform::TextServices::graphemeCount(tail));
  return {head + tail, offset};
}

}  // namespace kivo
