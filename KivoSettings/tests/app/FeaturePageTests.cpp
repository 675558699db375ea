// How the window opens, feeds and closes a feature page, with a shortcut page of the test's own
// standing in for the menu search page.
#include <gtest/gtest.h>

#include "KivoSettings/app/FeaturePages.h"
#include "KivoSettings/app/SettingsWindow.h"
#include "KivoSettings/controls/SettingsColors.h"
#include "KivoSettings/controls/ShortcutPage.h"
#include "KivoSettings/controls/SystemHotKeys.h"
#include "KivoSettings/tests/support/RecordingChannel.h"
#include "QorApp/tests/QorAppTestSupport.h"
#include "core/settings/Edition.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;

class MenuSearchTestPage final : public ShortcutPage {
 public:
  explicit MenuSearchTestPage(const FeaturePageContext& context)
      : ShortcutPage("kivo.menuSearchOverlay", "kivo.menuSearchOverlay.done", context.header, context.sectionWidth,
                     ShortcutOwner::menuSearch, "Opens a search of the front app\u2019s menus.") {
    buildRows({});
    onRecord = [send = context.recordShortcut](Shortcut shortcut) {
      return send(shortcut, Message::applyMenuSearchShortcut);
    };
    onRecordingChanged = context.recordingChanged;
  }
  using ShortcutPage::apply;
  void apply(const std::optional<SettingsReply>& reply, bool opening) override {
    applied.push_back(opening);
    if (!reply) {
      ShortcutPage::apply(std::nullopt, false, std::nullopt, false);
      return;
    }
    ShortcutPage::apply(reply->menuSearchShortcut, reply->menuSearchEnabled.value_or(false),
                        reply->menuSearchShortcutShadowedBy, reply->menuSearchShortcutIsTaken.value_or(false));
  }
  std::vector<bool> applied;
};

struct PageFixture {
  qor::testing::SettingsEnvironment env;
  std::shared_ptr<testing::RecordingChannel> channel = std::make_shared<testing::RecordingChannel>();
  std::unique_ptr<SettingsWindow> window;
  SettingsReply status;

  PageFixture() {
    platform::SystemPlatform::startSimulated();
    SystemHotKeys::resetForTesting();
    // In front of the program's own menu search page, which the lookup would find first.
    auto& entries = featurePageEntries();
    entries.insert(entries.begin(), {KivoModule::menuSearch, "Menu Search", Message::menuSearchStatus,
                                     PageOpening::closedUnlessOn, false,
                                     [](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                                       return std::make_shared<MenuSearchTestPage>(context);
                                     }});
    status.menuSearchEnabled = true;
    status.hasAccessibility = true;
    status.menuSearchShortcut = Shortcut{46, Shortcut::command | Shortcut::shift};
    channel->answer = [this](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
      if (message == Message::menuSearchStatus) return status;
      if (message == Message::applyMenuSearchShortcut) {
        SettingsReply reply = status;
        reply.menuSearchShortcut = Shortcut{49, Shortcut::control};
        reply.menuSearchShortcutShadowedBy = ShortcutOwner::launcher;
        (void)request;
        return reply;
      }
      return SettingsReply{};
    };
    window = std::make_unique<SettingsWindow>(env.appearance, SettingsColors::tabAccent(),
                                              [](KivoModule module) { return Edition::includes(module); });
    window->setClient(channel);
    window->makeKeyAndOrderFront();
  }
  ~PageFixture() {
    window.reset();
    featurePageEntries().erase(featurePageEntries().begin());
    SystemHotKeys::resetForTesting();
    platform::SystemPlatform::stop();
  }
  MenuSearchTestPage* page() { return static_cast<MenuSearchTestPage*>(window->featurePage(KivoModule::menuSearch)); }
};

TEST(FeaturePageTests, TheRowButtonOpensThePageWhichGlidesInAndDoneGlidesItOut) {
  PageFixture f;
  ASSERT_TRUE(f.window->selectTab("Features"));
  f.window->applyStatus(KivoModule::menuSearch, f.status);
  auto* button = f.window->featureButton(KivoModule::menuSearch);
  ASSERT_FALSE(button->isHidden());
  button->performClick();
  ASSERT_NE(f.page(), nullptr);
  EXPECT_EQ(f.window->shownOverlay(), f.page());
  EXPECT_EQ(f.page()->applied, std::vector<bool>{true});
  EXPECT_EQ(f.page()->recorder().label().stringValue(), "Shift+Super+M");
  EXPECT_TRUE(f.page()->drawsEdge()) << "the edge shows while the page glides";
  f.env.advance(0.11);
  EXPECT_TRUE(f.page()->glideOffset().has_value());
  f.env.advance(0.12);
  EXPECT_FALSE(f.page()->drawsEdge());
  f.window->layoutIfNeeded();
  platform::HeadlessDisplay::writeArtifact(*f.window, "settings-shortcut-page-light");

  // A later status shows on the page while it is on show; the feature going off closes it.
  f.status.menuSearchShortcutIsTaken = true;
  f.window->applyStatus(KivoModule::menuSearch, f.status);
  EXPECT_EQ(f.page()->applied, (std::vector<bool>{true, false}));
  EXPECT_EQ(f.page()->shortcutNote().stringValue(), "Another app is using this shortcut. Choose another.");
  f.window->sendEvent(platform::Event::keyDown(platform::KeyCode::escape, "\x1b"));
  EXPECT_EQ(f.window->shownOverlay(), nullptr) << "Escape is Done";
  f.env.advance(0.3);
  EXPECT_TRUE(f.page()->isHidden());

  // Off: the page does not open, and the row's button is gone.
  f.status.menuSearchEnabled = false;
  f.window->applyStatus(KivoModule::menuSearch, f.status);
  EXPECT_TRUE(button->isHidden());
  f.window->openFeaturePage(KivoModule::menuSearch);
  EXPECT_EQ(f.window->shownOverlay(), nullptr);
}

TEST(FeaturePageTests, APageThatOpensOnlyWhileOnShowsKivosAnswerOnTheRowBeforeItIsMade) {
  PageFixture f;
  ASSERT_TRUE(f.window->selectTab("Features"));
  auto* toggle = f.window->featureSwitch(KivoModule::menuSearch);
  auto* button = f.window->featureButton(KivoModule::menuSearch);
  // The row still shows menu search on; Kivo now says it is off.
  f.window->applyStatus(KivoModule::menuSearch, f.status);
  ASSERT_TRUE(toggle->isOn());
  f.status.menuSearchEnabled = false;
  f.window->openFeaturePage(KivoModule::menuSearch);
  EXPECT_EQ(f.page(), nullptr) << "no page is made for a feature that is off";
  EXPECT_FALSE(toggle->isOn());
  EXPECT_TRUE(button->isHidden());
  // Turned on in the launcher meanwhile: the row follows and the page opens.
  f.status.menuSearchEnabled = true;
  f.window->openFeaturePage(KivoModule::menuSearch);
  EXPECT_TRUE(toggle->isOn());
  EXPECT_FALSE(button->isHidden());
  ASSERT_NE(f.page(), nullptr);
  EXPECT_EQ(f.window->shownOverlay(), f.page());
  EXPECT_EQ(f.page()->applied, std::vector<bool>{true});
  auto sent = f.channel->messages();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), Message::menuSearchStatus), 2) << "one question per opening";
}

// A page taller than the Features tab (but not than the screen): many rows and a footer.
class TallTestPage final : public FeaturePage {
 public:
  explicit TallTestPage(const FeaturePageContext& context, int rows = 12)
      : FeaturePage("kivo.calculatorOverlay", "kivo.calculatorOverlay.done", context.header, context.sectionWidth) {
    for (int i = 0; i < rows; ++i) {
      auto row = platform::TextField::label("Row " + std::to_string(i + 1));
      row->setTranslatesAutoresizingMaskIntoConstraints(false);
      platform::LayoutConstraint::activate({platform::widthAnchor(*row).equalToConstant(context.sectionWidth),
                                  platform::heightAnchor(*row).equalToConstant(40)});
      content().addView(row);
    }
    restore = std::make_shared<platform::Button>("Restore Defaults");
    setFooter(restore);
  }
  void apply(const std::optional<SettingsReply>&, bool) override {}
  std::shared_ptr<platform::Button> restore;
};

// A tall test page of `rows` rows under the calculator's module, in front of the fixture's own
// page and the program's calculator page for one test; gone again at its end.
struct RegisteredTallPage {
  explicit RegisteredTallPage(int rows) {
    auto& entries = featurePageEntries();
    entries.insert(entries.begin(), {KivoModule::calculator, "Calculator", Message::calculatorStatus, PageOpening::always,
                                     false, [rows](const FeaturePageContext& context) -> std::shared_ptr<FeaturePage> {
                                       return std::make_shared<TallTestPage>(context, rows);
                                     }});
  }
  ~RegisteredTallPage() { featurePageEntries().erase(featurePageEntries().begin()); }
  RegisteredTallPage(const RegisteredTallPage&) = delete;
  RegisteredTallPage& operator=(const RegisteredTallPage&) = delete;
};

TEST(FeaturePageTests, APageTallerThanTheTabGrowsTheWindowUntilItGoesAgain) {
  PageFixture f;
  const RegisteredTallPage registered(12);
  ASSERT_TRUE(f.window->selectTab("Features"));
  f.window->layoutIfNeeded();
  platform::Rect before = f.window->frame();
  f.window->openFeaturePage(KivoModule::calculator);
  f.env.advance(1);
  f.window->layoutIfNeeded();
  auto* page = static_cast<TallTestPage*>(f.window->featurePage(KivoModule::calculator));
  ASSERT_NE(page, nullptr);
  // Everything of the page, its footer and Done included, lies inside the window's content.
  auto* content = f.window->contentView();
  for (platform::View* view : {static_cast<platform::View*>(page->restore.get()), static_cast<platform::View*>(&page->doneButton())}) {
    platform::Rect inWindow = view->convertRectToView(view->bounds(), nullptr);
    EXPECT_GE(inWindow.minY(), content->bounds().minY()) << "below the window's bottom edge";
  }
  EXPECT_GT(f.window->frame().height(), before.height());
  EXPECT_EQ(f.window->frame().maxY(), before.maxY()) << "the top edge stays";
  platform::HeadlessDisplay::writeArtifact(*f.window, "settings-tall-page");

  page->doneTapped();
  f.env.advance(1);
  EXPECT_EQ(f.window->frame(), before) << "the window goes back once the page has glided out";
}

// A page taller than the screen: the window grows only as far as the screen's visible frame
// (moving up to stay on it) and the page is cut at the window's bottom edge.
TEST(FeaturePageTests, APageTallerThanTheScreenKeepsTheWindowOnTheScreen) {
  PageFixture f;
  const RegisteredTallPage registered(40);
  auto visible = platform::Screen::main()->visibleFrame;
  ASSERT_TRUE(f.window->selectTab("Features"));
  f.window->layoutIfNeeded();
  // Low on the screen, so that growing down would leave it at once.
  f.window->setFrameOrigin({visible.minX() + 40, visible.minY() + 60});
  f.window->openFeaturePage(KivoModule::calculator);
  f.env.advance(1);
  f.window->layoutIfNeeded();
  auto* page = static_cast<TallTestPage*>(f.window->featurePage(KivoModule::calculator));
  ASSERT_NE(page, nullptr);
  ASSERT_GT(page->fittingSize().height, visible.height()) << "the page is taller than the screen";
  platform::Rect frame = f.window->frame();
  EXPECT_GE(frame.minY(), visible.minY());
  EXPECT_LE(frame.maxY(), visible.maxY());
  EXPECT_NEAR(frame.height(), visible.height(), 1) << "as tall as the screen allows";
  EXPECT_EQ(frame.minX(), visible.minX() + 40) << "it moves up only";
  // The page's top (its header) shows; what does not fit lies below the window's bottom edge.
  platform::View& header = *page->content().stack().arrangedSubviews().front();
  platform::Rect headerInWindow = header.convertRectToView(header.bounds(), nullptr);
  EXPECT_LE(headerInWindow.maxY(), f.window->contentView()->bounds().maxY());
  EXPECT_GT(headerInWindow.minY(), f.window->contentView()->bounds().maxY() - 200);
  platform::HeadlessDisplay::writeArtifact(*f.window, "settings-page-taller-than-the-screen");
  // Escape still reaches Done, and the window gets its own height back, on the screen.
  f.window->cancelOperation();
  f.env.advance(1);
  EXPECT_LT(f.window->frame().height(), visible.height());
  EXPECT_GE(f.window->frame().minY(), visible.minY());
}

TEST(FeaturePageTests, ARecordedShortcutGoesToKivoAndTheNoteNamesWhoHoldsIt) {
  PageFixture f;
  ASSERT_TRUE(f.window->selectTab("Features"));
  f.window->openFeaturePage(KivoModule::menuSearch);
  auto& page = *f.page();
  ASSERT_TRUE(page.recorder().accessibilityPerformPress());
  EXPECT_EQ(f.channel->messages().back(), Message::suspendHotKey);
  EXPECT_TRUE(SystemHotKeys::paused());
  f.window->sendEvent(platform::Event::keyDown(platform::KeyCode::k, "k", platform::ModifierFlag::option));
  EXPECT_FALSE(SystemHotKeys::paused());
  ASSERT_EQ(f.channel->sent.back().message, Message::applyMenuSearchShortcut);
  EXPECT_EQ(f.channel->sent.back().request.shortcut, (Shortcut{40, Shortcut::option}));
  // Kivo gave the chord to the launcher: the page shows Kivo's chord and the note in red.
  EXPECT_EQ(page.recorder().label().stringValue(), "Ctrl+Space");
  EXPECT_EQ(page.shortcutNote().stringValue(), "Kivo\u2019s launcher is using this shortcut. Choose another.");
  EXPECT_EQ(page.shortcutNote().textColor(), platform::DynamicColor::systemRed());
  // An owner that ranks after this page's is no clash of this page's.
  EXPECT_EQ(page.noteText(ShortcutOwner::instantSend, false), page.explanation());
  // Disabling the recorder while it records ends the recording.
  ASSERT_TRUE(page.recorder().accessibilityPerformPress());
  page.apply(std::nullopt, false, std::nullopt, false);
  EXPECT_FALSE(page.recorder().isRecording());
  EXPECT_FALSE(SystemHotKeys::paused());
  EXPECT_EQ(page.recorder().label().stringValue(), "Ctrl+Space") << "no shortcut given keeps the last one";
}

}  // namespace
}  // namespace kivo
