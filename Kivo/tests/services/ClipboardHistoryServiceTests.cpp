/*
 * Runs ClipboardHistoryService from a copy in another app to the stored clip and back to a paste,
 * with a real archive in a temporary folder and a simulated pasteboard, workspace, input and
 * permissions. Nothing advances by itself: copy() moves the clock, changes the pasteboard and
 * ticks the watcher, and settle() lets the service's work and its main queue callbacks finish.
 * Tests then read the history through recent() or texts(), newest first. Changed preferences reach
 * the service through applySettings(). The last test swaps in a file manager whose writes can be
 * made to fail.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>

#include "Kivo/services/ClipboardHistoryService.h"
#include "core/clipboard/ClipboardHistory.h"
#include "platform/foundation/Log.h"
#include "platform/security/Keychain.h"
#include "platform/system/Permissions.h"
#include "platform/system/SimulatedAccessibility.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedPasteboard.h"
#include "platform/system/SimulatedSyntheticInput.h"
#include "platform/system/SimulatedWorkspace.h"

namespace kivo {
namespace {

using platform::PasteboardItem;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Whether any file below the folder holds these bytes.
bool anyFileHolds(const std::filesystem::path& folder, std::string_view needle) {
  // A directory iterator throws on a missing folder, so that case is answered first: no folder, no
  // match. Files are read whole and in binary, so a match cannot be split between two reads.
  if (!std::filesystem::exists(folder)) return false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (contents.find(needle) != std::string::npos) return true;
  }
  return false;
}

// The history service on the simulation: a temporary store folder, a file Keychain, a watcher
// polled by hand and a main queue on a manual clock.
struct ClipboardHistoryServiceTests : ::testing::Test {
  // Members are initialised from top to bottom, and later ones use earlier ones: folder needs
  // root, loop needs clock, loan needs pasteboard and loop, and insertion needs loan. Keep this
  // order when adding a member.
  std::filesystem::path root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "clip-history-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
  }();
  std::filesystem::path folder = root / "data" / "dk.brenvald.kivo";
  std::unique_ptr<platform::Keychain> keychain = platform::makeFileKeychain(root / "keychain");
  platform::ManualClock clock{platform::PlistDate{800000000}};
  platform::RunLoop loop{clock};
  std::unique_ptr<platform::UserDefaults> defaults = platform::makeMemoryDefaults();
  // The name includes the running test's name, so tests do not share a pasteboard.
  platform::SimulatedPasteboard pasteboard{"history-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())};
  platform::SimulatedWorkspace workspace;
  platform::SimulatedSyntheticInput input;
  platform::SimulatedPermissions permissions;
  platform::SimulatedDesktop desktop;
  platform::SimulatedAccessibility accessibility{desktop};
  std::shared_ptr<platform::MemoryLogSink> logs = std::make_shared<platform::MemoryLogSink>();
  ClipboardLoan loan{pasteboard, loop};
  TextInsertion insertion{workspace, input, permissions, loan, loop, ::getpid()};
  std::unique_ptr<ClipboardHistoryService> service;

  void SetUp() override {
    platform::setMainQueue(&loop);
    platform::setLogSink(logs);
    desktop.setTrusted(true);
    // The history is switched on before the service is built, as the service takes its first
    // settings at construction; no applySettings() follows here.
    ClipboardHistory::setEnabled(*defaults, true);
    service = std::make_unique<ClipboardHistoryService>(
        *defaults, pasteboard, workspace,
        std::make_unique<ClipboardArchive>(folder, *keychain, platform::defaultFileManager(), clock), insertion, loop,
        std::nullopt, ClipboardWatcher::Timing::byHand, clock);
    settle();
  }
  void TearDown() override {
    // The service goes first because it still uses the loop, the log sink and the store folder,
    // which are detached or removed after it.
    service.reset();
    platform::setLogSink(nullptr);
    platform::setMainQueue(nullptr);
    std::filesystem::remove_all(root);
  }
  // Background work posts its results to the main queue, and a callback there may start more
  // background work. Each round finishes one such pair, so a chain of up to three is carried
  // through.
  void settle() {
    for (int round = 0; round < 3; ++round) {
      service->waitUntilIdle();
      loop.drain();
    }
  }
  void copy(std::vector<PasteboardItem> items) {
    // A second passes before each copy so that clips get different times and their order in the
    // list is certain.
    clock.advance(std::chrono::seconds(1));
    pasteboard.copyFromOtherApp(std::move(items));
    service->watcher().tick();
    settle();
  }
  std::vector<ClipPreview> recent() {
    std::vector<ClipPreview> clips;
    // The callback writes to a local by reference, so settle() must run it before this function
    // returns. If it did not run, the result would look like an empty history.
    service->recentClips(std::nullopt, [&](std::vector<ClipPreview> listed) { clips = std::move(listed); });
    settle();
    return clips;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> result;
    for (const auto& clip : recent()) result.push_back(clip.summary.text);
    return result;
  }
};

TEST_F(ClipboardHistoryServiceTests, CopiesAreKeptWhileTheHistoryIsOn) {
  copy({PasteboardItem{{{"public.utf8-plain-text", bytes("first")}}}});
  copy({PasteboardItem{{{"public.utf8-plain-text", bytes("second")}}}});
  EXPECT_EQ(texts(), (std::vector<std::string>{"second", "first"}));

  // Writing the preference alone is not enough; the service follows it once applySettings() is
  // called.
  ClipboardHistory::setEnabled(*defaults, false);
  service->applySettings();
  settle();
  copy({PasteboardItem{{{"public.utf8-plain-text", bytes("while off")}}}});
  EXPECT_TRUE(texts().empty());
  EXPECT_FALSE(service->readScreenshotGate());

  ClipboardHistory::setEnabled(*defaults, true);
  service->applySettings();
  settle();
  // The two earlier clips are back, so switching off hid them without deleting them. The copy made
  // meanwhile is absent: it is not picked up afterwards.
  EXPECT_EQ(texts(), (std::vector<std::string>{"second", "first"}));
  EXPECT_TRUE(service->readScreenshotGate());
}

TEST_F(ClipboardHistoryServiceTests, SkippedCopiesLeaveNoTraceOnDisk) {
  copy({PasteboardItem{{{"public.utf8-plain-text", bytes("kept words")}}}});
  // The marker flavour carries no data; its presence alone keeps the copy out. The next copy is
  // skipped because of the source it names. Both texts contain "s3cret", so one search of the
  // folder and the log covers them.
  copy({PasteboardItem{{{"public.utf8-plain-text", bytes("s3cret-Passw0rd")}, {"org.nspasteboard.ConcealedType", {}}}}});
  copy({PasteboardItem{{{"org.nspasteboard.source", bytes("1password.desktop")},
                        {"public.utf8-plain-text", bytes("vault-s3cret")}}}});
  EXPECT_EQ(texts(), (std::vector<std::string>{"kept words"}));
  // Stored clips are sealed; the skipped ones were never written at all.
  EXPECT_FALSE(anyFileHolds(folder, "kept words"));
  EXPECT_FALSE(anyFileHolds(folder, "s3cret"));
  for (const auto& entry : logs->entries()) EXPECT_EQ(entry.message.find("s3cret"), std::string::npos);
}

TEST_F(ClipboardHistoryServiceTests, AClipPutBackIsNotCapturedAgainButMovesToTheTop) {
  PasteboardItem rich{{{"public.html", bytes("<b>a</b>")},
                       {"public.file-url", bytes("file:///tmp/a")},
                       {"public.rtf", bytes("{\\rtf1 a}")},
                       {"public.utf8-plain-text", bytes("a")}}};
  copy({rich});
  copy({PasteboardItem{{{"public.utf8-plain-text", bytes("b")}}}});
  auto clips = recent();
  ASSERT_EQ(clips.size(), 2u);
  const std::int64_t older = clips[1].id;

  // The put-back happens later than both copies, so the older clip can become the newest.
  clock.advance(std::chrono::seconds(5));
  std::optional<bool> written;
  service->writeClip(older, false, [&](bool ok) { written = ok; });
  settle();
  // Comparing the optional with true also fails when the callback never ran.
  ASSERT_EQ(written, true);
  std::vector<std::string> order;
  auto items = pasteboard.items();
  ASSERT_EQ(items.size(), 1u);
  for (const auto& flavour : items[0].flavours) order.push_back(flavour.type);
  // Rich text comes first and plain text last, whatever order the source app used. The file URL of
  // this clip is not put back.
  EXPECT_EQ(order, (std::vector<std::string>{"public.rtf", "public.html", "public.utf8-plain-text"}));
  // The ranking is checked directly with types the pasteboard above does not show: an unknown type
  // stays behind the known rich ones but ahead of the file URL.
  ClipContent::Item stored{{"public.html", {}}, {"public.file-url", {}}, {"public.rtf", {}}, {"com.example.b", {}}};
  std::vector<std::string> ranked;
  for (const auto& flavour : ClipboardHistoryService::orderedFlavours(stored)) ranked.push_back(flavour.first);
  EXPECT_EQ(ranked, (std::vector<std::string>{"public.rtf", "public.html", "com.example.b", "public.file-url"}));

  // This tick sees the change that the service itself made to the pasteboard. Still having two
  // clips afterwards shows that it was not captured as a third.
  service->watcher().tick();
  settle();
  clips = recent();
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0].id, older);
}

TEST_F(ClipboardHistoryServiceTests, PastesThatCannotHappenLeaveTheClipAndSayWhy) {
  // Four by four pixels at 4 bytes each make 64 bytes, with 16 bytes to a row.
  std::vector<std::uint8_t> pixels(4 * 4 * 4, 0xFF);
  auto png = platform::Image::fromPixels(4, 4, pixels, 16)->pngData().value();
  copy({PasteboardItem{{{"public.png", png}}}});
  copy({PasteboardItem{{{"public.utf8-plain-text", bytes("text")}}}});
  auto clips = recent();
  ASSERT_EQ(clips.size(), 2u);
  // The list is newest first, so the text copied last is clips[0] and the image is clips[1].
  const std::int64_t text = clips[0].id, image = clips[1].id;

  std::optional<bool> plain;
  service->clipContent(image, [&](bool ok) { plain = ok; });
  settle();
  EXPECT_EQ(plain, false);
  service->clipContent(text, [&](bool ok) { plain = ok; });
  settle();
  EXPECT_EQ(plain, true);

  logs->clear();
  // An image has no plain text to paste, so the attempt ends before any key is pressed, and the
  // log says why.
  service->pasteClip(image, true);
  settle();
  EXPECT_TRUE(input.keyDowns().empty());
  EXPECT_EQ(logs->messages("clipboard"),
            (std::vector<std::string>{"historikkens post kunne ikke lægges på udklipsholderen"}));

  logs->clear();
  // Secure input keeps the key press from being sent, but the text has already been put on the
  // pasteboard, so the user can still paste it by hand.
  permissions.setSecureInput(true);
  service->pasteClip(text, true);
  settle();
  EXPECT_TRUE(input.keyDowns().empty());
  EXPECT_EQ(pasteboard.string(), "text");
  EXPECT_EQ(logs->messages("clipboard"),
            (std::vector<std::string>{"historikkens indsætning som ren tekst faldt tilbage til kun at kopiere: secureInput"}));

  permissions.setSecureInput(false);
  service->pasteClip(text, false);
  settle();
  // The exact list shows one key press in the whole test: the two refused pastes above sent none.
  EXPECT_EQ(input.keyDowns(), (std::vector<std::pair<std::uint16_t, std::uint64_t>>{{9, 0x100000}}));
}

TEST_F(ClipboardHistoryServiceTests, IgnoredAppsKeepOurTextAndScreenshotsOut) {
  // The return value says at once whether the text is accepted; the storing happens later, so
  // settle() comes before the list is read.
  EXPECT_TRUE(service->recordText("😀"));
  settle();
  EXPECT_EQ(texts(), (std::vector<std::string>{"😀"}));

  // The two entries act separately: Kivo's own identifier makes recordText refuse, and the
  // screenshot launcher's closes the screenshot gate, although the history is still switched on.
  ClipboardHistory::setIgnoredApps(*defaults, {"dk.brenvald.kivo", "com.apple.screenshot.launcher"});
  service->applySettings();
  settle();
  EXPECT_FALSE(service->recordText("🙂"));
  EXPECT_FALSE(service->readScreenshotGate());
}

}  // namespace
}  // namespace kivo

namespace kivo {
namespace {

TEST_F(ClipboardHistoryServiceTests, RetentionFollowsEachGroupsLifetimeWhenSettingsApply) {
  std::vector<std::uint8_t> pixels(4 * 4 * 4, 0x40);
  auto png = platform::Image::fromPixels(4, 4, pixels, 16)->pngData().value();
  copy({PasteboardItem{{{"public.utf8-plain-text", bytes("old text")}}}});
  copy({PasteboardItem{{{"public.png", png}}}});
  // The first two clips are now three days old: inside a week, past a day. The third is copied
  // after the jump and stays within every limit used below.
  clock.advance(std::chrono::hours(24 * 3));
  copy({PasteboardItem{{{"public.utf8-plain-text", bytes("new text")}}}});

  struct Step {
    ClipLifetime text, images;
    std::vector<std::string> kept;  // texts, the image as ""
  };
  // The steps build on each other, since a removed clip does not come back. The limits must
  // therefore tighten from step to step: first nothing goes, then the old text, and last the
  // image, which a month had kept in the second step.
  const Step steps[] = {
      {ClipLifetime::week, ClipLifetime::week, {"new text", "", "old text"}},
      {ClipLifetime::day, ClipLifetime::month, {"new text", ""}},
      {ClipLifetime::day, ClipLifetime::day, {"new text"}},
  };
  for (const auto& step : steps) {
    ClipboardHistory::setLifetime(*defaults, ClipGroup::text, step.text);
    ClipboardHistory::setLifetime(*defaults, ClipGroup::images, step.images);
    service->applySettings();
    settle();
    EXPECT_EQ(texts(), step.kept);
  }
}

TEST_F(ClipboardHistoryServiceTests, CopiesAreAttributedToTheAppActivatedLast) {
  workspace.launch({.processIdentifier = 4201, .bundleIdentifier = "org.example.notes"});
  workspace.setFrontmost(4201);
  // The activation reaches the service through the main queue, so it must be drained before the
  // copy for the clip to get the right source.
  loop.drain();
  copy({PasteboardItem{{{"public.utf8-plain-text", bytes("noted")}}}});
  auto clips = recent();
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_EQ(clips[0].summary.source.bundleID, "org.example.notes");
}

}  // namespace
}  // namespace kivo

namespace kivo {
namespace {

// Fails every write while the data folder's disk is "full"; everything else is the real system.
class FullDataDisk final : public platform::SystemFileManager {
 public:
  bool full = false;
  // While full is set, the write fails before touching the descriptor, so no part of the data
  // lands on disk. The flag can be changed between two copies without building a new service.
  platform::FileResult<std::size_t> write(int descriptor, std::span<const std::uint8_t> bytes) override {
    if (full) return std::unexpected(platform::FileFailure{ENOSPC, "write", {}});
    return SystemFileManager::write(descriptor, bytes);
  }
};

// With the data folder full, 13 of 20 copies were dropped and not a line said so.
TEST_F(ClipboardHistoryServiceTests, ACopyThatCannotBeStoredIsLogged) {
  FullDataDisk disk;
  // Assigning the new service directly would build it while the old one still held the folder and
  // the pasteboard, so the old one is destroyed first.
  service.reset();
  service = std::make_unique<ClipboardHistoryService>(*defaults, pasteboard, workspace,
                                                      std::make_unique<ClipboardArchive>(folder, *keychain, disk, clock),
                                                      insertion, loop, std::nullopt, ClipboardWatcher::Timing::byHand, clock);
  settle();
  copy({PasteboardItem{{{"public.utf8-plain-text", bytes("kept")}}}});
  std::vector<std::uint8_t> pixels(4 * 4 * 4, 0x40);
  auto png = platform::Image::fromPixels(4, 4, pixels, 16)->pngData().value();
  disk.full = true;
  copy({PasteboardItem{{{"public.png", png}}}});
  EXPECT_EQ(texts(), std::vector<std::string>{"kept"});
  // The 28 is ENOSPC, the error the fake disk returned, carried through the archive into the log
  // line.
  EXPECT_EQ(logs->messages("clipboard"), std::vector<std::string>{"udklippet kunne ikke gemmes i historikken: fileSystem 28"});
  disk.full = false;
  // Copying the same image again succeeds, so the failed attempt left nothing behind that would
  // block a later one. In the list below the image appears as an empty text.
  copy({PasteboardItem{{{"public.png", png}}}});
  EXPECT_EQ(texts(), (std::vector<std::string>{"", "kept"}));
  EXPECT_EQ(logs->messages("clipboard").size(), 1u) << "a stored copy says nothing";
}

}  // namespace
}  // namespace kivo
