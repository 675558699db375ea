/*
 * Fixes the ownership and counting rules of a simulated pasteboard. Clearing takes ownership and
 * raises the change count by one, and the writes that follow fill the contents under that same
 * count. A copy by another app raises the count too and takes ownership away, after which our
 * writes fail. Reading goes by type, and a value that is missing or cannot be read comes back
 * empty instead of as an error.
 */
#include "platform/system/SimulatedPasteboard.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

namespace T = PasteboardType;

PasteboardData bytes(std::string_view text) { return PasteboardData(text.begin(), text.end()); }
PasteboardItem textItem(std::string_view text) { return {{{std::string(T::plainText), bytes(text)}}}; }

TEST(SimulatedPasteboardTests, TheCountGrowsWithEachNewOwnerAndNotWithTheWritesThatFollow) {
  SimulatedPasteboard board;
  // Counts are compared with this starting value, so the test does not depend on where a new board
  // begins.
  auto start = board.changeCount();
  auto cleared = board.clearContents();
  EXPECT_EQ(cleared, start + 1);
  ASSERT_TRUE(board.putItemFlavour(1, T::source, bytes("dk.brenvald.kivo")));
  ASSERT_TRUE(board.putItemFlavour(1, T::plainText, bytes("abc")));
  auto items = std::vector<PasteboardItem>{textItem("second")};
  // writeItems() adds to what is there: item 1 keeps its two types and the text becomes a second
  // item.
  ASSERT_TRUE(board.writeItems(items));
  EXPECT_EQ(board.changeCount(), cleared);
  EXPECT_TRUE(board.isOwner());
  EXPECT_EQ(board.itemTypes(), (std::vector<std::vector<std::string>>{{std::string(T::source), std::string(T::plainText)},
                                                                        {std::string(T::plainText)}}));
  board.copyFromOtherApp({textItem("theirs")});
  EXPECT_EQ(board.changeCount(), cleared + 1);
  EXPECT_FALSE(board.isOwner());
  EXPECT_EQ(board.string(), "theirs");
  // Clearing again while we already own it is a new owner's take all the same.
  board.clearContents();
  EXPECT_EQ(board.changeCount(), cleared + 2);
}

TEST(SimulatedPasteboardTests, WritesAfterAnotherAppTookThePasteboardFail) {
  SimulatedPasteboard board;
  // The hook lets the other app copy during our next clear, so ownership is already lost when the
  // first write comes.
  board.afterNextClear([&] { board.copyFromOtherApp({textItem("theirs")}); });
  board.clearContents();
  EXPECT_FALSE(board.putItemFlavour(1, T::plainText, bytes("ours")));
  auto items = std::vector<PasteboardItem>{textItem("ours")};
  EXPECT_FALSE(board.writeItems(items));
  EXPECT_FALSE(board.isOwner());
  EXPECT_EQ(board.string(), "theirs");
}

TEST(SimulatedPasteboardTests, DeclaredTypesTakeDataOnlyForThemselves) {
  SimulatedPasteboard board;
  std::vector<std::string> types{std::string(T::plainText), std::string(T::transient), std::string(T::concealed)};
  auto count = board.declareTypes(types);
  EXPECT_EQ(count, board.changeCount());
  EXPECT_EQ(board.itemTypes(), std::vector<std::vector<std::string>>{types});
  EXPECT_FALSE(board.data(0, T::plainText)) << "declared, no data yet";
  EXPECT_TRUE(board.setData(T::plainText, bytes("lent")));
  // Empty data is still data: the marker reads back below as an empty value, unlike the declared
  // type that had none yet.
  EXPECT_TRUE(board.setData(T::transient, {}));
  // HTML was not among the declared types, so its data is refused.
  EXPECT_FALSE(board.setData(T::html, bytes("<b>")));
  EXPECT_EQ(board.string(), "lent");
  EXPECT_EQ(board.data(0, T::transient), PasteboardData{});
  EXPECT_EQ(board.changeCount(), count);
}

TEST(SimulatedPasteboardTests, ItemNumbersCountFromOneAndMakeMissingItemsEmpty) {
  SimulatedPasteboard board;
  board.clearContents();
  EXPECT_FALSE(board.putItemFlavour(0, T::plainText, bytes("x")));
  ASSERT_TRUE(board.putItemFlavour(3, T::fileURL, bytes("file:///c")));
  ASSERT_TRUE(board.putItemFlavour(3, T::fileURL, bytes("file:///d")));
  auto types = board.itemTypes();
  ASSERT_EQ(types.size(), 3u);
  EXPECT_TRUE(types[0].empty());
  EXPECT_EQ(types[2], std::vector<std::string>{std::string(T::fileURL)});
  // putItemFlavour() counts items from one but data() counts from zero: item 3 is index 2, and
  // index 3 is past the end.
  EXPECT_EQ(board.data(2, T::fileURL), bytes("file:///d"));
  EXPECT_FALSE(board.data(3, T::fileURL));
}

TEST(SimulatedPasteboardTests, TextIsReadOnlyWhenItIsUTF8AndUnreadableTypesGiveNothing) {
  SimulatedPasteboard board;
  // C3 opens a two-byte UTF-8 sequence, but 28 is no continuation byte, so string() gives nothing
  // for the plain text.
  board.copyFromOtherApp({{{{std::string(T::plainText), {0xC3, 0x28}}, {std::string(T::html), bytes("<i>x</i>")}}}});
  EXPECT_FALSE(board.string());
  EXPECT_EQ(board.string(T::html), "<i>x</i>");
  // The HTML was readable just before, so only this call can be what makes data() come back empty.
  board.setUnreadable(std::string(T::html));
  EXPECT_FALSE(board.data(0, T::html));
  board.copyFromOtherApp({textItem("bl\xC3\xA5")});
  EXPECT_EQ(board.string(), "bl\xC3\xA5");
}

TEST(SimulatedPasteboardTests, ReplacingTheContentsWritesEveryItemUnderOneCount) {
  SimulatedPasteboard board;
  auto before = board.changeCount();
  std::vector<PasteboardItem> items{textItem("a"), textItem("b")};
  ASSERT_TRUE(board.replaceContents(items));
  EXPECT_EQ(board.changeCount(), before + 1);
  EXPECT_EQ(board.items(), items);
}

}  // namespace
}  // namespace platform
