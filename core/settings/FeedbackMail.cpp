/*
 * Builds a mailto link from the kind of mail, a recipient and system details. The subject and body
 * functions supply plain text, and url passes it through percentEncoded, so that spaces, line
 * breaks and ampersands in the text can't break up the link.
 */
#include "core/settings/FeedbackMail.h"

#include <array>

namespace kivo::FeedbackMail {
namespace {

const std::array<bool, 256>& unreserved() {
  // Filled once, on the first call, and then indexed by byte value.
  static const std::array<bool, 256> table = [] {
    std::array<bool, 256> kept{};
    for (int c = 'A'; c <= 'Z'; ++c) kept[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) kept[c] = true;
    for (int c = '0'; c <= '9'; ++c) kept[c] = true;
    for (unsigned char c : std::string_view("-._~")) kept[c] = true;
    return kept;
  }();
  return table;
}

}  // namespace

std::vector<std::string> SystemInfo::lines() const {
  return {"Kivo " + version + " (" + build + ")", "Distribution: " + distribution, "Kernel: " + kernel,
          "Desktop: " + desktop, "Session: " + session};
}

std::string_view subject(Kind kind) {
  return kind == Kind::featureRequest ? "Kivo feature request" : "Kivo bug report";
}

std::string body(Kind kind, const SystemInfo& info) {
  if (kind == Kind::featureRequest) {
    // A feature request carries no system details; info is not read on this path.
    return "What should Kivo do?\n\n\n\nHow would it help you?\n\n";
  }
  std::string text =
      "What happened?\n\n\n\nWhat did you expect to happen?\n\n\n\nHow can it be reproduced?\n\n\n\n";
  std::vector<std::string> lines = info.lines();
  for (std::size_t index = 0; index < lines.size(); ++index) {
    text += lines[index];
    // The separator goes between lines; the last line gets its newline from the return below.
    text += index + 1 < lines.size() ? "\n" : "";
  }
  return text + "\n";
}

std::string percentEncoded(std::string_view text, std::string_view alsoKept) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative indexes without this cast. The
    // UTF-8 bytes C3 A9 become "%C3%A9".
    auto byte = static_cast<unsigned char>(c);
    if (unreserved()[byte] || alsoKept.find(c) != std::string_view::npos) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0xF];
    }
  }
  return encoded;
}

// The "@" stays literal in the recipient but is escaped in the subject and body.
std::optional<std::string> url(Kind kind, std::string_view recipient, const SystemInfo& info) {
  // Every byte either stays unreserved or becomes an escape, so the joined text is always a
  // valid link; there is no failing path left.
  return "mailto:" + percentEncoded(recipient, "@") + "?subject=" + percentEncoded(subject(kind)) +
         "&body=" + percentEncoded(body(kind, info));
}

}  // namespace kivo::FeedbackMail
