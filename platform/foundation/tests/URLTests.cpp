/*
 * Pins down how text is percent-encoded and back, which strings count as a URL and into which
 * components they split, and what the text of a UUID looks like. Rejected input comes back as an
 * empty optional. The tests share no state, so they can run in any order.
 */
#include "platform/foundation/URL.h"
#include "platform/foundation/UUID.h"

#include <gtest/gtest.h>

#include <set>

using platform::CharacterSet;
using platform::URL;
namespace PercentEncoding = platform::PercentEncoding;

// Encoding works on UTF-8 bytes, not characters: ü is the two bytes C3 BC and becomes %C3%BC. Each
// case is also decoded, so characters left bare, such as the / in the path case, must pass through
// decoding unchanged.
TEST(PercentEncoding, EncodesEveryByteOutsideTheAllowedSet) {
  struct Case {
    std::string text;
    CharacterSet allowed;
    std::string expected;
  };
  const Case cases[] = {
      {"c++ test", CharacterSet::unreserved(), "c%2B%2B%20test"},
      {"a&b=c/d?", CharacterSet::urlQueryAllowed().removing("&="), "a%26b%3Dc/d?"},
      {"ü", CharacterSet::urlQueryAllowed(), "%C3%BC"},
      {"hej@kivo.dk", CharacterSet::unreserved().adding("@"), "hej@kivo.dk"},
      {"a\nb", CharacterSet::unreserved(), "a%0Ab"},
      {"/a b/c", CharacterSet::urlPathAllowed(), "/a%20b/c"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(PercentEncoding::encode(test.text, test.allowed), test.expected);
    EXPECT_EQ(PercentEncoding::decode(test.expected), test.text);
  }
  // A % that two hex digits do not follow fails the whole decode; it is not kept as a literal.
  EXPECT_EQ(PercentEncoding::decode("100%"), std::nullopt);
  EXPECT_EQ(PercentEncoding::decode("%zz"), std::nullopt);
}

TEST(URL, ParsesStrictlyIntoComponents) {
  auto url = URL::parse("https://user:pw@www.Alpha.test:8080/a/b?q=c%2B%2B#top");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->user(), "user");
  EXPECT_EQ(url->password(), "pw");
  EXPECT_EQ(url->host(), "www.Alpha.test");
  EXPECT_EQ(url->port(), 8080);
  EXPECT_EQ(url->path(), "/a/b");
  EXPECT_EQ(url->query(), "q=c%2B%2B");
  EXPECT_EQ(url->fragment(), "top");

  EXPECT_EQ(URL::parse("https://")->host(), "");
  EXPECT_EQ(URL::parse("http://[::1]:3000/")->host(), "[::1]");
  // Without // after the colon there is no host and port to find, so all that precedes the colon
  // is the scheme, dots included.
  EXPECT_EQ(URL::parse("alpha.test:8080")->scheme(), "alpha.test");
  EXPECT_EQ(URL::parse("mailto:hej@kivo.dk?subject=Hej%20der")->path(), "hej@kivo.dk");
  // The port cases fail for different reasons: 99999 is above 65535, the highest port, and 80x has
  // a trailing letter.
  for (const char* bad : {"", "https://a b.test", "https://alpha.test/ü", "https://alpha.test/%2", "http://h:99999",
                          "http://h:80x", "http://[::1/"}) {
    EXPECT_FALSE(URL::parse(bad)) << bad;
  }
}

TEST(URL, FileURLsRoundTripTheirPath) {
  URL url = URL::fileURL("/tmp/a folder/ü.txt");
  EXPECT_EQ(url.absoluteString(), "file:///tmp/a%20folder/%C3%BC.txt");
  EXPECT_TRUE(url.isFileURL());
  EXPECT_EQ(url.filePath(), std::filesystem::path("/tmp/a folder/ü.txt"));
  EXPECT_EQ(URL::parse("https://alpha.test")->filePath(), std::nullopt);
}

TEST(UUID, RandomVersionFourTextParsesBack) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    auto uuid = platform::UUID::random();
    std::string text = uuid.string();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4');
    // Character 19 opens the fourth group and carries the variant: its top two bits are 10, which
    // leaves only 8, 9, A or B.
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    EXPECT_EQ(platform::UUID::parse(text), uuid);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(platform::UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->string(),
            "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  // One hyphen is gone and one digit added, so the text still has 36 characters and a length check
  // alone would accept it.
  EXPECT_FALSE(platform::UUID::parse("E621E1F8C36C-495A-93FC-0C247A3E6E5F0"));
  EXPECT_FALSE(platform::UUID::parse("G621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
}
