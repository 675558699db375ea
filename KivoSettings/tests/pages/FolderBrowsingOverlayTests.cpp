/*
 * Checks that the folder browsing page sends its complete settings on a change and shows what Kivo
 * answers. In the first test the answer keeps a stored copy, so a key press goes out as a request,
 * changes that copy and comes back to the switches. The second test gives no answer and applies
 * settings by hand.
 */
#include "KivoSettings/pages/FolderBrowsingOverlay.h"

#include <gtest/gtest.h>

#include "KivoSettings/tests/pages/PageTestSupport.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;
using O = FolderBrowsingOption;

TEST(FolderBrowsingOverlayTests, EachSwitchSendsTheWholeSettingsAndKivosAnswerShows) {
  testing::PageWindowFixture f;
  FolderBrowsingSettings stored;
  // `off` lists the options that are turned off, so an option missing from it is on.
  stored.off = {O::rename};
  f.answer([&](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
    // Takes over the whole request, so settings missing from it would be lost and show up in the
    // next answer.
    if (message == Message::setFolderBrowsingSettings) stored = *request.folderBrowsing;
    SettingsReply reply;
    reply.isEnabled = false;  // the page opens whatever the flag says
    reply.folderBrowsing = stored;
    return reply;
  });
  auto* page = f.open<FolderBrowsingOverlay>(KivoModule::folderBrowsing);
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(f.shows(KivoModule::folderBrowsing));
  for (O option : FolderBrowsingOptions::allCases) {
    EXPECT_EQ(page->toggle(option).isOn(), option != O::rename);
    EXPECT_TRUE(page->toggle(option).isEnabled());
  }
  f.render("folder-browsing-page-typical");

  // Keyboard alone: Tab to "Move to Trash", Space turns it off, Space again on.
  ASSERT_TRUE(f.tabTo("kivo.folderBrowsingOverlay.moveToTrash"));
  f.key(platform::KeyCode::space, " ");
  f.key(platform::KeyCode::space, " ");
  auto sent = f.requestsOf(Message::setFolderBrowsingSettings);
  ASSERT_EQ(sent.size(), 2u);
  // The first press adds one option and keeps `rename`; the second takes just that one out again.
  EXPECT_EQ(sent[0].folderBrowsing->off, (std::set<O>{O::rename, O::moveToTrash}));
  EXPECT_EQ(sent[1].folderBrowsing->off, (std::set<O>{O::rename}));
  EXPECT_TRUE(page->toggle(O::moveToTrash).isOn());
}

TEST(FolderBrowsingOverlayTests, NoSettingsTurnEverySwitchOffDisabledAndKeepTheLastKnown) {
  testing::PageWindowFixture f;
  auto* page = f.open<FolderBrowsingOverlay>(KivoModule::folderBrowsing);
  ASSERT_NE(page, nullptr);
  for (O option : FolderBrowsingOptions::allCases) {
    EXPECT_FALSE(page->toggle(option).isOn());
    EXPECT_FALSE(page->toggle(option).isEnabled());
    EXPECT_TRUE(page->toggle(option).hasAppliedState()) << "so the first answer slides the knobs";
  }
  f.render("folder-browsing-page-unanswered");
  FolderBrowsingSettings known;
  known.off = {O::typedPaths};
  // `folderLine` is not in `off`, so its switch goes from off to on and its knob slides.
  page->apply(known);
  EXPECT_TRUE(page->toggle(O::folderLine).isAnimating());
  // The type is spelled out to make clear that this means no settings, not default ones.
  page->apply(std::optional<FolderBrowsingSettings>{});
  EXPECT_FALSE(page->toggle(O::folderLine).isEnabled());
  // The switches go dead, but the last known settings stay in the page.
  EXPECT_EQ(page->settings(), known);
}

}  // namespace
}  // namespace kivo
