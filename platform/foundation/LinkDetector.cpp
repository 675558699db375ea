#include "platform/foundation/LinkDetector.h"

#include <libpsl.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/foundation/SharedLibrary.h"
#include "platform/foundation/TextServices.h"

namespace platform {

namespace {

// libpsl, opened with the first detector made: with the IDN and Unicode string libraries it
// brings it is 0.2 MB of resident memory, and links are looked for only in what was typed or
// copied. Each member is named and typed as its function.
struct LibPSL {
  decltype(&::psl_latest) psl_latest = nullptr;
  decltype(&::psl_builtin) psl_builtin = nullptr;
  decltype(&::psl_free) psl_free = nullptr;
  decltype(&::psl_is_public_suffix2) psl_is_public_suffix2 = nullptr;

  static const LibPSL* shared() {
    return SharedLibrary::functions<LibPSL>("libpsl.so.5", [](const SharedLibrary& library, LibPSL& l) {
      return library.bind(l.psl_latest, "psl_latest",
                          l.psl_builtin, "psl_builtin",
                          l.psl_free, "psl_free",
                          l.psl_is_public_suffix2, "psl_is_public_suffix2");
    });
  }
};

}  // namespace

// The public-suffix list as the system keeps it (Debian's publicsuffix package), else the copy
// built into the library; loaded once for the process and never changed after.
struct LinkDetector::List {
  const LibPSL* psl = nullptr;
  psl_ctx_t* context = nullptr;
  bool owned = false;
  ~List() {
    if (owned) psl->psl_free(context);
  }
};

namespace {

// None when the library or its list is missing: no detector is made then.
std::shared_ptr<const LinkDetector::List> sharedList() {
  static const std::shared_ptr<const LinkDetector::List> list = []() -> std::shared_ptr<const LinkDetector::List> {
    const LibPSL* psl = LibPSL::shared();
    if (psl == nullptr) return nullptr;
    auto made = std::make_shared<LinkDetector::List>();
    made->psl = psl;
    if (psl_ctx_t* latest = psl->psl_latest(nullptr)) {
      made->context = latest;
      made->owned = true;
    } else {
      made->context = const_cast<psl_ctx_t*>(psl->psl_builtin());
    }
    return made->context ? made : nullptr;
  }();
  return list;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The length in bytes of the UTF-8 sequence at `i` and its scalar (U+FFFD for a broken one).
std::pair<std::size_t, char32_t> scalarAt(std::string_view text, std::size_t i) {
  auto byte = static_cast<unsigned char>(text[i]);
  std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 1;
  if (i + length > text.size()) return {1, 0xFFFD};
  auto scalars = TextServices::scalars(text.substr(i, length));
  return {length, scalars.size() == 1 ? scalars[0] : 0xFFFD};
}

bool isSpace(char32_t scalar) { return TextServices::isWhiteSpace(scalar) || TextServices::isNewline(scalar); }

// "scheme:" as RFC 3986 spells it; a colon followed by a digit is a port ("localhost:8080").
std::optional<std::size_t> schemeLength(std::string_view token) {
  if (token.empty() || !isAsciiLetter(token[0])) return std::nullopt;
  std::size_t i = 1;
  while (i < token.size() && (isAsciiLetter(token[i]) || isAsciiDigit(token[i]) || token[i] == '+' || token[i] == '-' ||
                              token[i] == '.')) {
    ++i;
  }
  if (i >= token.size() || token[i] != ':') return std::nullopt;
  if (i + 1 < token.size() && isAsciiDigit(token[i + 1])) return std::nullopt;
  return i;
}

}  // namespace

std::optional<LinkDetector> LinkDetector::make() {
  auto list = sharedList();
  if (!list) return std::nullopt;
  return LinkDetector(std::move(list));
}

bool LinkDetector::isKnownHost(std::string_view host) const {
  if (host.empty() || host.size() > 253) return false;
  std::string lower = lowerAscii(host);
  std::size_t labels = 0;
  std::string_view last;
  for (std::size_t start = 0;;) {
    std::size_t dot = lower.find('.', start);
    std::string_view label = std::string_view(lower).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != '-') return false;
    }
    ++labels;
    last = label;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (labels < 2) return false;
  if (std::all_of(last.begin(), last.end(), isAsciiDigit)) return false;
  // The list's implicit "*" rule would make any last label a suffix: only listed ones count.
  const int type = PSL_TYPE_ICANN | PSL_TYPE_NO_STAR_RULE;
  if (!list_->psl->psl_is_public_suffix2(list_->context, std::string(last).c_str(), type)) return false;
  return !list_->psl->psl_is_public_suffix2(list_->context, lower.c_str(), type);
}

std::optional<LinkDetector::Match> LinkDetector::matchToken(std::string_view text, std::size_t begin,
                                                            std::size_t end) const {
  // Brackets and quotes around an address, and the punctuation of the sentence after it, are
  // the text's, not the link's.
  constexpr std::string_view opening = "([{<\"'";
  constexpr std::string_view trailing = ".,;:!?\"'";
  while (begin < end && opening.find(text[begin]) != std::string_view::npos) ++begin;
  while (end > begin) {
    char c = text[end - 1];
    std::string_view token = text.substr(begin, end - begin);
    bool unbalanced = (c == ')' && std::count(token.begin(), token.end(), '(') < std::count(token.begin(), token.end(), ')')) ||
                      (c == ']' && std::count(token.begin(), token.end(), '[') < std::count(token.begin(), token.end(), ']')) ||
                      c == '>' || c == '}';
    if (trailing.find(c) == std::string_view::npos && !unbalanced) break;
    --end;
  }
  std::string_view token = text.substr(begin, end - begin);
  if (token.empty()) return std::nullopt;
  auto matched = [&](std::optional<URL> url) -> std::optional<Match> {
    if (!url) return std::nullopt;
    return Match{begin, token.size(), std::move(*url)};
  };

  if (auto scheme = schemeLength(token)) {
    std::string name = lowerAscii(token.substr(0, *scheme));
    std::string_view rest = token.substr(*scheme + 1);
    if (name == "mailto") {
      auto at = rest.find('@');
      if (at == 0 || at == std::string_view::npos || !isKnownHost(rest.substr(at + 1, rest.find_first_of("?#", at) - at - 1))) {
        return std::nullopt;
      }
      return matched(URL::parse(token));
    }
    if (!rest.starts_with("//")) return std::nullopt;
    auto url = URL::parse(token);
    // A web address without a host is none.
    if (url && (name == "http" || name == "https" || name == "ftp") && (!url->host() || url->host()->empty())) {
      return std::nullopt;
    }
    return matched(std::move(url));
  }

  if (auto at = token.find('@'); at != std::string_view::npos) {
    if (at == 0 || !isKnownHost(token.substr(at + 1))) return std::nullopt;
    return matched(URL::parse("mailto:" + std::string(token)));
  }

  std::string_view host = token.substr(0, token.find_first_of(":/?#"));
  if (!isKnownHost(host)) return std::nullopt;
  if (host.size() < token.size() && token[host.size()] == ':') {
    // Only a port may follow the host's colon.
    std::string_view port = token.substr(host.size() + 1);
    port = port.substr(0, port.find_first_of("/?#"));
    if (port.empty() || !std::all_of(port.begin(), port.end(), isAsciiDigit)) return std::nullopt;
  }
  return matched(URL::parse("http://" + std::string(token)));
}

std::vector<LinkDetector::Match> LinkDetector::matches(std::string_view text) const {
  std::vector<Match> found;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size()) {
      auto [length, scalar] = scalarAt(text, i);
      if (!isSpace(scalar)) break;
      i += length;
    }
    std::size_t start = i;
    while (i < text.size()) {
      auto [length, scalar] = scalarAt(text, i);
      if (isSpace(scalar)) break;
      i += length;
    }
    if (start < i) {
      if (auto match = matchToken(text, start, i)) found.push_back(std::move(*match));
    }
  }
  return found;
}

std::optional<LinkDetector::Match> LinkDetector::firstMatch(std::string_view text) const {
  auto found = matches(text);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

}  // namespace platform
