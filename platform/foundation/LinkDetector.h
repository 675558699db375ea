#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/URL.h"

namespace platform {

// The system's link detector: finds the addresses a person writes in running text, as links.
// "https://…", "ftp://…" and other "scheme://" addresses are links as written; "mailto:" and a
// bare "name@host" are mail links; a bare host ("example.com", "www.dr.dk/tv") is an http link.
// A bare host counts only when the public-suffix list knows its top-level domain and the host is
// more than a public suffix, so that numbers ("3.14"), versions ("v1.2.3") and file names
// ("report.pdf") are no links. Punctuation around an address ("(", ")", a full stop after it)
// is not part of the link.
class LinkDetector {
 public:
  struct Match {
    // In bytes of the UTF-8 text.
    std::size_t location = 0;
    std::size_t length = 0;
    URL url;
  };

  // None when the public-suffix list cannot be read: a detector that cannot tell hosts apart is
  // not made.
  static std::optional<LinkDetector> make();

  std::optional<Match> firstMatch(std::string_view text) const;
  std::vector<Match> matches(std::string_view text) const;

  // A host name whose top-level domain the public-suffix list holds and which is not itself a
  // public suffix; letters, digits and hyphens in each label, case ignored.
  bool isKnownHost(std::string_view host) const;

  struct List;

 private:
  explicit LinkDetector(std::shared_ptr<const List> list) : list_(std::move(list)) {}
  std::optional<Match> matchToken(std::string_view text, std::size_t begin, std::size_t end) const;
  std::shared_ptr<const List> list_;
};

}  // namespace platform
