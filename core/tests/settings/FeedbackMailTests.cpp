#include "core/settings/FeedbackMail.h"

#include <gtest/gtest.h>

namespace kivo {
namespace {

const FeedbackMail::SystemInfo info{.version = "1.2", .build = "34", .macOS = "26.0", .model = "Mac15,3"};

TEST(FeedbackMail, FeatureRequestCarriesItsTemplateAndNoSystemInfo) {
  auto link = FeedbackMail::url(FeedbackMail::Kind::featureRequest, "hej+kivo@brenvald.dk", info);
  ASSERT_TRUE(link);
  EXPECT_EQ(*link,
            "mailto:hej%2Bkivo@brenvald.dk?subject=Kivo%20feature%20request&body="
            "What%20should%20Kivo%20do%3F%0A%0A%0A%0AHow%20would%20it%20help%20you%3F%0A%0A");
}

TEST(FeedbackMail, BugReportEndsWithTheSystemLines) {
  std::string link = FeedbackMail::url(FeedbackMail::Kind::bugReport, "a@b.dk", info).value();
  EXPECT_TRUE(link.starts_with("mailto:a@b.dk?subject=Kivo%20bug%20report&body=What%20happened%3F%0A"));
  EXPECT_TRUE(link.ends_with("reproduced%3F%0A%0A%0A%0AKivo%201.2%20%2834%29%0AmacOS%2026.0%0AMac%20model%3A%20Mac15%2C3%0A"))
      << link;
}

TEST(FeedbackMail, EncodesEveryOtherByteOfUtf8) {
  EXPECT_EQ(FeedbackMail::percentEncoded("Æ-._~ /"), "%C3%86-._~%20%2F");
}

}  // namespace
}  // namespace kivo
