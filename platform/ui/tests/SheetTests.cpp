/*
 * Checks where popovers and alert sheets appear, how clicks and keys end them, and what the window
 * beneath still receives. The page fixture supplies a key window filled by a view that counts
 * presses, so a test can tell whether a click got through. Popovers are placed against small
 * anchor views and report their closing through a callback. Alerts are begun on the window and
 * hand the code of the chosen button to a handler. The last test draws both kinds in light and
 * dark and looks for the red title of a destructive button.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Alert.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/ScreenComposite.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

// Counts only the mouse-down, so a full click adds one.
class PressCounter : public View {
 public:
  using View::View;
  void mouseDown(const Event&) override { ++presses; }
  int presses = 0;
};

class FlippedView : public View {
 public:
  using View::View;
  bool isFlipped() const override { return true; }
};

struct PageFixture {
  testing::UIEnvironment env;
  Window window{{300, 200, 500, 400}, WindowStyle::titled | WindowStyle::closable};
  std::shared_ptr<PressCounter> page = std::make_shared<PressCounter>(Rect{0, 0, 500, 400});
  PageFixture() {
    window.setTitle("Settings");
    window.contentView()->addSubview(page);
    window.makeKeyAndOrderFront();
  }
  // The point is in the coordinates of the window given, and the events go straight to that
  // window; nothing picks a window by its place on the screen.
  void click(Window& w, Point p) {
    w.sendEvent(Event::mouse(Event::Type::leftMouseDown, p));
    w.sendEvent(Event::mouse(Event::Type::leftMouseUp, p));
  }
  // The text popover of the pages: a label inside insets of 12.
  std::shared_ptr<Popover> textPopover(const std::string& text) {
    auto controller = std::make_shared<ViewController>();
    auto label = TextField::label(text);
    Size fit = label->fittingSize();
    // The 24 points are the inset of 12 on both sides; the label's frame below starts at the same
    // 12.
    auto box = std::make_shared<View>(Rect{0, 0, fit.width + 24, fit.height + 24});
    label->setFrame({12, 12, fit.width, fit.height});
    box->addSubview(label);
    controller->setView(box);
    controller->setPreferredContentSize(box->frame().size);
    auto popover = std::make_shared<Popover>();
    popover->setBehavior(Popover::Behavior::transient);
    popover->setContentViewController(controller);
    return popover;
  }
};

TEST(Popover, SitsOnTheAskedEdgeOrTheOtherWhenTheScreenEnds) {
  PageFixture f;
  auto badge = std::make_shared<View>(Rect{100, 200, 16, 16});
  auto flipped = std::make_shared<FlippedView>(Rect{300, 200, 16, 16});
  f.page->addSubview(badge);
  f.page->addSubview(flipped);
  auto popover = f.textPopover("Kivo can’t read this folder.");
  Size content = popover->contentSize();
  // Below the anchor: the minimum-Y edge of an unflipped view, the maximum-Y edge of a flipped one.
  popover->show(badge->bounds(), *badge, RectEdge::minY);
  ASSERT_TRUE(popover->isShown());
  Window& shown = *popover->window();
  // Converting to a null view gives window coordinates; adding the window's origin makes them
  // screen coordinates, which the popover's frame uses.
  Rect anchor = badge->convertRectToView(badge->bounds(), nullptr).offsetBy(f.window.frame().minX(), f.window.frame().minY());
  EXPECT_EQ(popover->screenEdge(), RectEdge::minY);
  EXPECT_EQ(shown.frame().maxY(), anchor.minY());
  EXPECT_EQ(shown.frame().height(), content.height + Popover::arrowHeight);
  EXPECT_NEAR(shown.frame().midX(), anchor.midX(), 1);
  EXPECT_GT(shown.level(), f.window.level());
  // The page's window keeps the keyboard while a popover is up, which is why Escape is sent to
  // that window in the next test.
  EXPECT_FALSE(shown.isKeyWindow());
  EXPECT_EQ(shown.contentView()->accessibilityRole(), "AXPopover");
  // In a flipped view the largest Y is the visual bottom. The edge is reported in screen terms, so
  // it reads minY again.
  popover->show(flipped->bounds(), *flipped, RectEdge::maxY);
  EXPECT_EQ(popover->screenEdge(), RectEdge::minY);
  // Too near the bottom of the screen: above the anchor instead.
  f.window.setFrameOrigin({300, 10});
  // The window's origin is now at y 10, so the anchor's lower edge is at screen y 15. The
  // popover's insets alone take 24 points, so it cannot fit below.
  auto low = std::make_shared<View>(Rect{100, 5, 16, 16});
  f.page->addSubview(low);
  popover->show(low->bounds(), *low, RectEdge::minY);
  EXPECT_EQ(popover->screenEdge(), RectEdge::maxY);
  // The anchor's top is at 5 + 16 = 21 in the window, and the popover starts right there.
  EXPECT_EQ(popover->window()->frame().minY(), f.window.frame().minY() + 21);
}

TEST(Popover, ATransientOneClosesOnAClickElsewhereOrEscape) {
  PageFixture f;
  auto anchor = std::make_shared<View>(Rect{100, 200, 16, 16});
  f.page->addSubview(anchor);
  auto popover = f.textPopover("No folder found.");
  int closed = 0;
  popover->onDidClose = [&] { ++closed; };
  popover->show(anchor->bounds(), *anchor, RectEdge::minY);
  // A click inside keeps it.
  Window& own = *popover->window();
  f.click(own, {own.frame().width() / 2, own.frame().height() / 2});
  EXPECT_TRUE(popover->isShown());
  // A click elsewhere closes it, and the click still lands where it was aimed.
  f.click(f.window, {400, 50});
  EXPECT_FALSE(popover->isShown());
  // The click inside the popover did not reach the page; only the one that closed it did.
  EXPECT_EQ(f.page->presses, 1);
  popover->show(anchor->bounds(), *anchor, RectEdge::minY);
  f.window.sendEvent(Event::keyDown(KeyCode::escape, "\x1b"));
  EXPECT_FALSE(popover->isShown());
  // One closing came from the click and one from Escape.
  EXPECT_EQ(closed, 2);
  // An application-defined popover stays until its owner closes it.
  popover->setBehavior(Popover::Behavior::applicationDefined);
  popover->show(anchor->bounds(), *anchor, RectEdge::minY);
  f.click(f.window, {400, 50});
  EXPECT_TRUE(popover->isShown());
  popover->close();
  EXPECT_EQ(closed, 3);
  // A popover that goes away while shown takes its window along.
  popover->show(anchor->bounds(), *anchor, RectEdge::minY);
  // Counted while the popover is shown, so that its window is included.
  std::size_t windows = Application::shared().windows().size();
  popover.reset();
  EXPECT_EQ(Application::shared().windows().size(), windows - 1);
  f.click(f.window, {400, 50});
  // The three clicks outside the popover: the one that closed it, the one the application-defined
  // popover ignored, and this one, which no leftover window catches.
  EXPECT_EQ(f.page->presses, 3);
}

// The delete confirmation of the pages.
std::unique_ptr<Alert> confirmDelete(const std::string& name) {
  // The order of adding decides the codes: Delete answers 1000 and Cancel 1001. Return presses
  // Delete, though it is marked destructive, because it comes first.
  auto alert = std::make_unique<Alert>();
  alert->setMessageText("Delete “" + name + "”?");
  alert->addButtonWithTitle("Delete")->setHasDestructiveAction(true);
  alert->addButtonWithTitle("Cancel");
  return alert;
}

TEST(Alert, ButtonsKeysAndTheOwnerEndTheSheetWithTheirCodes) {
  // Each way to end the sheet gets a fresh window and alert, since ending changes both. The code
  // is the one the handler must receive.
  struct Case {
    const char* what;
    std::function<void(PageFixture&, Window& sheet, Alert& alert)> act;
    int code;
  };
  const Case cases[] = {
      {"Return presses the first button",
       [](PageFixture&, Window& sheet, Alert&) { sheet.sendEvent(Event::keyDown(KeyCode::returnKey, "\r")); }, 1000},
      {"Escape presses Cancel",
       [](PageFixture&, Window& sheet, Alert&) { sheet.sendEvent(Event::keyDown(KeyCode::escape, "\x1b")); }, 1001},
      {"a click on the second button",
       [](PageFixture& f, Window& sheet, Alert& alert) {
         // The button's bounds are converted to the sheet's window coordinates, which click()
         // expects.
         Rect b = alert.buttons()[1]->convertRectToView(alert.buttons()[1]->bounds(), nullptr);
         f.click(sheet, {b.midX(), b.midY()});
       },
       1001},
      {"the owner ends it, as an entry field's Escape does",
       [](PageFixture& f, Window& sheet, Alert&) { f.window.endSheet(sheet, Alert::firstButtonReturn); }, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PageFixture f;
    auto alert = confirmDelete("Work");
    // A list and not a single number, so that a handler called twice would show.
    std::vector<int> answers;
    ASSERT_TRUE(alert->beginSheetModal(f.window, [&](int code) { answers.push_back(code); }));
    // The sheet is still asked about its visibility after it has ended, so the alert that holds it
    // must stay alive until then.
    Window& sheet = alert->window();
    EXPECT_EQ(f.window.attachedSheet(), &sheet);
    EXPECT_EQ(sheet.sheetParent(), &f.window);
    EXPECT_TRUE(sheet.isKeyWindow());
    EXPECT_EQ(sheet.accessibilityRole(), "AXSheet");
    // Under the title bar, centred on the window.
    EXPECT_EQ(sheet.frame().maxY(), f.window.frame().maxY() - Window::titleBarHeight);
    EXPECT_NEAR(sheet.frame().midX(), f.window.frame().midX(), 0.5);
    // The window under the sheet takes no clicks, and no second sheet.
    f.click(f.window, {50, 50});
    EXPECT_EQ(f.page->presses, 0);
    Alert other;
    // The codes are negated here, so an answer from the refused alert would stand out in the list.
    EXPECT_FALSE(other.beginSheetModal(f.window, [&](int code) { answers.push_back(-code); }));
    c.act(f, sheet, *alert);
    EXPECT_EQ(answers, (std::vector<int>{c.code}));
    EXPECT_EQ(f.window.attachedSheet(), nullptr);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(f.window.isKeyWindow());
    f.click(f.window, {50, 50});
    // The same click that was swallowed under the sheet counts now, which shows that the window is
    // free again.
    EXPECT_EQ(f.page->presses, 1);
  }
}

TEST(Alert, AnAccessoryViewSitsUnderTheTextAndMayTakeTheKeyboard) {
  PageFixture f;
  Alert alert;
  alert.setMessageText("Edit entry");
  auto grid = std::make_shared<View>(Rect{0, 0, 360, 60});
  auto field = std::make_shared<TextField>("Meetings");
  field->setEditable(true);
  field->setFrame({0, 30, 360, 22});
  grid->addSubview(field);
  alert.setAccessoryView(grid);
  alert.addButtonWithTitle("Done");
  alert.addButtonWithTitle("Delete")->setHasDestructiveAction(true);
  // Must be set before the sheet begins, because the keyboard goes to the field as it opens.
  alert.setInitialFirstResponder(field.get());
  // Zero is no button's code, so it stands for no answer yet.
  int answer = 0;
  ASSERT_TRUE(alert.beginSheetModal(f.window, [&](int code) { answer = code; }));
  Window& sheet = alert.window();
  // The field edits with the window's field editor in it.
  ASSERT_NE(field->currentEditor(), nullptr);
  // While a text field is being edited its editor holds the keyboard, not the field itself.
  EXPECT_EQ(sheet.firstResponder(), field->currentEditor());
  // Wide enough for the field beside the icon, with the buttons below it.
  EXPECT_GE(sheet.frame().width(), 360 + 100 + 20);
  Rect gridInSheet = grid->convertRectToView(grid->bounds(), nullptr);
  Rect done = alert.buttons()[0]->convertRectToView(alert.buttons()[0]->bounds(), nullptr);
  Rect del = alert.buttons()[1]->convertRectToView(alert.buttons()[1]->bounds(), nullptr);
  // Y grows upwards here, so the larger value lies higher on the sheet.
  EXPECT_GT(gridInSheet.minY(), done.maxY());
  EXPECT_GT(done.minX(), del.maxX());  // the first button at the far right
  EXPECT_EQ(alert.buttons()[0]->keyEquivalent(), "\r");
  EXPECT_TRUE(alert.buttons()[1]->keyEquivalent().empty());  // no Cancel: Escape answers nothing
  sheet.sendEvent(Event::keyDown(KeyCode::escape, "\x1b"));
  EXPECT_EQ(answer, 0);
  f.click(sheet, {del.midX(), del.midY()});
  EXPECT_EQ(answer, Alert::secondButtonReturn);
}

TEST(SheetsAndPopovers, RenderedInLightAndDark) {
  for (bool dark : {false, true}) {
    PageFixture f;
    displayOptions().systemIsDark = dark;
    std::string suffix = dark ? "-dark" : "-light";
    auto anchor = std::make_shared<View>(Rect{220, 300, 16, 16});
    f.page->addSubview(anchor);
    auto popover = f.textPopover("Kivo needs Full Disk Access to read this browser’s bookmarks.");
    popover->show(anchor->bounds(), *anchor, RectEdge::minY);
    testing::writeCompositeArtifact({&f.window, popover->window()}, "popover" + suffix);
    popover->close();

    auto alert = confirmDelete("Work");
    alert->setInformativeText("This can’t be undone.");
    // Drawn before the alert is begun, so this picture shows its window on its own.
    HeadlessDisplay::writeArtifact(alert->window(), "alert" + suffix);
    ASSERT_TRUE(alert->beginSheetModal(f.window, [](int) {}));
    // Windows are painted in the order given, so the sheet comes last to lie on top of its parent.
    auto image = testing::screenComposite({&f.window, &alert->window()});
    ASSERT_TRUE(image);
    testing::writeCompositeArtifact({&f.window, &alert->window()}, "alert-sheet" + suffix);
    // The destructive first button's title is red, not the default button's white on accent.
    Window& sheet = alert->window();
    auto shot = HeadlessDisplay::snapshot(sheet);
    ASSERT_TRUE(shot);
    Rect b = alert->buttons()[0]->convertRectToView(alert->buttons()[0]->bounds(), nullptr);
    int reddish = 0;
    // Samples the middle row of the button in half-point steps, so narrow strokes of the letters
    // are not stepped over. Four points at each end are left out to keep clear of the button's
    // edge.
    for (double x = b.minX() + 4; x < b.maxX() - 4; x += 0.5) {
      // Pixel rows count from the top while view coordinates count up, so the row is turned over:
      // in an image 200 pixels high at scale 1, a middle at y 30 is row 169.
      Rgba8 p = shot->pixel(static_cast<int>(x * shot->scale()),
                            shot->pixelHeight() - 1 - static_cast<int>(b.midY() * shot->scale()));
      // White fails on green and blue, so a title drawn in the default button's colours would
      // leave the count at zero.
      if (p.red > 180 && p.green < 120 && p.blue < 120) ++reddish;
    }
    EXPECT_GT(reddish, 0);
  }
}

}  // namespace
}  // namespace platform
