#pragma once

#include <bitset>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A set of ASCII characters left as they are by percent-encoding.
class CharacterSet {
 public:
  CharacterSet() = default;
  explicit CharacterSet(std::string_view characters) { add(characters); }

  // RFC 3986's unreserved characters: ASCII letters, digits and "-._~".
  static CharacterSet unreserved();
  // The sets URL components may hold unencoded (the platform's "URL … allowed" sets).
  static CharacterSet urlQueryAllowed();     // unreserved and !$&'()*+,;=:@/?
  static CharacterSet urlFragmentAllowed();  // the same as the query's
  static CharacterSet urlPathAllowed();      // unreserved and !$&'()*+,;=:@/
  static CharacterSet urlHostAllowed();      // unreserved and !$&'()*+,;=:[]
  static CharacterSet urlUserAllowed();      // unreserved and !$&'()*+,;=

  CharacterSet& add(std::string_view characters);
  CharacterSet& remove(std::string_view characters);
  CharacterSet adding(std::string_view characters) const { return CharacterSet(*this).add(characters); }
  CharacterSet removing(std::string_view characters) const { return CharacterSet(*this).remove(characters); }
  bool contains(unsigned char c) const { return c < 128 && set_[c]; }

 private:
  std::bitset<128> set_;
};

namespace PercentEncoding {

// Every byte of the UTF-8 text outside `allowed` becomes "%" and two upper-case hexadecimal
// digits.
std::string encode(std::string_view text, const CharacterSet& allowed);
// Undoes encode; none when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> decode(std::string_view text);

}  // namespace PercentEncoding

// A URL reference as RFC 3986 writes it. Parsing is strict: a character that is not allowed
// where it stands (a space, a non-ASCII letter, a lone "%") makes the text no URL.
class URL {
 public:
  static std::optional<URL> parse(std::string_view text);
  // "file://" and the percent-encoded absolute path.
  static URL fileURL(const std::filesystem::path& path);

  const std::string& absoluteString() const { return text_; }
  // The parts as written (still percent-encoded), none where the text has no such part.
  const std::optional<std::string>& scheme() const { return scheme_; }
  const std::optional<std::string>& user() const { return user_; }
  const std::optional<std::string>& password() const { return password_; }
  const std::optional<std::string>& host() const { return host_; }
  const std::optional<int>& port() const { return port_; }
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }
  const std::optional<std::string>& fragment() const { return fragment_; }

  bool isFileURL() const;
  // The decoded path of a file URL; none for other URLs.
  std::optional<std::filesystem::path> filePath() const;

  friend bool operator==(const URL& a, const URL& b) { return a.text_ == b.text_; }

 private:
  std::string text_;
  std::optional<std::string> scheme_, user_, password_, host_;
  std::optional<int> port_;
  std::string path_;
  std::optional<std::string> query_, fragment_;
};

}  // namespace platform
