/*
 * Drives the launcher's clipboard mode from copied data to drawn panel. The fixture copies to a
 * simulated pasteboard, ticks the watcher by hand and lets the service store the clip; the
 * controller, handed that service, lists the clips as rows and shows the selected one in a column
 * beside them. Answers can come after the call that asked for them, so the tests poll with waitFor
 * or settle before they read rows, previews or details. Time is stepped through ui, which lets a
 * test stop halfway through a close. The render tests draw in light and dark and compare the
 * average lightness.
 */
#include <unistd.h>

#include <map>

#include "Kivo/services/ClipboardHistoryService.h"
#include "Kivo/tests/launcher/LauncherModesSupport.h"
#include "core/clipboard/ClipboardHistory.h"
#include "platform/security/Keychain.h"
#include "platform/system/Permissions.h"
#include "platform/system/SimulatedAccessibility.h"
#include "platform/system/SimulatedDesktop.h"
#include "platform/system/SimulatedSyntheticInput.h"

namespace kivo {
namespace {

using testing::ModesLauncher;
using Mode = LauncherController::Mode;

// The launcher over a real clipboard history: an encrypted store in the test's folder, a file
// Keychain, a watcher polled by hand.
struct Clips : ModesLauncher {
  // Members are destroyed in reverse order, so the keychain, the pasteboard and the simulated
  // system outlive the loan, the insertion and the service built from them.
  std::unique_ptr<platform::Keychain> keychain;
  // The process id and the test's name make the pasteboard name differ between tests, also when
  // they run in separate processes at once.
  platform::SimulatedPasteboard otherApps{"modes-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  platform::SimulatedSyntheticInput input;
  platform::SimulatedPermissions permissions;
  platform::SimulatedDesktop desktop;
  platform::SimulatedAccessibility accessibility{desktop};
  std::unique_ptr<ClipboardLoan> loan;
  std::unique_ptr<TextInsertion> insertion;
  std::unique_ptr<ClipboardHistoryService> service;

  // The launcher is deferred until begin(), since its environment needs the service that this body
  // builds. The history is filled before that, so the controller starts with clips already stored.
  explicit Clips(int count) : ModesLauncher(Deferred{}) {
    keychain = platform::makeFileKeychain(folder / "keychain");
    loan = std::make_unique<ClipboardLoan>(otherApps, ui.loop);
    insertion = std::make_unique<TextInsertion>(workspace, input, permissions, *loan, ui.loop, ::getpid());
    desktop.setTrusted(true);
    ClipboardHistory::setEnabled(*defaults, true);
    service = std::make_unique<ClipboardHistoryService>(
        *defaults, otherApps, workspace,
        std::make_unique<ClipboardArchive>(folder / "history", *keychain, platform::defaultFileManager(), ui.clock),
        *insertion, ui.loop, std::nullopt, ClipboardWatcher::Timing::byHand, ui.clock);
    // The watcher's first look takes what the pasteboard holds as already seen.
    service->watcher().tick();
    // Copied in rising order, so the highest number is the newest clip and comes first in the
    // list. A count of 0 leaves the history empty for tests that copy their own content.
    for (int i = 1; i <= count; ++i) copy("clip number " + std::to_string(i));
    begin([this](LauncherController::Environment& env) { env.clipboard = service.get(); });
  }
  // The controller belongs to the base, which is destroyed after this struct's members, yet its
  // environment holds a bare pointer to the service. It is therefore let go first, by hand.
  ~Clips() {
    controller.reset();
    service.reset();
  }
  void copy(const std::string& text) {
    // A second passes before each copy, so no two clips carry the same time and newest first has
    // one answer.
    ui.clock.advance(std::chrono::seconds(1));
    otherApps.copyFromOtherApp({platform::PasteboardItem{{{"public.utf8-plain-text", {text.begin(), text.end()}}}}});
    // With timing by hand the copy is noticed at this tick. The service then finishes its work,
    // and the drain runs what that work left on the loop; draining first could miss it.
    service->watcher().tick();
    service->waitUntilIdle();
    ui.loop.drain();
  }
  std::vector<std::string> stored() {
    // The optional tells "no answer yet" from "an answer with no clips": emplace() fills it even
    // when the list is empty, so the wait below can end.
    std::optional<std::vector<std::string>> texts;
    service->recentClips(std::nullopt, [&](std::vector<ClipPreview> clips) {
      texts.emplace();
      for (const auto& clip : clips) texts->push_back(clip.summary.text);
    });
    waitFor([&] { return texts.has_value(); });
    return texts.value_or(std::vector<std::string>{});
  }
  // Needs at least one stored clip, or the wait for a first item fails. A failed ASSERT here
  // returns from this helper only; the calling test goes on.
  void showAndSettle() {
    controller->showClipboard();
    ASSERT_TRUE(waitFor([&] { return controller->mode() == Mode::clipboard && controller->clipListing().items.size() >= 1; }));
    // The wait above ends at the first item, while the rest of the list, the details or a picture
    // may still be on their way. Twenty rounds of 5 ms give such work at least 100 ms of real
    // time, each round running what has come in.
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      service->waitUntilIdle();
      ui.loop.drain();
    }
  }
};

TEST(LauncherClipboardTests, AShowingThatInterruptsACloseOpensFromTheCardsPoseInItsOwnForm) {
  Clips c(3);
  c.showAndSettle();
  // Plays the opening to its end, so that the close below starts from a card at rest.
  c.ui.advance(1);
  c.ui.loop.drain();
  ASSERT_EQ(c.controller->content().shape().form, PanelShape::Form::clipboard);
  c.controller->close(LauncherController::ClosingStyle::cancel);
  // Far less than the full second other tests give a close, so the card is still on its way out
  // when the shortcut comes.
  c.ui.advance(0.05);
  // The clipboard shortcut again while the card closes: the card turns around where it is, as a
  // clipboard card all the while, and plays its opening rather than a glide between forms.
  c.controller->showClipboard();
  // Gathered with |= at each poll, so a launcher form seen even once along the way fails the test,
  // not just one left at the end.
  bool launcherFormSeen = false;
  ASSERT_TRUE(c.waitFor([&] {
    launcherFormSeen |= c.controller->content().shape().form != PanelShape::Form::clipboard;
    return !c.controller->isClosing() && c.controller->isPanelShown();
  }));
  EXPECT_FALSE(launcherFormSeen);
  EXPECT_EQ(c.controller->mode(), Mode::clipboard);
  EXPECT_FALSE(c.controller->isGlidingForm());
  // The opening is recognised by the card animation on the host's layer; without it the card would
  // merely have jumped into place.
  EXPECT_NE(c.controller->host().layer()->animationForKey(PanelHostView::cardAnimationKey), nullptr);
}

TEST(LauncherClipboardTests, TheNewestNineFirstThenTheWholeHistoryKeepingTheSelection) {
  Clips c(60);
  // Zero means not sampled yet. The first poll that finds clipboard mode counts the rows and
  // selects row 4, once only; the wait then runs until the longer list has replaced the short one.
  std::size_t firstRows = 0;
  c.controller->showClipboard();
  ASSERT_TRUE(c.waitFor([&] {
    if (c.controller->mode() == Mode::clipboard && firstRows == 0) {
      firstRows = c.rowNames().size();
      c.controller->content().results().select(4);
    }
    return c.rowNames().size() > 9;
  }));
  EXPECT_EQ(firstRows, 9u) << "the panel comes up with the nine newest";
  // Sixty are stored and fifty listed, so the rows run from clip number 60 down to clip number 11.
  EXPECT_EQ(c.rowNames().size(), 50u) << "then the history, fifty rows at most";
  EXPECT_EQ(c.rowNames().front(), "clip number 60");
  // Row 4 is clip number 56 in both lists, as the longer one only adds older clips below.
  EXPECT_EQ(c.controller->content().results().selection(), 4) << "the longer list kept the selection";
  EXPECT_EQ(c.controller->content().results().footer(), ResultsView::Footer::clipboard);
  // Typing searches the whole history.
  c.type("number 17");
  EXPECT_EQ(c.rowNames().front(), "clip number 17");
}

TEST(LauncherClipboardTests, TheColumnShowsTheSelectedClipAndIsDrawnOnlyOnChange) {
  Clips c(3);
  c.showAndSettle();
  ClipColumnView& column = c.controller->content().clipColumn();
  EXPECT_FALSE(column.isHidden());
  // The preview is optional and then one of several kinds, so its presence is asserted before it
  // is read; std::get throws if the clip is not shown as text.
  ASSERT_TRUE(column.shownPreview());
  EXPECT_EQ(std::get<ClipColumnView::TextPreview>(*column.shownPreview()).text, "clip number 3");
  ASSERT_TRUE(column.shownDetails());
  EXPECT_EQ(column.shownDetails()->type, ClipDetails(*c.controller->clipListing().preview(
                                                         *c.controller->selectedClipID())).type);
  // The revision counts drawings of the preview. One step down must add exactly one, which also
  // catches a preview drawn twice for a single move.
  int revision = column.previewRevision();
  c.command("moveDown:");
  EXPECT_EQ(std::get<ClipColumnView::TextPreview>(*column.shownPreview()).text, "clip number 2");
  EXPECT_EQ(column.previewRevision(), revision + 1);
  column.showPreview(column.shownPreview());
  EXPECT_EQ(column.previewRevision(), revision + 1) << "the same text again costs nothing";
  // Closing forgets the listing and the column's contents.
  c.controller->close(LauncherController::ClosingStyle::cancel);
  // The contents are dropped once the close has played out, so time is advanced and the loop
  // drained before looking.
  c.ui.advance(1);
  c.ui.loop.drain();
  EXPECT_TRUE(c.controller->clipListing().items.empty());
  EXPECT_FALSE(column.shownPreview());
}

TEST(LauncherClipboardTests, CommandBackspaceDeletesTheClipAndSelectsTheOneInItsPlace) {
  Clips c(4);
  c.showAndSettle();
  c.command("moveDown:");
  ASSERT_EQ(c.controller->content().results().selectedResult()->entry.name, "clip number 3");
  // command() tells whether the key was handled. Row 1 of 4, 3, 2, 1 goes, and clip number 2 moves
  // up into row 1, which stays selected.
  EXPECT_TRUE(c.command("deleteToBeginningOfLine:"));
  // The rows are checked without a wait: the list changes at once, ahead of the store.
  EXPECT_EQ(c.rowNames(), (std::vector<std::string>{"clip number 4", "clip number 2", "clip number 1"}));
  EXPECT_EQ(c.controller->content().results().selectedResult()->entry.name, "clip number 2");
  // Lets the pending deletion reach the store before it is read back, so the next check concerns
  // what is saved and not what is listed.
  c.controller->finishSaves();
  EXPECT_EQ(c.stored(), (std::vector<std::string>{"clip number 4", "clip number 2", "clip number 1"}));
  // The Norwegian text says that something could not be deleted; no such message may have been
  // logged.
  EXPECT_EQ(c.logged("kunne ikke slettes"), 0);
  // The last row deleted selects the new last row; outside clipboard mode the key is the field's.
  c.command("moveDown:");
  c.command("moveDown:");
  EXPECT_TRUE(c.command("deleteToBeginningOfLine:"));
  EXPECT_EQ(c.controller->content().results().selectedResult()->entry.name, "clip number 2");
  c.controller->close(LauncherController::ClosingStyle::cancel);
  c.ui.advance(1);
  c.controller->toggleLauncher();
  EXPECT_FALSE(c.command("deleteToBeginningOfLine:"));
}

TEST(LauncherClipboardTests, TheActionPanelOfAClipOffersPlainTextOnceTheStoreSaysSoAndDeletesFromTheList) {
  Clips c(3);
  c.showAndSettle();
  c.controller->showActions();
  // For a clip the panel does not open within the call, since the store is asked first, hence the
  // wait for the mode.
  ASSERT_TRUE(c.waitFor([&] { return c.controller->mode() == Mode::actions; }));
  auto names = c.rowNames();
  EXPECT_EQ(names.front(), "Paste");
  EXPECT_NE(std::find(names.begin(), names.end(), "Paste as Plain Text"), names.end());
  // selectRow() gives the row's index, so a negative result means there is no such row and
  // runSelection() would act on another one.
  ASSERT_GE(c.selectRow("Delete"), 0);
  c.controller->runSelection();
  EXPECT_EQ(c.controller->mode(), Mode::clipboard) << "back in the list first";
  EXPECT_EQ(c.rowNames(), (std::vector<std::string>{"clip number 2", "clip number 1"}));
  // Two quick openings: the first answer, late, is dropped.
  c.controller->showActions();
  c.controller->cancel();
  // Of the two clips left, row 1 is clip number 1. The first request was made for the row selected
  // earlier, so a late answer that got through would show up as the wrong subject below.
  c.controller->content().results().select(1);
  c.controller->showActions();
  ASSERT_TRUE(c.waitFor([&] { return c.controller->mode() == Mode::actions; }));
  EXPECT_EQ(c.controller->actionPanel()->list.subject.entry.name, "clip number 1");
}

// The clipboard shortcut over an action panel opened from the history closes the panel; the
// launcher shortcut there switches to the idle apps rows, leaving the action panel behind.
TEST(LauncherClipboardTests, TheShortcutsOverAClipsActionPanelAnswerToTheHistory) {
  // Each pass builds its own fixture, and the previous one is gone by then, also after the
  // continue. That matters because both passes use the same pasteboard name.
  for (bool launcher : {false, true}) {
    SCOPED_TRACE(launcher ? "launcher shortcut" : "clipboard shortcut");
    Clips c(3);
    c.showAndSettle();
    c.controller->showActions();
    ASSERT_TRUE(c.waitFor([&] { return c.controller->mode() == Mode::actions; }));
    if (!launcher) {
      c.controller->toggleClipboard();
      EXPECT_TRUE(c.controller->isClosing()) << "the panel stayed up over the clip's actions";
      continue;
    }
    c.controller->toggleLauncher();
    EXPECT_TRUE(c.controller->isPanelShown());
    EXPECT_EQ(c.controller->mode(), Mode::apps);
    EXPECT_FALSE(c.controller->actionPanel());
    // Equal to the idle rows, so nothing of the clip's actions or of the history is left in the
    // list.
    EXPECT_EQ(c.controller->content().results().rows(), c.controller->idleResults());
  }
}

TEST(LauncherClipboardTests, ALongTextIsCountedOverItsWholeContent) {
  Clips c(0);
  std::string text;
  // 400 times four characters makes 1600, enough for the summary to be marked as holding long
  // text.
  for (int i = 0; i < 400; ++i) text += "ord ";
  c.copy(text);
  c.showAndSettle();
  const ClipPreview* preview = c.controller->clipListing().preview(*c.controller->selectedClipID());
  ASSERT_TRUE(preview && preview->summary.hasLongText());
  ClipColumnView& column = c.controller->content().clipColumn();
  // The counts are those of the whole text, not of the summary the preview keeps.
  auto whole = ClipDetails(*preview, std::nullopt, text).size;
  ASSERT_FALSE(whole.empty());
  // The whole text is loaded after the clip is first shown, so the column is polled until its
  // counts match those worked out from the full text.
  ASSERT_TRUE(c.waitFor([&] { return column.shownDetails() && column.shownDetails()->size == whole; }));
  // Proves that the wait meant something: had the summary given the same counts, it would have
  // passed before the whole text was loaded.
  EXPECT_NE(whole, ClipDetails(*preview).size);
}

TEST(LauncherClipboardTests, AnImageClipIsShownSharperAtTheColumnsWidth) {
  Clips c(0);
  // A picture much larger than a row's thumbnail.
  std::vector<std::uint8_t> pixels(900 * 600 * 4, 0);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    // i / 4 is the pixel's number and % 900 its column. Dividing by 4 keeps the value in a byte:
    // the last column, 899, gives 224. The result is a ramp from left to right.
    pixels[i] = static_cast<std::uint8_t>(i / 4 % 900 / 4);
    pixels[i + 1] = 120;
    pixels[i + 2] = 200;
    pixels[i + 3] = 255;
  }
  auto picture = platform::Image::fromPixels(900, 600, pixels, 900 * 4);
  ASSERT_TRUE(picture);
  auto png = picture->pngData();
  ASSERT_TRUE(png);
  // The same steps as copy(), which offers only text, here with PNG data.
  c.ui.clock.advance(std::chrono::seconds(1));
  c.otherApps.copyFromOtherApp({platform::PasteboardItem{{platform::PasteboardFlavour{"public.png", *png}}}});
  c.service->watcher().tick();
  c.service->waitUntilIdle();
  c.ui.loop.drain();
  c.showAndSettle();
  ClipColumnView& column = c.controller->content().clipColumn();
  // Null both when nothing is shown and when the preview is of another kind, so the wait below can
  // ask safely before the picture is there.
  auto shown = [&]() -> const ClipColumnView::ImagePreview* {
    if (!column.shownPreview()) return nullptr;
    return std::get_if<ClipColumnView::ImagePreview>(&*column.shownPreview());
  };
  ASSERT_TRUE(c.waitFor([&] { return shown() && shown()->pixels > 0; }));
  // The room to the right of the split, less 42, turned from points into device pixels by the
  // panel's scale and rounded to a whole number.
  double wanted = std::round((c.controller->content().shape().width() - c.controller->content().shape().columnSplit() -
                              42) * c.controller->panel().backingScaleFactor());
  EXPECT_EQ(shown()->pixels, wanted);
  // The longer side is the one fitted. For a picture of 900 by 600 that is the width, and the
  // height follows at two thirds of it.
  EXPECT_EQ(std::max(shown()->image.pixelWidth(), shown()->image.pixelHeight()), static_cast<int>(wanted));
  auto thumbnail = c.controller->clipThumbnail(*c.controller->selectedClipID());
  ASSERT_TRUE(thumbnail);
  EXPECT_GT(shown()->image.pixelWidth(), thumbnail->pixelWidth());
  // With the content, the details know the stored size.
  ASSERT_TRUE(column.shownDetails());
  ASSERT_FALSE(column.shownDetails()->size.empty());
  EXPECT_NE(column.shownDetails()->size.front().find("KB"), std::string::npos) << column.shownDetails()->size.front();
  // Moving on and back keeps one load per clip: the shown picture stays.
  int revision = column.previewRevision();
  // The same clip is still selected, so refreshing the pane must leave the preview undrawn and the
  // revision as it was.
  c.controller->updatePane();
  EXPECT_EQ(column.previewRevision(), revision);
}

TEST(LauncherClipboardTests, AnImageClipsRowShowsItsThumbnail) {
  Clips c(1);
  // Twice as wide as high, so that a thumbnail forced into a square would fail the comparison of
  // width and height below.
  std::vector<std::uint8_t> pixels(60 * 30 * 4, 0);
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i] = 40;
    pixels[i + 1] = 160;
    pixels[i + 2] = 230;
    pixels[i + 3] = 255;
  }
  auto picture = platform::Image::fromPixels(60, 30, pixels, 60 * 4);
  ASSERT_TRUE(picture);
  auto png = picture->pngData();
  ASSERT_TRUE(png);
  c.ui.clock.advance(std::chrono::seconds(1));
  c.otherApps.copyFromOtherApp({platform::PasteboardItem{{platform::PasteboardFlavour{"public.png", *png}}}});
  c.service->watcher().tick();
  c.service->waitUntilIdle();
  c.ui.loop.drain();
  c.showAndSettle();
  ResultsView& results = c.controller->content().results();
  ASSERT_EQ(results.rows().size(), 2u);
  // The picture is the newest clip; the text clip below it keeps the list's own icon.
  auto image = results.placeRow(0);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->iconSource, ResultsView::RowPlacement::IconSource::custom);
  ASSERT_TRUE(image->customImage);
  EXPECT_GT(image->customImage->size().width, image->customImage->size().height) << "the picture's own shape";
  EXPECT_EQ(results.placeRow(1)->iconSource, ResultsView::RowPlacement::IconSource::cache);
  c.render("launcher-clipboard-image-row-light", platform::Appearance::aqua);
}

// The panel as drawn: its lightness, weighing each pixel by its cover, so that the shadow and
// the clear margin count for little.
double lightness(ModesLauncher& l) {
  auto image = platform::HeadlessDisplay::snapshot(l.controller->panel());
  EXPECT_TRUE(image);
  // A function that returns a value cannot use ASSERT, so a missing snapshot is reported by the
  // EXPECT above and counted as 0.
  if (!image) return 0;
  double sum = 0, cover = 0;
  // Every second pixel in both directions, a quarter of the image, is enough for an average.
  for (int y = 0; y < image->pixelHeight(); y += 2) {
    for (int x = 0; x < image->pixelWidth(); x += 2) {
      auto p = image->pixel(x, y);
      double a = p.alpha / 255.0;
      // The Rec. 709 weights for red, green and blue add up to 1, so the result stays between 0
      // and 255. One opaque white pixel and one fully clear pixel give 255 / 1 = 255, where a
      // plain average would give about half.
      sum += a * (0.2126 * p.red + 0.7152 * p.green + 0.0722 * p.blue);
      cover += a;
    }
  }
  // A wholly clear image has no cover to divide by and counts as 0.
  return cover > 0 ? sum / cover : 0;
}

TEST(LauncherClipboardRenderTests, TheClipboardFormAndTheActionPanelInLightAndDark) {
  const std::string longClip =
      "A longer clip that wraps over several lines in the preview box, so that the column shows how "
      "its text breaks at word boundaries and stops at the last line that fits.";
  // Filled by the light pass and read by the dark one, so aqua has to come first in the loop.
  std::map<std::string, double> light;
  for (auto appearance : {platform::Appearance::aqua, platform::Appearance::darkAqua}) {
    std::string suffix = appearance == platform::Appearance::aqua ? "light" : "dark";
    SCOPED_TRACE(suffix);
    Clips c(5);
    c.copy(longClip);
    c.showAndSettle();
    c.render("launcher-clipboard-column-" + suffix, appearance);
    // The clipboard form: the list on the left, the newest clip in the column on the right.
    const PanelShape& shape = c.controller->content().shape();
    EXPECT_EQ(shape.form, PanelShape::Form::clipboard);
    EXPECT_GT(shape.width(), PanelShape::standard().width());
    EXPECT_GT(shape.columnSplit(), 0);
    EXPECT_NEAR(c.controller->content().frame().width(), shape.width(), 0.5);
    ClipColumnView& column = c.controller->content().clipColumn();
    EXPECT_FALSE(column.isHidden());
    ASSERT_TRUE(column.shownPreview());
    EXPECT_EQ(std::get<ClipColumnView::TextPreview>(*column.shownPreview()).text, longClip);
    EXPECT_EQ(c.rowNames().size(), 6u);
    EXPECT_EQ(c.controller->content().results().footer(), ResultsView::Footer::clipboard);
    // Measured while the list is still up; showActions() replaces what the panel draws. The newest
    // name is kept for the same reason, as the rows are about to become actions.
    double list = lightness(c);
    std::string newest = c.rowNames().front();

    c.controller->showActions();
    ASSERT_TRUE(c.waitFor([&] { return c.controller->mode() == Mode::actions; }));
    c.render("launcher-clipboard-actions-" + suffix, appearance);
    EXPECT_EQ(c.rowNames(), (std::vector<std::string>{"Paste", "Paste as Plain Text", "Copy", "Delete"}));
    EXPECT_EQ(c.controller->content().results().selection(), 0);
    EXPECT_EQ(c.controller->content().results().footer(), ResultsView::Footer::back);
    EXPECT_EQ(c.controller->actionPanel()->list.subject.entry.name, newest);
    double actions = lightness(c);

    if (appearance == platform::Appearance::aqua) {
      light = {{"list", list}, {"actions", actions}};
    } else {
      // On the scale of 0 to 255, a light list at 200 would require a dark one below 160. A
      // missing light value would read as 0 and make the limit -40, which no lightness can pass.
      EXPECT_LT(list, light["list"] - 40) << "the dark list is drawn dark";
      EXPECT_LT(actions, light["actions"] - 40) << "the dark action panel is drawn dark";
    }
  }
}

TEST(LauncherClipboardRenderTests, TheActionPanelOfAFileInLightAndDark) {
  std::optional<double> lightPanel;
  for (auto appearance : {platform::Appearance::aqua, platform::Appearance::darkAqua}) {
    std::string suffix = appearance == platform::Appearance::aqua ? "light" : "dark";
    SCOPED_TRACE(suffix);
    // Terminal, editors and application lookup are fixed here, so the rows do not depend on what
    // is installed on the machine running the test.
    ModesLauncher l([](LauncherController::Environment& env) {
      env.preferredTerminal = [] { return Terminal::terminal; };
      env.installedEditors = [] { return std::vector<InstalledEditor>{}; };
      env.locateApplication = [](const std::string&) { return std::nullopt; };
    });
    std::string report = l.file("Documents/kvartalsrapport.txt");
    l.controller->toggleLauncher();
    // Opened directly on a file result, without a clip store to ask, so the mode and rows are read
    // without a wait.
    l.controller->openActions(SearchResult::fromEntry(AppEntry::forFile(report, {})));
    l.render("launcher-action-panel-" + suffix, appearance);
    // A file reached without a typed query: its verb first, then the file actions in their
    // fixed order, a terminal known, no editor installed, no ranking.
    EXPECT_EQ(l.controller->mode(), Mode::actions);
    EXPECT_EQ(l.rowNames(), (std::vector<std::string>{"Open", "Open With\u2026", "Open in Terminal", "Show in Folder",
                                                      "Copy Path", "Move to\u2026", "Copy to\u2026", "Rename\u2026",
                                                      "Move to Trash"}));
    EXPECT_EQ(l.controller->actionPanel()->list.subject.entry.path, report);
    EXPECT_EQ(l.controller->content().results().selection(), 0);
    EXPECT_EQ(l.controller->content().results().footer(), ResultsView::Footer::back);
    double panel = lightness(l);
    // The first pass is the light one and only records its lightness; the second is compared with
    // it.
    if (!lightPanel) {
      lightPanel = panel;
    } else {
      EXPECT_LT(panel, *lightPanel - 40) << "the dark action panel is drawn dark";
    }
  }
}

}  // namespace
}  // namespace kivo
