/*
 * Checks the translation between pasteboard items and the target names X selections use, in both
 * directions. Outward, offered() lists the targets for a set of items and serve() gives the bytes
 * for one of them. Inward, itemTypes() groups another program's targets into items, targetFor()
 * picks the target to ask for when a type is wanted, and convert() turns the bytes received into
 * that type's form. Everything runs on plain values, so no display is needed.
 */
#include "platform/system/PasteboardTargets.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

namespace T = PasteboardType;
namespace P = PasteboardTargets;
using Strings = std::vector<std::string>;

PasteboardData bytes(std::string_view text) { return PasteboardData(text.begin(), text.end()); }
std::string text(const std::optional<PasteboardData>& data) {
  return data ? std::string(data->begin(), data->end()) : "<none>";
}

TEST(PasteboardTargetsTests, OurItemsAreOfferedUnderTheTargetsLinuxProgramsReadAndOurOwnTypesPrivately) {
  std::vector<PasteboardItem> items{
      {{{std::string(T::source), bytes("dk.brenvald.kivo")},
        {std::string(T::plainText), bytes("notes.txt")},
        {std::string(T::html), bytes("<b>notes</b>")},
        {std::string(T::fileURL), bytes("file:///home/a/notes.txt")},
        {std::string(T::concealed), {}}}},
      {{{std::string(T::fileURL), bytes("file:///home/a/b%20c.png")}, {std::string(T::png), bytes("\x89PNG")}}},
  };
  // Targets stand in order of first appearance and each appears once: the second item's file URL
  // adds nothing, since text/uri-list is already listed, and only image/png is new. One type can
  // give two targets, as plain text and the concealed marker do.
  EXPECT_EQ(P::offered(items), (Strings{"org.nspasteboard.source", "UTF8_STRING", "text/plain;charset=utf-8", "text/html",
                                        "text/uri-list", "org.nspasteboard.ConcealedType", "x-kde-passwordManagerHint",
                                        "image/png"}));
  EXPECT_EQ(text(P::serve(items, "UTF8_STRING")), "notes.txt");
  EXPECT_EQ(text(P::serve(items, "text/plain;charset=utf-8")), "notes.txt");
  // The file URLs of both items are joined into one list, each line ended by CRLF.
  EXPECT_EQ(text(P::serve(items, "text/uri-list")), "file:///home/a/notes.txt\r\nfile:///home/a/b%20c.png\r\n");
  // The hint has a fixed answer; the concealed type it comes from carries no bytes.
  EXPECT_EQ(text(P::serve(items, "x-kde-passwordManagerHint")), "secret");
  EXPECT_EQ(text(P::serve(items, "org.nspasteboard.source")), "dk.brenvald.kivo");
  EXPECT_EQ(text(P::serve(items, "image/png")), "\x89PNG");
  EXPECT_EQ(text(P::serve(items, "STRING")), "<none>") << "Latin-1 text is not offered";
  EXPECT_EQ(text(P::serve(items, "image/jpeg")), "<none>");
}

TEST(PasteboardTargetsTests, AnotherProgramsTargetsBecomeItemsInTheOrderItOffersThem) {
  // The uris field is the content of text/uri-list, needed because the number of items depends on
  // it. In the expected value each inner list is one item's types.
  struct Case {
    Strings targets;
    std::optional<std::string> uris;
    std::vector<Strings> items;
  } cases[] = {
      // A browser's selection: HTML first, then text; X's own names are no types.
      {{"TIMESTAMP", "TARGETS", "MULTIPLE", "text/html", "text/_moz_htmlinfo", "UTF8_STRING", "COMPOUND_TEXT", "STRING"},
       std::nullopt,
       {{"public.html", "public.utf8-plain-text"}}},
      // A file manager's copy of two files: one item per file, the first with the rest.
      {{"TARGETS", "x-special/gnome-copied-files", "text/uri-list", "UTF8_STRING"},
       "copy\nfile:///a/one.txt\nfile:///a/two.txt",
       {{"public.file-url", "public.utf8-plain-text"}, {"public.file-url"}}},
      // A link: a uri-list without files is a URL.
      {{"text/uri-list", "text/plain"}, "# comment\r\nhttps://example.org/\r\n", {{"public.url", "public.utf8-plain-text"}}},
      // A password manager's copy, and our own markers coming back from a Kivo of another session.
      {{"UTF8_STRING", "x-kde-passwordManagerHint"}, std::nullopt, {{"public.utf8-plain-text", "org.nspasteboard.ConcealedType"}}},
      {{"org.nspasteboard.TransientType", "image/png"}, std::nullopt, {{"org.nspasteboard.TransientType", "public.png"}}},
      // A marker named in plain words, undotted, reaches the capture rules as well.
      {{"UTF8_STRING", "Pasteboard generator type"}, std::nullopt, {{"public.utf8-plain-text", "Pasteboard generator type"}}},
      {{"TARGETS", "SAVE_TARGETS", "application/x-unknown"}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    std::optional<PasteboardData> uris;
    if (c.uris) uris = bytes(*c.uris);
    EXPECT_EQ(P::itemTypes(c.targets, uris), c.items) << c.targets.back();
  }
}

TEST(PasteboardTargetsTests, ATypeIsReadFromTheBestTargetAndTurnedIntoThePlatformsForm) {
  Strings targets{"STRING", "text/plain", "UTF8_STRING", "text/uri-list", "org.nspasteboard.source"};
  // Preference decides, not position: STRING and text/plain come earlier in the list, yet
  // UTF8_STRING is chosen. STRING is taken below, where nothing else is offered.
  EXPECT_EQ(P::targetFor(T::plainText, targets), "UTF8_STRING");
  EXPECT_EQ(P::targetFor(T::plainText, Strings{"STRING"}), "STRING");
  EXPECT_EQ(P::targetFor(T::fileURL, targets), "text/uri-list");
  EXPECT_EQ(P::targetFor(T::source, targets), "org.nspasteboard.source");
  EXPECT_EQ(P::targetFor(T::html, targets), std::nullopt);

  // STRING holds Latin-1, so the single byte E5 has to become the UTF-8 pair C3 A5.
  EXPECT_EQ(text(P::convert(T::plainText, "STRING", bytes("bl\xE5\0"))), "bl\xC3\xA5");
  EXPECT_EQ(text(P::convert(T::plainText, "UTF8_STRING", bytes("abc\0"))), "abc");
  // FF FE is the little-endian byte order mark, so the rest is read as UTF-16. The bytes 3D D8 00
  // DE are the surrogate pair D83D DE00, which is U+1F600 and comes out as F0 9F 98 80.
  PasteboardData utf16{0xFF, 0xFE, '<', 0, 'b', 0, 0x3D, 0xD8, 0x00, 0xDE, '>', 0};
  EXPECT_EQ(text(P::convert(T::html, "text/html", utf16)), "<b\xF0\x9F\x98\x80>");
  // DC00 is a low surrogate with no high one before it, and text that cannot be decoded gives
  // nothing at all.
  PasteboardData broken{0xFF, 0xFE, 0x00, 0xDC};
  EXPECT_EQ(text(P::convert(T::html, "text/html", broken)), "<none>");
  EXPECT_EQ(text(P::convert(T::url, "text/uri-list", bytes("file:///x\r\nhttps://a.b/c\r\n"))), "https://a.b/c");
  // The leading action word, the comment and the http entry are dropped, and lines may end in LF
  // or CRLF.
  EXPECT_EQ(P::fileURLs(bytes("cut\nfile:///x\n#c\nhttp://y\nfile:///z\r\n")), (Strings{"file:///x", "file:///z"}));
}

}  // namespace
}  // namespace platform
