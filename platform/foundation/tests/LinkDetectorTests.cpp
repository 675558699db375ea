/*
 * Checks which pieces of text the link detector takes for addresses, and the URL and range it
 * reports for them. One test gives it single strings through firstMatch, the other a whole
 * sentence through matches.
 */
#include "platform/foundation/LinkDetector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

TEST(LinkDetectorTests, FindsTheAddressesAPersonWritesAndNoDottedWords) {
  auto detector = LinkDetector::make();
  ASSERT_TRUE(detector) << "the public-suffix list could not be read";
  struct Case {
    std::string text;
    std::optional<std::string> link;  // the address as a URL, none for no link
  };
  const std::vector<Case> cases = {
      {"example.com", "http://example.com"},
      {"www.dr.dk/nyheder", "http://www.dr.dk/nyheder"},
      {"sub.example.co.uk", "http://sub.example.co.uk"},
      {"https://Example.com/a?b=1#c", "https://Example.com/a?b=1#c"},
      {"ftp://files.example.org/x", "ftp://files.example.org/x"},
      {"someone@example.com", "mailto:someone@example.com"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"localhost:8080", std::nullopt},
      {"3.14", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"report.pdf", std::nullopt},
      {"10.0.0.1", std::nullopt},
      {"co.uk", std::nullopt},
      {"bad-.example.com", std::nullopt},
      {"http://", std::nullopt},
      {"example.com:port", std::nullopt},
  };
  for (const auto& c : cases) {
    auto match = detector->firstMatch(c.text);
    // The message may read match because gtest evaluates it only when the expectation fails, which
    // is when there is a match.
    if (!c.link) {
      EXPECT_FALSE(match) << c.text << " read as " << match->url.absoluteString();
      continue;
    }
    ASSERT_TRUE(match) << c.text;
    EXPECT_EQ(match->url.absoluteString(), *c.link) << c.text;
    // The link must span the whole text, not just a part of it.
    EXPECT_EQ(match->location, 0u) << c.text;
    EXPECT_EQ(match->length, c.text.size()) << c.text;
  }
}

TEST(LinkDetectorTests, ALinkInRunningTextLeavesTheSentencesPunctuationOut) {
  auto detector = LinkDetector::make();
  ASSERT_TRUE(detector);
  const std::string text = "Se (www.dr.dk), eller skriv til a@b.dk. Version 1.2.3\u00a0og report.pdf.";
  auto found = detector->matches(text);
  // Stops here on a wrong count, since the lines below index both matches.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(text.substr(found[0].location, found[0].length), "www.dr.dk");
  EXPECT_EQ(found[0].url.absoluteString(), "http://www.dr.dk");
  EXPECT_EQ(text.substr(found[1].location, found[1].length), "a@b.dk");
  EXPECT_EQ(found[1].url.absoluteString(), "mailto:a@b.dk");
}

}  // namespace
}  // namespace platform
