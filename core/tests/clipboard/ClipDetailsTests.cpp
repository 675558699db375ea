/*
 * Checks the texts that ClipDetails derives from a clip preview: source, capture time, type and
 * size. The preview helper builds a preview with a fixed capture time and source path, and sizeOf
 * narrows the result to the size lines. Optional arguments supply the full text or the stored
 * content, which change what can be told about the size.
 */
#include "core/clipboard/ClipDetails.h"

#include <gtest/gtest.h>

#include "platform/foundation/Calendar.h"

namespace {

using namespace kivo;

ClipPreview preview(ClipKind kind, std::string text, std::optional<std::string> detail = {}) {
  ClipPreview p;
  p.id = 1;
  p.capturedAt = *platform::Calendar("Europe/Copenhagen").date(2026, 3, 5, 9, 7);
  p.summary = ClipSummary(kind, ClipSource{std::nullopt, std::nullopt, "/Applications/X.app"}, text, detail);
  return p;
}

std::vector<std::string> sizeOf(const std::string& text, std::optional<std::string> full = {}) {
  return ClipDetails(preview(ClipKind::text, text), std::nullopt, full, "UTC").size;
}

TEST(ClipDetails, SourceAndCaptureTime) {
  ClipDetails details(preview(ClipKind::text, "x"), std::nullopt, std::nullopt, "Europe/Copenhagen");
  EXPECT_EQ(details.sourceName, "Unknown app");
  EXPECT_EQ(details.sourcePath, "/Applications/X.app");
  EXPECT_EQ(details.copied, "5 Mar 2026 at 09:07");
  // The same instant in another zone: Copenhagen is one hour ahead of UTC in early March, so 09:07
  // becomes 08:07.
  EXPECT_EQ(ClipDetails(preview(ClipKind::text, "x"), std::nullopt, std::nullopt, "UTC").copied,
            "5 Mar 2026 at 08:07");
}

TEST(ClipDetails, TextCounts) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(sizeOf("a b\n"), (Lines{"4 characters", "2 words", "1 line"}));
  EXPECT_EQ(sizeOf(""), (Lines{"0 characters", "0 words", "0 lines"}));
  // A carriage return with its line feed is one character and one line break: 3 + 1 + 3 = 7.
  EXPECT_EQ(sizeOf("one\r\ntwo"), (Lines{"7 characters", "2 words", "2 lines"}));
  // U+2028 and U+0085 break lines too. The lines are x, y, z and an empty one; the last newline
  // ends that line without opening a fifth.
  EXPECT_EQ(sizeOf("x\u2028y\u0085z\n\n"), (Lines{"7 characters", "3 words", "4 lines"}));
  EXPECT_EQ(sizeOf(std::string(1000, 'a'))[0], "1,000 characters");
  // At 1023 characters the summary must be the whole text, so counts appear. At 1024 it may be a
  // cut prefix, so they need the full text.
  EXPECT_EQ(sizeOf(std::string(1023, 'a')).size(), 3u);
  EXPECT_TRUE(sizeOf(std::string(1024, 'a')).empty()) << "the summary holds only a prefix";
  EXPECT_EQ(sizeOf(std::string(1024, 'a'), std::string(12345, 'a'))[0], "12,345 characters");
}

TEST(ClipDetails, TypesOfEachKind) {
  EXPECT_EQ(ClipDetails(preview(ClipKind::url, " https://www.example.com/a?b ")).type, "URL · example.com");
  EXPECT_EQ(ClipDetails(preview(ClipKind::url, "https://user@wwwx.example.org:8080")).type, "URL · wwwx.example.org");
  EXPECT_EQ(ClipDetails(preview(ClipKind::url, "example .com/with space")).type, "URL");
  EXPECT_EQ(ClipDetails(preview(ClipKind::url, "mailto:someone@example.com")).type, "URL");
  EXPECT_EQ(ClipDetails(preview(ClipKind::color, "#ff0000")).type, "Color");
  // The trailing newline ends the third path and adds no fourth item.
  EXPECT_EQ(ClipDetails(preview(ClipKind::files, "/a\n/b\n/c\n")).size, std::vector<std::string>{"3 items"});
  EXPECT_EQ(ClipDetails(preview(ClipKind::files, "/a")).size, std::vector<std::string>{"1 item"});
  EXPECT_EQ(ClipDetails(preview(ClipKind::files, "/a")).type, "Files");

  auto image = preview(ClipKind::image, "", "640 × 480");
  ClipDetails bare(image);
  EXPECT_EQ(bare.type, "Image");
  EXPECT_EQ(bare.size, std::vector<std::string>{"640 × 480"});
  // The JPEG names the type although the TIFF comes first, and the bytes of both items add up: 10
  // + 1490 = 1500, shown as 2 KB.
  ClipContent content{{{{"public.tiff", std::vector<std::uint8_t>(10)}}, {{"public.jpeg", std::vector<std::uint8_t>(1490)}}}};
  ClipDetails full(image, content);
  EXPECT_EQ(full.type, "JPEG image");
  EXPECT_EQ(full.size, std::vector<std::string>{"640 × 480 · 2 KB"});
}

TEST(ClipDetails, ByteCountsInDecimalUnits) {
  // The pairs sit on the rounding edges: 999,499 bytes stay at 999 KB, while 999,500 would round
  // to 1000 KB and so move up to 1 MB. Megabytes show up to one decimal and gigabytes two, without
  // trailing zeros.
  const std::pair<std::size_t, const char*> cases[] = {
      {0, "Zero KB"},          {1, "1 byte"},           {999, "999 bytes"},        {1000, "1 KB"},
      {1499, "1 KB"},          {999499, "999 KB"},      {999500, "1 MB"},          {1500000, "1.5 MB"},
      {2000000, "2 MB"},       {1234567890, "1.23 GB"}, {1200000000000, "1.2 TB"},
  };
  for (auto [bytes, text] : cases) {
    EXPECT_EQ(ClipDetails::byteCountText(bytes), text) << bytes;
  }
}

}  // namespace
