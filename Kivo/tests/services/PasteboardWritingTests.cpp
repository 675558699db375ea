/*
 * Checks how Kivo puts text, images and lists of items on a pasteboard, and how it later tells its
 * own writes from those of other apps. The bookkeeping is first tested on a local state, then
 * through the process-wide one that putPasteboardItems records into. Since that shared state
 * outlives a test and is keyed by pasteboard name, the tests that consult it give their simulated
 * pasteboards different names.
 */
#include <gtest/gtest.h>

#include "Kivo/services/ClipboardOwnWrites.h"
#include "Kivo/services/PasteboardWriting.h"
#include "platform/system/SimulatedPasteboard.h"

namespace kivo {
namespace {

// Copies the characters alone, without a terminating zero, so the results compare equal to flavour
// data.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(ClipboardOwnWritesTests, ChecksAreKeptPerPasteboardAndForgetTheOldest) {
  ClipboardOwnWrites::State state;
  // Seventeen writes are one more than is remembered: count 1 drops out, while 2 to 17 remain.
  for (std::int64_t count = 1; count <= 17; ++count) state.recordWritten(count, "general");
  EXPECT_EQ(state.check("general", 1), ClipboardOwnWrites::Check::foreign);
  EXPECT_EQ(state.check("general", 2), ClipboardOwnWrites::Check::own);
  EXPECT_EQ(state.check("general", 17), ClipboardOwnWrites::Check::own);
  EXPECT_EQ(state.check("find", 17), ClipboardOwnWrites::Check::foreign);

  // Two writes under way at once. While either is open even an unrecorded count such as 99 reads
  // as in progress, and the entry goes only when the second one ends (2, 1, gone).
  state.writing["general"] = 2;
  EXPECT_EQ(state.check("general", 99), ClipboardOwnWrites::Check::inProgress);
  state.endWriting("general");
  EXPECT_EQ(state.check("general", 99), ClipboardOwnWrites::Check::inProgress);
  state.endWriting("general");
  EXPECT_FALSE(state.writing.contains("general"));
  state.endWriting("general");  // an absent name stays absent
  EXPECT_EQ(state.check("general", 99), ClipboardOwnWrites::Check::foreign);
}

TEST(PasteboardWritingTests, RecordedWritesAreOwnAndFailedOnesAreNot) {
  platform::SimulatedPasteboard pasteboard("writing-own");
  std::vector<PasteboardFlavours> items = {{{"public.utf8-plain-text", bytes("a")}}, {}, {{"public.rtf", bytes("b")}}};
  ASSERT_TRUE(putPasteboardItems(items, pasteboard, true));
  auto written = pasteboard.items();
  ASSERT_EQ(written.size(), 3u);  // the empty item keeps its place
  EXPECT_TRUE(written[1].flavours.empty());
  auto check = [&](std::int64_t count) {
    return ClipboardOwnWrites::shared().withState(
        [&](ClipboardOwnWrites::State& state) { return state.check(pasteboard.name(), count); });
  };
  EXPECT_EQ(check(pasteboard.changeCount()), ClipboardOwnWrites::Check::own);

  // Another app takes the pasteboard right after our clear: the write fails and is not ours.
  pasteboard.afterNextClear([&] { pasteboard.copyFromOtherApp({platform::PasteboardItem{{{"public.utf8-plain-text", bytes("x")}}}}); });
  EXPECT_FALSE(putPasteboardItems(items, pasteboard, true));
  // The current change count is now that of the other app's copy, so it must not pass for ours.
  EXPECT_EQ(check(pasteboard.changeCount()), ClipboardOwnWrites::Check::foreign);

  // Items without a flavour: nothing is touched.
  std::int64_t before = pasteboard.changeCount();
  std::vector<PasteboardFlavours> empty(2);
  EXPECT_FALSE(putPasteboardItems(empty, pasteboard, true));
  EXPECT_EQ(pasteboard.changeCount(), before);
  // The text is still the other app's copy from the step above.
  EXPECT_EQ(pasteboard.string(), "x");
}

TEST(PasteboardWritingTests, TextCarriesItsSourceMarkerFirstAndIsNotRecorded) {
  platform::SimulatedPasteboard pasteboard("writing-text");
  ASSERT_TRUE(writePasteboardText("abc", "dk.brenvald.kivo", pasteboard));
  auto items = pasteboard.items();
  ASSERT_EQ(items.size(), 1u);
  ASSERT_EQ(items[0].flavours.size(), 2u);
  EXPECT_EQ(items[0].flavours[0], (platform::PasteboardFlavour{"org.nspasteboard.source", bytes("dk.brenvald.kivo")}));
  EXPECT_EQ(items[0].flavours[1], (platform::PasteboardFlavour{"public.utf8-plain-text", bytes("abc")}));
  // A successful text write leaves no record, so it reads as foreign although Kivo made it.
  EXPECT_EQ(ClipboardOwnWrites::shared().withState([&](ClipboardOwnWrites::State& state) {
              return state.check(pasteboard.name(), pasteboard.changeCount());
            }),
            ClipboardOwnWrites::Check::foreign);
}

TEST(PasteboardWritingTests, ImagesGoOnThePasteboardInAKnownType) {
  const std::vector<std::uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                                         '!', 0xF9, 4, 1, 0, 0, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 'D', 1, 0, ';'};
  auto png = pasteboardImage(gif);
  ASSERT_TRUE(png);
  // GIF is not kept as it is: the picture comes back re-encoded as PNG.
  EXPECT_EQ(png->second, "public.png");
  EXPECT_EQ(imageTypeOf(png->first), "public.png");

  // Seven bytes hold no complete picture, so getting them back unchanged shows that a JPEG is
  // recognised by its start and passed on without being decoded.
  const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
  auto same = pasteboardImage(jpeg);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->second, "public.jpeg");
  EXPECT_EQ(same->first, jpeg);

  EXPECT_FALSE(pasteboardImage(bytes("not an image")));
}

}  // namespace
}  // namespace kivo
