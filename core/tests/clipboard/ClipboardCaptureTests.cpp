/*
 * Checks which clipboard contents are kept, as which kind, and which of the offered types are then
 * stored. A table drives decide with items, a source and a list of ignored sources, and compares
 * the whole decision, including the reason for a skip. The remaining tests cover the stored types
 * of each kind, plain-text pasting, and the numbers and groups of the kinds.
 */
#include "core/clipboard/ClipboardCapture.h"

#include <gtest/gtest.h>

namespace {

using namespace kivo;
using ClipboardCapture::Decision;
using ClipboardCapture::Skip;

// One row of the decision table; what names the row in a failure message, since all rows share one
// expectation.
struct Case {
  const char* what;
  std::vector<ClipboardCapture::Item> items;
  std::optional<std::string> source;
  Decision expected;
};

TEST(ClipboardCapture, DecidesInItsOrderOfRules) {
  const std::vector<std::string> ignored = {"com.example.vault", "com.example.other"};
  // Rows in which two rules could apply settle their order. A marker counts on any item and beats
  // an ignored source, while the kind comes from the first item alone. Within that item the
  // earlier type wins, so the same two types in reverse order give another kind. The remote marker
  // does not stop text, but it does stop files, even from a later item.
  const std::vector<Case> cases = {
      {"no items", {}, std::nullopt, Decision::skip(Skip::empty)},
      {"first item offers nothing", {{}, {"public.utf8-plain-text"}}, std::nullopt, Decision::skip(Skip::empty)},
      {"marker on a later item", {{"public.utf8-plain-text"}, {"org.nspasteboard.ConcealedType"}}, std::nullopt,
       Decision::skip(Skip::marked)},
      {"plain-name marker", {{"Pasteboard generator type", "public.utf8-plain-text"}}, std::nullopt,
       Decision::skip(Skip::marked)},
      {"marker beats ignored source", {{"public.utf8-plain-text", "org.nspasteboard.TransientType"}},
       "com.example.vault", Decision::skip(Skip::marked)},
      {"ignored source", {{"public.utf8-plain-text"}}, "com.example.vault", Decision::skip(Skip::ignoredSource)},
      {"source differing in case is not ignored", {{"public.utf8-plain-text"}}, "com.example.Vault",
       Decision::keep(ClipKind::text)},
      {"remote marker and an unknown type", {{"com.apple.is-remote-clipboard", "com.example.private"}},
       std::nullopt, Decision::skip(Skip::unknown)},
      {"remote files", {{"public.file-url"}, {"com.apple.is-remote-clipboard"}}, std::nullopt,
       Decision::skip(Skip::remoteFiles)},
      {"remote text is kept", {{"public.utf8-plain-text", "com.apple.is-remote-clipboard"}}, std::nullopt,
       Decision::keep(ClipKind::text)},
      {"url before text", {{"public.url", "public.utf8-plain-text"}}, std::nullopt, Decision::keep(ClipKind::url)},
      {"text before url", {{"public.utf8-plain-text", "public.url"}}, std::nullopt, Decision::keep(ClipKind::text)},
      {"text before png", {{"public.utf8-plain-text", "public.png"}}, std::nullopt, Decision::keep(ClipKind::text)},
      {"png before text", {{"public.png", "public.utf8-plain-text"}}, std::nullopt, Decision::keep(ClipKind::image)},
      {"colour", {{"com.apple.cocoa.pasteboard.color"}}, std::nullopt, Decision::keep(ClipKind::color)},
      {"only the first item decides", {{"public.rtf"}, {"public.file-url"}}, std::nullopt,
       Decision::keep(ClipKind::text)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClipboardCapture::decide(c.items, c.source, ignored), c.expected) << c.what;
  }
  EXPECT_EQ(ClipboardCapture::decide(std::vector<ClipboardCapture::Item>{{"public.html"}}, std::nullopt, ignored).kept(),
            ClipKind::text);
}

TEST(ClipKind, StoredTypesFollowEachKindsPreference) {
  using Types = std::vector<std::string>;
  // The result follows the kind's own order, not the offered one: plain text moves ahead of HTML,
  // the repeated HTML appears once, and the PNG is left out of a text clip.
  EXPECT_EQ(storedTypes(ClipKind::text, Types{"public.html", "public.png", "public.utf8-plain-text", "public.html"}),
            (Types{"public.utf8-plain-text", "public.html"}));
  EXPECT_EQ(storedTypes(ClipKind::url, Types{"public.utf8-plain-text", "public.url"}),
            (Types{"public.url", "public.utf8-plain-text"}));
  EXPECT_EQ(storedTypes(ClipKind::color, Types{"com.apple.cocoa.pasteboard.color"}),
            (Types{"com.apple.cocoa.pasteboard.color"}));
  // With both image types on offer only the PNG is stored, although the TIFF comes first.
  EXPECT_EQ(storedTypes(ClipKind::image, Types{"public.tiff", "public.png"}), (Types{"public.png"}));
  EXPECT_EQ(storedTypes(ClipKind::image, Types{"public.utf8-plain-text"}), Types{});
  // Files name their type even when nothing is offered, unlike the image above, which gives an
  // empty list.
  EXPECT_EQ(storedTypes(ClipKind::files, Types{}), (Types{"public.file-url"}));
}

TEST(ClipKind, OnlyKindsThatKeepPlainTextOfferPastingIt) {
  // Lists all five kinds, so a change to any one of them shows up here.
  for (auto [kind, expected] : {std::pair{ClipKind::text, true}, {ClipKind::url, true}, {ClipKind::color, true},
                                {ClipKind::image, false}, {ClipKind::files, false}}) {
    EXPECT_EQ(hasPlainText(kind), expected) << rawValue(kind);
  }
}

TEST(ClipKind, RawValuesGroupsAndTitles) {
  // The range goes one past each end, so -1 and 5 must give no kind. Groups end earlier, at 2, so
  // 3 and 4 are valid kinds but not groups.
  for (std::int64_t raw = -1; raw <= 5; ++raw) {
    auto kind = clipKindFromRawValue(raw);
    EXPECT_EQ(kind.has_value(), raw >= 0 && raw <= 4) << raw;
    if (kind) {
      // Converting there and back must return the same number.
      EXPECT_EQ(rawValue(*kind), raw);
    }
    EXPECT_EQ(clipGroupFromRawValue(raw).has_value(), raw >= 0 && raw <= 2) << raw;
  }
  // URLs and colours share the text group, which is how five kinds fit into three groups.
  EXPECT_EQ(group(ClipKind::url), ClipGroup::text);
  EXPECT_EQ(group(ClipKind::color), ClipGroup::text);
  EXPECT_EQ(group(ClipKind::image), ClipGroup::images);
  EXPECT_EQ(group(ClipKind::files), ClipGroup::files);
  EXPECT_EQ(title(ClipGroup::images), "Images");
}

}  // namespace
