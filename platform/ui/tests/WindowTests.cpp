/*
 * Checks how a window routes key, mouse and scroll events, moves its first responder and sizes or
 * animates its frame, and how activation and appearance changes spread from the application. Each
 * test creates a testing::UIEnvironment before anything else, so it outlives the windows and views
 * declared after it. The event tests hand synthetic events to sendEvent and then compare the log
 * of a recording view, or counters raised by callbacks. The menu, activation and appearance tests
 * also go through the shared Application, so their steps build on the state left by the steps
 * before.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

// Records what reaches it.
class Probe : public View {
 public:
  // With focusable false the view refuses first responder status but still receives mouse and
  // scroll events.
  explicit Probe(Rect frame, bool focusable = true) : View(frame), focusable_(focusable) {}
  bool acceptsFirstResponder() const override { return focusable_; }
  void keyDown(const Event& e) override {
    log.push_back("key " + std::to_string(e.keyCode));
    // Passing the key to the base class lets it travel on as unhandled. Without passKeys the probe
    // swallows it after logging.
    if (passKeys) View::keyDown(e);
  }
  // The flags are logged in decimal, so shift alone, bit 17, reads as "flags 131072".
  void flagsChanged(const Event& e) override { log.push_back("flags " + std::to_string(e.modifierFlags)); }
  void mouseDown(const Event&) override { log.push_back("down"); }
  void mouseDragged(const Event&) override { log.push_back("drag"); }
  void mouseUp(const Event&) override { log.push_back("up"); }
  // The cast drops any fraction towards zero: -3 gives "scroll -3", while -0.5 would give "scroll
  // 0".
  void scrollWheel(const Event& e) override { log.push_back("scroll " + std::to_string(int(e.scrollingDeltaY))); }
  void cancelOperation() override {
    log.push_back("cancel");
    // Logged first and passed on second, so the entry is there even when the window closes in
    // response.
    if (passCancel) View::cancelOperation();
  }
  std::vector<std::string> log;
  bool passKeys = false;
  bool passCancel = true;

 private:
  bool focusable_;
};

// Closes when the cancel action reaches it, which gives the end of the responder chain a visible
// effect.
class ClosingWindow : public Window {
 public:
  using Window::Window;
  void cancelOperation() override { close(); }
};

TEST(Window, KeysGoToTheFirstResponderAndEscapeBecomesCancel) {
  testing::UIEnvironment env;
  ClosingWindow window({0, 0, 300, 200}, WindowStyle::titled | WindowStyle::closable);
  auto probe = std::make_shared<Probe>(Rect{10, 10, 50, 50});
  window.contentView()->addSubview(probe);
  window.makeKeyAndOrderFront();
  EXPECT_TRUE(window.isKeyWindow());
  ASSERT_TRUE(window.makeFirstResponder(probe.get()));

  window.sendEvent(Event::keyDown(0, "a"));
  window.sendEvent(Event::flagsChanged(ModifierFlag::shift));
  // passKeys is still false here, so the key stops at the probe and no cancel entry follows.
  EXPECT_EQ(probe->log, (std::vector<std::string>{"key 0", "flags 131072"}));

  // Escape that nobody handles travels to the window, which sends the cancel action from the
  // first responder up the chain; this window closes on it.
  probe->passKeys = true;
  window.sendEvent(Event::keyDown(KeyCode::escape, "\x1b"));
  // The probe logs the key before passing it on, and the cancel comes back to it afterwards, so
  // "cancel" is the last entry.
  EXPECT_EQ(probe->log.back(), "cancel");
  EXPECT_FALSE(window.isVisible());
  EXPECT_FALSE(window.isKeyWindow());
}

TEST(Window, MouseDragAndUpFollowThePressedView) {
  testing::UIEnvironment env;
  Window window({0, 0, 300, 200}, WindowStyle::borderless);
  auto left = std::make_shared<Probe>(Rect{0, 0, 100, 200}, false);
  auto right = std::make_shared<Probe>(Rect{100, 0, 200, 200}, false);
  window.contentView()->addSubview(left);
  window.contentView()->addSubview(right);
  window.sendEvent(Event::mouse(Event::Type::leftMouseDown, {50, 50}));
  // x = 250 lies over the right view, yet the drag and the release still belong to the left one,
  // which took the press.
  window.sendEvent(Event::mouse(Event::Type::leftMouseDragged, {250, 50}));
  window.sendEvent(Event::mouse(Event::Type::leftMouseUp, {250, 50}));
  // Scrolling goes by the pointer instead: x = 150 falls in the right view, which spans 100 to
  // 300.
  window.sendEvent(Event::scroll({150, 20}, 0, -3));
  EXPECT_EQ(left->log, (std::vector<std::string>{"down", "drag", "up"}));
  EXPECT_EQ(right->log, (std::vector<std::string>{"scroll -3"}));
}

TEST(Window, KeyEquivalentsReachViewsThenTheMainMenu) {
  testing::UIEnvironment env;
  Window window({0, 0, 300, 200}, WindowStyle::titled);
  window.makeKeyAndOrderFront();
  int saved = 0, opened = 0;
  auto button = std::make_shared<Button>("Save");
  button->setKeyEquivalent("s");
  button->setKeyEquivalentModifierMask(ModifierFlag::command);
  // The button is never clicked, so this counter rises only through the key equivalent.
  button->onAction = [&](Control&) { ++saved; };
  window.contentView()->addSubview(button);

  auto menu = std::make_shared<Menu>();
  auto item = menu->addItem("Settings…", "openSettings:", ",");
  Application::shared().setMainMenu(menu);
  // No target: the action travels the responder chain to whoever answers it.
  window.setActionHandler("openSettings:", [&](Responder*) { ++opened; });

  window.sendEvent(Event::keyDown(1, "s", ModifierFlag::command));
  window.sendEvent(Event::keyDown(43, ",", ModifierFlag::command));
  window.sendEvent(Event::keyDown(43, ",", ModifierFlag::command | ModifierFlag::shift));  // not the chord
  // Of the three chords the first saves and the second opens settings. The third has shift added
  // and matches nothing, because the modifiers must agree exactly.
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(opened, 1);

  // A disabled item no longer answers its chord, so the count stays at 1.
  item->setEnabled(false);
  window.sendEvent(Event::keyDown(43, ",", ModifierFlag::command));
  EXPECT_EQ(opened, 1);
}

TEST(Window, FirstResponderChangesAskBothSides) {
  testing::UIEnvironment env;
  Window window({0, 0, 300, 200}, WindowStyle::titled);
  auto a = std::make_shared<Probe>(Rect{0, 0, 10, 10});
  auto refuses = std::make_shared<Probe>(Rect{20, 0, 10, 10}, false);
  window.contentView()->addSubview(a);
  window.contentView()->addSubview(refuses);
  EXPECT_TRUE(window.makeFirstResponder(a.get()));
  // A refused request leaves the present first responder in place instead of clearing it.
  EXPECT_FALSE(window.makeFirstResponder(refuses.get()));
  EXPECT_EQ(window.firstResponder(), a.get());
  // Taking the focused view out of the tree hands focus back to the window itself, so no removed
  // view goes on receiving keys.
  a->removeFromSuperview();
  EXPECT_EQ(window.firstResponder(), &window);
}

TEST(Window, FrameAnimationRunsOnTheMediaClockWithOneCompletion) {
  testing::UIEnvironment env;
  Window window({100, 100, 400, 300}, WindowStyle::borderless);
  int resizes = 0, completions = 0;
  window.observeResize([&] { ++resizes; });
  AnimationContext::runAnimationGroup(
      [&](AnimationContext& context) {
        context.duration = 0.22;
        context.timingFunction = TimingFunction::easeInEaseOut();
        window.animateFrame({100, 0, 400, 400});
      },
      [&] { ++completions; });
  // Starting the animation moves nothing by itself; the frame changes only as the clock advances.
  EXPECT_EQ(window.frame().height(), 300);
  env.advance(0.11);
  // Half-way in time is half-way in height on a symmetric curve.
  EXPECT_NEAR(window.frame().height(), 350, 0.01);
  EXPECT_EQ(completions, 0);
  // The two advances add up to the full 0.22, so the frame must land exactly on its target and the
  // completion must run.
  env.advance(0.11);
  EXPECT_EQ(window.frame(), (Rect{100, 0, 400, 400}));
  EXPECT_EQ(completions, 1);
  // One resize for each of the two advances, none for starting the group.
  EXPECT_EQ(resizes, 2);
  env.advance(1);
  EXPECT_EQ(completions, 1);

  // A group that moves nothing still completes, one media step later.
  AnimationContext::runAnimationGroup([](AnimationContext&) {}, [&] { ++completions; });
  EXPECT_EQ(completions, 1);
  // Advancing by zero still runs a media step. The completion is delivered from that step, never
  // from inside runAnimationGroup.
  env.advance(0);
  EXPECT_EQ(completions, 2);
}

TEST(Window, ContentSizeKeepsTheTopEdge) {
  testing::UIEnvironment env;
  Window window({0, 100, 300, 200}, WindowStyle::titled);
  // The rectangle given to the constructor is the content's: 200 points of content plus 28 of
  // title bar make 228, with the top edge at 328.
  EXPECT_EQ(window.frame(), (Rect{0, 100, 300, 228}));
  window.setContentSize({300, 250});
  // The frame grows by 50 to 278, and the origin drops from 100 to 50 so that the top edge stays
  // at 328.
  EXPECT_EQ(window.frame(), (Rect{0, 50, 300, 278}));
  EXPECT_EQ(window.contentView()->frame(), (Rect{0, 0, 300, 250}));
  window.setStyleMask(window.styleMask() | WindowStyle::fullSizeContentView);
  // The content now reaches under the title bar and takes the whole frame height, 250 + 28.
  EXPECT_EQ(window.contentView()->frame().height(), 278);
}

TEST(Application, BecomingActiveIsToldOnceEachTimeTheProgramComesBack) {
  testing::UIEnvironment env;
  auto& app = Application::shared();
  int told = 0;
  auto token = app.observeDidBecomeActive([&] { ++told; });
  // The told field is the running total after the step, not the number of calls the step makes.
  // The order of the rows matters, since each starts from the activation the previous one left.
  struct Step {
    const char* what;
    std::function<void()> act;
    bool active;
    int told;
  } steps[] = {
      {"the display gives us the keyboard", [&] { app.displayDidChangeActivation(true); }, true, 1},
      {"again, while active", [&] { app.displayDidChangeActivation(true); }, true, 1},
      {"activating while active", [&] { app.activate(); }, true, 1},
      {"another program takes it", [&] { app.displayDidChangeActivation(false); }, false, 1},
      {"we activate ourselves", [&] { app.activate(); }, true, 2},
      {"we step back", [&] { app.deactivate(); }, false, 2},
      {"the display gives it back", [&] { app.displayDidChangeActivation(true); }, true, 3},
  };
  for (const auto& step : steps) {
    step.act();
    EXPECT_EQ(app.isActive(), step.active) << step.what;
    EXPECT_EQ(told, step.told) << step.what;
  }
  app.removeDidBecomeActiveObserver(token);
  // Only a change from inactive to active is announced, so the program must step back first;
  // otherwise activate would prove nothing about the removed observer.
  app.deactivate();
  app.activate();
  EXPECT_EQ(told, 3) << "a removed observer hears nothing";
}

TEST(Appearance, BestMatchAndInheritance) {
  testing::UIEnvironment env;
  auto graphite = Appearance::make("Graphite", {});
  // The second argument names what the appearance falls back on. DarkAqua there makes it count as
  // dark, while Graphite, with an empty list, matches neither standard appearance.
  auto contrastDark = Appearance::make("HighContrastDark", {"DarkAqua"});
  EXPECT_FALSE(graphite->isDark());
  EXPECT_EQ(graphite->bestMatch({Appearance::aqua, Appearance::darkAqua}), std::nullopt);
  EXPECT_TRUE(contrastDark->isDark());
  EXPECT_EQ(Appearance::named("Nope"), nullptr);

  struct Watcher : View {
    int changes = 0;
    void viewDidChangeEffectiveAppearance() override { ++changes; }
  };
  Window window({0, 0, 100, 100}, WindowStyle::titled);
  auto parent = std::make_shared<View>(Rect{0, 0, 50, 50});
  auto child = std::make_shared<Watcher>();
  parent->addSubview(child);
  window.contentView()->addSubview(parent);
  EXPECT_EQ(child->effectiveAppearance()->name(), "Aqua");

  displayOptions().systemIsDark = true;
  // Changing the option alone is not enough here; this call makes the application take up the new
  // system setting.
  Application::shared().systemAppearanceDidChange();
  EXPECT_EQ(child->effectiveAppearance()->name(), "DarkAqua");
  // An appearance set on the application overrides the system's dark setting, so the child goes
  // back to Aqua.
  Application::shared().setAppearance(Appearance::named(Appearance::aqua));
  // The nearest ancestor with its own appearance wins over the application's.
  parent->setAppearance(contrastDark);
  EXPECT_EQ(child->effectiveAppearance()->name(), "HighContrastDark");
  // Aqua to DarkAqua, back to Aqua, then to HighContrastDark. Being added to the window counted as
  // no change.
  EXPECT_EQ(child->changes, 3);

  // Drawing resolves dynamic colours in the appearance made current for it.
  std::string seen;
  child->performWithEffectiveAppearance([&] { seen = Appearance::currentDrawing()->name(); });
  EXPECT_EQ(seen, "HighContrastDark");
  // The child's appearance is current only during the call; afterwards drawing is back to the
  // application's Aqua.
  EXPECT_EQ(Appearance::currentDrawing()->name(), "Aqua");
}

}  // namespace
}  // namespace platform
