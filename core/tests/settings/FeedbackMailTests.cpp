/*
 * Pins the mailto links built from a kind of message, an address and system details. The expected
 * text is written out already encoded, so a change in wording, line breaks or escaping fails here.
 */
#include "core/settings/FeedbackMail.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

const FeedbackMail::SystemInfo info{.version = "1.2",
                                    .build = "34",
                                    .distribution = "Debian GNU/Linux 12 (bookworm)",
                                    .kernel = "Linux 6.1.0-18-amd64",
                                    .desktop = "XFCE",
                                    .session = "x11"};

TEST(FeedbackMail, FeatureRequestCarriesItsTemplateAndNoSystemInfo) {
  auto link = FeedbackMail::url(FeedbackMail::Kind::featureRequest, "hej+kivo@brenvald.dk", info);
  ASSERT_TRUE(link);
  // In the address + becomes %2B but @ stays. In the body %3F is a question mark and each %0A one
  // line break.
  EXPECT_EQ(*link,
            "mailto:hej%2Bkivo@brenvald.dk?subject=Kivo%20feature%20request&body="
            "What%20should%20Kivo%20do%3F%0A%0A%0A%0AHow%20would%20it%20help%20you%3F%0A%0A");
}

TEST(FeedbackMail, BugReportEndsWithTheSystemLines) {
  std::string link = FeedbackMail::url(FeedbackMail::Kind::bugReport, "a@b.dk", info).value();
  // Only the start and the end are compared, so the wording between them may change freely.
  EXPECT_TRUE(link.starts_with("mailto:a@b.dk?subject=Kivo%20bug%20report&body=What%20happened%3F%0A"));
  EXPECT_TRUE(link.ends_with("reproduced%3F%0A%0A%0A%0AKivo%201.2%20%2834%29%0A"
                             "Distribution%3A%20Debian%20GNU%2FLinux%2012%20%28bookworm%29%0A"
                             "Kernel%3A%20Linux%206.1.0-18-amd64%0ADesktop%3A%20XFCE%0ASession%3A%20x11%0A"))
      << link;
}

TEST(FeedbackMail, EncodesEveryOtherByteOfUtf8) {
  // Æ is the two UTF-8 bytes C3 and 86, each escaped separately. The four marks -._~ stay, and a
  // space becomes %20, not +.
  EXPECT_EQ(FeedbackMail::percentEncoded("Æ-._~ /"), "%C3%86-._~%20%2F");
}

}  // namespace
}  // namespace kivo
