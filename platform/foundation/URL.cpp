/*
 * Parses URL references and converts text to and from percent-encoding. A CharacterSet names the
 * ASCII characters that may stand unencoded: parse holds components against such sets, and encode
 * escapes whatever its set lacks. parse cuts fragment and query off the back, then scheme and
 * authority off the front, and what remains is the path. Components are stored still encoded;
 * filePath decodes the path when asked.
 */
#include "platform/foundation/URL.h"

#include <cctype>

namespace platform {
namespace {

constexpr std::string_view subDelimiters = "!$&'()*+,;=";

// The cast is needed because the ctype functions are undefined for negative values, which a signed
// char holds for non-ASCII bytes.
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (std::tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}

// Whether every character is in `allowed` or part of a well-formed "%HH".
bool validComponent(std::string_view text, const CharacterSet& allowed) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') {
      // The length test comes first so that neither digit is read past the end: for "%4", i + 2
      // and the size are both 2, and the text is refused.
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
        return false;
      }
      i += 2;
      continue;
    }
    if (!allowed.contains(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

}  // namespace

CharacterSet CharacterSet::unreserved() {
  CharacterSet set;
  for (char c = 'a'; c <= 'z'; ++c) set.set_[static_cast<unsigned char>(c)] = true;
  for (char c = 'A'; c <= 'Z'; ++c) set.set_[static_cast<unsigned char>(c)] = true;
  for (char c = '0'; c <= '9'; ++c) set.set_[static_cast<unsigned char>(c)] = true;
  return set.add("-._~");
}

CharacterSet CharacterSet::urlQueryAllowed() { return unreserved().add(subDelimiters).add(":@/?"); }
CharacterSet CharacterSet::urlFragmentAllowed() { return urlQueryAllowed(); }
CharacterSet CharacterSet::urlPathAllowed() { return unreserved().add(subDelimiters).add(":@/"); }
CharacterSet CharacterSet::urlHostAllowed() { return unreserved().add(subDelimiters).add(":[]"); }
CharacterSet CharacterSet::urlUserAllowed() { return unreserved().add(subDelimiters); }

CharacterSet& CharacterSet::add(std::string_view characters) {
  for (char c : characters) {
    // set_ has 128 bits and its operator[] checks no range, so the bytes of non-ASCII characters
    // must be skipped.
    if (static_cast<unsigned char>(c) < 128) set_[static_cast<unsigned char>(c)] = true;
  }
  return *this;
}

CharacterSet& CharacterSet::remove(std::string_view characters) {
  for (char c : characters) {
    if (static_cast<unsigned char>(c) < 128) set_[static_cast<unsigned char>(c)] = false;
  }
  return *this;
}

namespace PercentEncoding {

std::string encode(std::string_view text, const CharacterSet& allowed) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    // The ready-made sets lack '%', so with them it becomes "%25" and decode can restore it.
    // Escaping goes byte by byte: 'é', C3 A9 in UTF-8, becomes "%C3%A9".
    if (allowed.contains(byte)) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(digits[byte >> 4]);
      encoded.push_back(digits[byte & 0x0F]);
    }
  }
  return encoded;
}

std::optional<std::string> decode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) {
      return std::nullopt;
    }
    // For "%C3" this is 12 << 4 | 3 = 195. The decoded bytes are not checked to be UTF-8.
    decoded.push_back(static_cast<char>(hexValue(text[i + 1]) << 4 | hexValue(text[i + 2])));
    i += 2;
  }
  return decoded;
}

}  // namespace PercentEncoding

std::optional<URL> URL::parse(std::string_view text) {
  URL url;
  url.text_ = std::string(text);
  std::string_view rest = text;

  // Fragment and query first: "#" ends everything, "?" ends the hierarchical part.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    // The first '#' splits: a second one lands in the fragment and is refused there, while the '?'
    // in "a#b?c" is part of the fragment, not a query.
    std::string_view fragment = rest.substr(hash + 1);
    if (!validComponent(fragment, CharacterSet::urlFragmentAllowed())) return std::nullopt;
    url.fragment_ = std::string(fragment);
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    std::string_view query = rest.substr(question + 1);
    if (!validComponent(query, CharacterSet::urlQueryAllowed())) return std::nullopt;
    url.query_ = std::string(query);
    rest = rest.substr(0, question);
  }

  // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), before the first ":" that precedes any "/".
  if (auto colon = rest.find(':'); colon != std::string_view::npos && colon < rest.find('/') && colon > 0) {
    std::string_view scheme = rest.substr(0, colon);
    bool valid = std::isalpha(static_cast<unsigned char>(scheme[0])) != 0;
    for (char c : scheme) {
      valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.');
    }
    if (valid) {
      url.scheme_ = std::string(scheme);
      rest = rest.substr(colon + 1);
    }
  }

  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    // Query and fragment are already cut off, so only '/' or the end closes the authority. The
    // slash stays with the path: "//host/a" leaves "/a".
    auto end = rest.find('/');
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    // Splitting at the last '@' leaves an earlier one in userInfo, where the check refuses it. The
    // first ':' then ends the user, so "u:p:q@h" has the password "p:q".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view userInfo = authority.substr(0, at);
      authority = authority.substr(at + 1);
      if (!validComponent(userInfo, CharacterSet::urlUserAllowed().adding(":"))) return std::nullopt;
      auto colon = userInfo.find(':');
      url.user_ = std::string(userInfo.substr(0, colon));
      if (colon != std::string_view::npos) url.password_ = std::string(userInfo.substr(colon + 1));
    }
    std::string_view host = authority;
    std::optional<std::string_view> port;
    // Brackets keep an address's own colons apart from the port's: "[::1]:8080" gives the host
    // "[::1]", brackets included, and the port 8080.
    if (authority.starts_with('[')) {
      auto close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      host = authority.substr(0, close + 1);
      std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return std::nullopt;
        port = after.substr(1);
      }
      for (char c : host.substr(1, host.size() - 2)) {
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return std::nullopt;
      }
    } else {
      if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
      }
      // This set has no ':', so "a:b:80", split at its last colon, is refused for its host "a:b".
      if (!validComponent(host, CharacterSet::urlUserAllowed())) return std::nullopt;
    }
    if (port) {
      // Five digits hold value to 99999 at most, so the int cannot overflow before the range
      // check. An empty port, as in "host:", is accepted and leaves port_ unset.
      if (port->size() > 5) return std::nullopt;
      int value = 0;
      for (char c : *port) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + (c - '0');
      }
      if (value > 65535) return std::nullopt;
      if (!port->empty()) url.port_ = value;
    }
    url.host_ = std::string(host);
  }

  if (!validComponent(rest, CharacterSet::urlPathAllowed())) return std::nullopt;
  url.path_ = std::string(rest);
  if (!url.scheme_ && !url.host_ && url.path_.empty() && !url.query_ && !url.fragment_) {
    return std::nullopt;  // the empty reference
  }
  return url;
}

URL URL::fileURL(const std::filesystem::path& path) {
  std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path);
  std::string text = "file://" + PercentEncoding::encode(absolute.string(), CharacterSet::urlPathAllowed());
  // Dereferencing is sound because encode leaves only characters the path check accepts; a '?' or
  // '#' in a file name is escaped and cannot start a query or fragment.
  return *parse(text);
}

bool URL::isFileURL() const {
  if (!scheme_ || scheme_->size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (std::tolower(static_cast<unsigned char>((*scheme_)[i])) != "file"[i]) return false;
  }
  return true;
}

std::optional<std::filesystem::path> URL::filePath() const {
  if (!isFileURL()) return std::nullopt;
  auto decoded = PercentEncoding::decode(path_);
  if (!decoded || decoded->empty()) return std::nullopt;
  return std::filesystem::path(*decoded);
}

}  // namespace platform
