#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

enum class Hook { mouseDown, mouseDragged, mouseUp, keyDown, scrollWheel, action, endEditing };

// A control that writes every event it gets into a log kept outside it (so that the log
// outlives it), and removes itself from its superview inside one chosen hook, as a page that
// rebuilds its rows from inside a click does.
class Victim final : public Control {
 public:
  Victim(Rect frame, Hook removeIn, std::vector<std::string>& log) : Control(frame), removeIn_(removeIn), log_(log) {
    onAction = [this](Control&) {
      log_.push_back("action");
      removeIf(Hook::action);
    };
  }
  bool acceptsFirstResponder() const override { return true; }
  bool resignFirstResponder() override {
    log_.push_back("end editing");
    removeIf(Hook::endEditing);
    return true;
  }
  void mouseDown(const Event&) override { record("down", Hook::mouseDown); }
  void mouseDragged(const Event&) override { record("drag", Hook::mouseDragged); }
  void mouseUp(const Event&) override {
    record("up", Hook::mouseUp);
    if (removeIn_ == Hook::mouseUp) return;
    sendAction();
    ++clicks_;  // the control's own state, after its action has run
  }
  void keyDown(const Event& event) override {
    if (event.keyCode == KeyCode::tab) {
      Control::keyDown(event);  // the window moves the focus on
      return;
    }
    record("key", Hook::keyDown);
  }
  void scrollWheel(const Event&) override { record("scroll", Hook::scrollWheel); }

 private:
  void record(const char* what, Hook hook) {
    log_.push_back(what);
    removeIf(hook);
    ++events_;  // touches the view after its hook, as real handlers do
  }
  void removeIf(Hook hook) {
    if (hook == removeIn_) removeFromSuperview();
  }
  Hook removeIn_;
  std::vector<std::string>& log_;
  int events_ = 0;
  int clicks_ = 0;
};

class Focusable final : public View {
 public:
  using View::View;
  bool acceptsFirstResponder() const override { return true; }
  void keyDown(const Event&) override { ++keys; }
  int keys = 0;
};

TEST(ViewOwnership, AViewRemovedInsideAnyEventHookGetsNothingMoreAndNothingReadsItAfterwards) {
  struct Row {
    Hook hook;
    std::vector<std::string> expected;  // what the victim received before it left
  };
  const std::vector<std::string> all = {"down", "drag", "up", "action", "key", "scroll", "end editing"};
  auto upTo = [&](const char* last) {
    std::vector<std::string> out;
    for (auto& e : all) {
      out.push_back(e);
      if (e == last) break;
    }
    return out;
  };
  const std::vector<Row> rows = {
      {Hook::mouseDown, upTo("down")},  {Hook::mouseDragged, upTo("drag")},   {Hook::mouseUp, upTo("up")},
      {Hook::action, upTo("action")},   {Hook::keyDown, upTo("key")},         {Hook::scrollWheel, upTo("scroll")},
      {Hook::endEditing, upTo("end editing")},
  };
  for (const Row& row : rows) {
    for (bool keptElsewhere : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "hook " << int(row.hook) << (keptElsewhere ? ", kept alive" : ", freed"));
      testing::UIEnvironment env;
      Window window({0, 0, 300, 200}, WindowStyle::titled);
      window.makeKeyAndOrderFront();
      std::vector<std::string> log;
      auto victim = std::make_shared<Victim>(Rect{10, 10, 100, 100}, row.hook, log);
      auto other = std::make_shared<Focusable>(Rect{150, 10, 100, 100});
      window.contentView()->addSubview(victim);
      window.contentView()->addSubview(other);
      std::weak_ptr<Victim> watch = victim;
      ViewRef held = keptElsewhere ? victim : nullptr;
      victim.reset();  // from here on the superview is its only owner, unless held

      Point inside{50, 50};
      window.sendEvent(Event::mouse(Event::Type::leftMouseDown, inside));
      window.sendEvent(Event::mouse(Event::Type::leftMouseDragged, {60, 60}));
      window.sendEvent(Event::mouse(Event::Type::leftMouseUp, {60, 60}));
      window.sendEvent(Event::keyDown(0, "a"));
      window.sendEvent(Event::scroll(inside, 0, -2));
      window.sendEvent(Event::keyDown(KeyCode::tab, "\t"));
      window.sendEvent(Event::keyDown(0, "b"));

      EXPECT_EQ(log, row.expected);
      EXPECT_EQ(watch.expired(), !keptElsewhere);
      if (auto alive = watch.lock()) {
        EXPECT_NE(window.firstResponder(), alive.get());  // removal ended its focus
      }
    }
  }
}

// The end of editing of a real field: its delegate rebuilds the page, dropping the field, while
// the field editor is still handing the keyboard on.
TEST(ViewOwnership, AFieldRemovedWhenItsEditingEndsIsNotReachedAgain) {
  struct Rebuilder final : TextFieldDelegate {
    std::vector<std::string> ended;
    void controlTextDidEndEditing(TextField& field) override {
      ended.push_back(field.stringValue());
      field.removeFromSuperview();
    }
  };
  for (bool byTab : {true, false}) {
    SCOPED_TRACE(byTab ? "tab" : "click elsewhere");
    testing::UIEnvironment env;
    Window window({0, 0, 300, 200}, WindowStyle::titled);
    window.makeKeyAndOrderFront();
    Rebuilder rebuilder;
    auto field = std::make_shared<TextField>("");
    field->setFrame({10, 10, 120, 22});
    field->setDelegate(&rebuilder);
    auto other = std::make_shared<Focusable>(Rect{150, 10, 100, 100});
    window.contentView()->addSubview(field);
    window.contentView()->addSubview(other);
    std::weak_ptr<TextField> watch = field;
    field.reset();

    window.sendEvent(Event::mouse(Event::Type::leftMouseDown, {20, 20}));
    window.sendEvent(Event::mouse(Event::Type::leftMouseUp, {20, 20}));
    window.sendEvent(Event::keyDown(0, "a"));
    if (byTab) {
      window.sendEvent(Event::keyDown(KeyCode::tab, "\t"));
    } else {
      window.sendEvent(Event::mouse(Event::Type::leftMouseDown, {200, 50}));
      window.sendEvent(Event::mouse(Event::Type::leftMouseUp, {200, 50}));
    }
    window.sendEvent(Event::keyDown(0, "b"));

    EXPECT_EQ(rebuilder.ended, std::vector<std::string>{"a"});
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(window.firstResponder(), other.get());
    EXPECT_EQ(other->keys, 1);
  }
}

TEST(ViewOwnership, HandlesHeldAcrossEventsReadEmptyOnceTheirViewIsGone) {
  testing::UIEnvironment env;
  Window window({0, 0, 300, 200}, WindowStyle::titled);
  auto control = std::make_shared<Control>(Rect{0, 0, 10, 10});
  auto controller = std::make_shared<ViewController>();
  {
    auto target = std::make_shared<Focusable>(Rect{});
    control->setTarget(target.get());
    control->setOwningResponder(target.get());
    control->setViewController(controller.get());
    EXPECT_EQ(control->target(), target.get());
  }
  EXPECT_EQ(control->target(), nullptr);
  EXPECT_EQ(control->owningResponder(), nullptr);
  controller.reset();
  EXPECT_EQ(control->viewController(), nullptr);
  // Its next responder is no longer the target but the chain's usual one.
  window.contentView()->addSubview(control);
  EXPECT_EQ(control->nextResponder(), window.contentView());

  // A first responder that is destroyed leaves the window itself first responder.
  {
    auto focus = std::make_shared<Focusable>(Rect{});
    Window other({0, 0, 100, 100}, WindowStyle::titled);
    other.contentView()->addSubview(focus);
    ASSERT_TRUE(other.makeFirstResponder(focus.get()));
    window.setNextResponder(&other);
  }
  EXPECT_EQ(window.firstResponder(), &window);
  EXPECT_NE(window.nextResponder(), nullptr);  // the application, no longer the destroyed window
}

}  // namespace
}  // namespace platform
