#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "KivoSettings/intro/IntroController.h"
#include "KivoSettings/intro/IntroOrb.h"
#include "KivoSettings/intro/IntroScene.h"
#include "KivoSettings/tests/intro/IntroTestSupport.h"
#include "platform/ui/Event.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;
using testing::IntroEnvironment;

// Music that records what the timeline asks of it.
struct FakeMusic final : IntroSound {
  std::vector<std::string>* calls;
  explicit FakeMusic(std::vector<std::string>* calls) : calls(calls) {}
  void play(double delay) override { calls->push_back(fmt::format("play {:.2f}", delay)); }
  void fade(double volume, double duration) override {
    calls->push_back(fmt::format("fade {:.0f} {:.2f} at {:.2f}", volume, duration, platform::mediaTime()));
  }
  double currentTime() const override { return platform::mediaTime() - 0.1; }
};

struct IntroRun {
  IntroEnvironment env;
  std::vector<std::pair<double, Message>> sent;
  std::vector<std::string> music;
  std::vector<std::string> hooks;
  std::shared_ptr<IntroController> intro;

  explicit IntroRun(std::optional<IntroOutline> outline = testing::smallOutline(), bool withMusic = true,
               bool animates = true) {
    env.display->setScreens({testing::screen(0, 0, 480, 320)});
    std::unique_ptr<IntroSound> sound;
    if (withMusic) sound = std::make_unique<FakeMusic>(&music);
    intro = std::make_shared<IntroController>(
        [this](Message m) { sent.emplace_back(platform::mediaTime(), m); }, std::move(outline), animates,
        std::move(sound), [this] { hooks.push_back(fmt::format("finished {:.2f}", platform::mediaTime())); });
    intro->onDrop = [this] { hooks.push_back(fmt::format("drop {:.2f}", platform::mediaTime())); };
    intro->onTimelineEnd = [this] { hooks.push_back(fmt::format("timeline end {:.2f}", platform::mediaTime())); };
  }
  void start() { intro->start(IntroScreen::all(), 0, true); }
  std::vector<Message> messages() const {
    std::vector<Message> out;
    for (auto& [t, m] : sent) out.push_back(m);
    return out;
  }
  std::optional<double> timeOf(Message m) const {
    for (auto& [t, sentMessage] : sent)
      if (sentMessage == m) return t;
    return std::nullopt;
  }
};

TEST(IntroControllerTests, NaturalTimelineWithMusicOnTheMediaClock) {
  IntroRun run;
  run.start();
  ASSERT_EQ(run.intro->windows().size(), 1u);
  EXPECT_NEAR(run.intro->startTime(), 0.1, 1e-9);
  // The music is asked to begin 0.1 s from now, so that its zero falls on the intro's.
  EXPECT_EQ(run.music, std::vector<std::string>{"play 0.10"});

  // What has happened by each moment (seconds after the call of start).
  struct Moment {
    double at;
    std::vector<Message> sent;
    bool fadedOut, ended;
  } moments[] = {
      {6.17, {}, false, false},
      {6.18, {Message::showIntroPanel}, false, false},
      {6.67, {Message::showIntroPanel}, false, false},
      {6.68, {Message::showIntroPanel, Message::finishIntro}, false, false},
      {6.94, {Message::showIntroPanel, Message::finishIntro}, true, false},
      {9.17, {Message::showIntroPanel, Message::finishIntro}, true, false},
      {9.18, {Message::showIntroPanel, Message::finishIntro, Message::introHelperQuits}, true, true},
  };
  for (const auto& m : moments) {
    run.env.runUntil(m.at);
    EXPECT_EQ(run.messages(), m.sent) << "at " << m.at;
    EXPECT_EQ(run.intro->hasFadedOut(), m.fadedOut) << "at " << m.at;
    EXPECT_EQ(run.intro->hasEnded(), m.ended) << "at " << m.at;
  }
  EXPECT_NEAR(*run.timeOf(Message::showIntroPanel), 6.18, 1e-6);
  EXPECT_NEAR(*run.timeOf(Message::finishIntro), 6.68, 1e-6);
  EXPECT_EQ(run.hooks, (std::vector<std::string>{"drop 6.18", "timeline end 6.68", "finished 9.18"}));
  EXPECT_EQ(run.music, (std::vector<std::string>{"play 0.10", "fade 0 3.00 at 6.18"}));
  // The windows are gone after the fade, and the orb stopped and said how much it drew.
  EXPECT_FALSE(run.intro->windows().front()->isVisible());
  auto lines = run.env.introLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().rfind("Panelet bedes frem 6.080 s inde i introen, og sporet står ved 6.080 s", 0), 0u)
      << lines.front();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](auto& l) { return l.rfind("Kuglen tegnede ", 0) == 0; }));
  // The panel was asked for; the windows let clicks through from then on.
  EXPECT_TRUE(run.intro->windows().front()->ignoresMouseEvents());
}

TEST(IntroControllerTests, ALongOutlineMovesTheDropButNotTheMusicFade) {
  // The last row lies 4,740 points down the outline: it is due at 1.26 + 4.74 = 6.0 s, so the
  // drawing ends at 6.6 s and the drop follows it.
  auto outline = testing::smallOutline();
  outline.frames.push_back({{0, 4740, 216, 20}, 4, false});
  ASSERT_NEAR(outline.drawnEnd(), 6.6, 1e-9);
  IntroRun run(outline);
  run.start();
  for (double t : {6.18, 6.7, 7.2, 9.18}) run.env.runUntil(t);
  EXPECT_NEAR(*run.timeOf(Message::showIntroPanel), 6.7, 1e-6);
  EXPECT_NEAR(*run.timeOf(Message::finishIntro), 7.2, 1e-6);
  EXPECT_EQ(run.music, (std::vector<std::string>{"play 0.10", "fade 0 3.00 at 6.18"}));
  EXPECT_EQ(run.hooks.back(), "finished 9.18");
}

TEST(IntroControllerTests, CutsBeforeTheDrop) {
  struct Case {
    const char* name;
    platform::Event key;
    std::vector<Message> sent;
    bool handled;
  };
  using platform::ModifierFlag::command;
  using platform::ModifierFlag::control;
  using platform::ModifierFlag::shift;
  Case cases[] = {
      {"Esc", platform::Event::keyDown(platform::KeyCode::escape, "\x1b"),
       {Message::showIntroPanel, Message::finishIntro, Message::introHelperQuits}, true},
      {"Command-W", platform::Event::keyDown(platform::KeyCode::w, "w", command), {Message::finishIntro}, true},
      {"Command-Q", platform::Event::keyDown(platform::KeyCode::q, "q", command), {Message::finishIntro}, true},
      {"Ctrl-W", platform::Event::keyDown(platform::KeyCode::w, "w", control), {Message::finishIntro}, true},
      {"Ctrl-Q", platform::Event::keyDown(platform::KeyCode::q, "q", control), {Message::finishIntro}, true},
      {"Command-Shift-W", platform::Event::keyDown(platform::KeyCode::w, "W", command | shift), {}, false},
      {"Ctrl-Command-W", platform::Event::keyDown(platform::KeyCode::w, "w", control | command), {}, false},
  };
  for (auto& c : cases) {
    IntroRun run;
    run.start();
    run.env.runUntil(2.0);
    auto& window = *run.intro->windows().front();
    EXPECT_TRUE(window.isKeyWindow()) << c.name;
    window.sendEvent(c.key);
    EXPECT_EQ(run.messages(), std::vector<Message>(c.sent.begin(), c.sent.begin() + std::min<std::size_t>(2, c.sent.size())))
        << c.name;
    // A cut fades the music in 0.25 s and ends after the 0.25 s window fade.
    run.env.runUntil(2.24);
    EXPECT_FALSE(run.intro->hasEnded()) << c.name;
    run.env.runUntil(2.25);
    EXPECT_EQ(run.messages(), c.sent) << c.name;
    EXPECT_EQ(run.intro->hasEnded(), c.handled) << c.name;
    if (c.handled) {
      EXPECT_EQ(run.music.back(), "fade 0 0.25 at 2.00") << c.name;
      EXPECT_EQ(run.hooks, std::vector<std::string>{"finished 2.25"}) << c.name;
      // Esc after the finish has begun changes nothing.
      window.sendEvent(platform::Event::keyDown(platform::KeyCode::escape, "\x1b"));
      run.env.runUntil(9.5);
      EXPECT_EQ(run.messages(), c.sent) << c.name;
      EXPECT_EQ(run.hooks.size(), 1u) << c.name;
    }
  }
}

TEST(IntroControllerTests, WithoutAnOutlineOrAnimationItSkipsAtOnce) {
  for (bool animates : {false, true}) {
    std::optional<IntroOutline> outline;
    if (!animates) outline = testing::smallOutline();
    IntroRun run(outline, true, animates);
    run.intro->staysAfterIntro = [] { return true; };
    run.start();
    EXPECT_TRUE(run.intro->windows().empty());
    EXPECT_EQ(run.messages(),
              (std::vector<Message>{Message::showIntroPanel, Message::finishIntro, Message::introHelperStepsBack}));
    EXPECT_EQ(run.hooks, std::vector<std::string>{"finished 0.00"});
    // A second start does nothing.
    run.intro->start(IntroScreen::all(), 0, true);
    EXPECT_EQ(run.messages().size(), 3u);
  }
}

TEST(IntroControllerTests, TheDrawingFollowsTheMouseAndAScreenChangeRebuildsTheWindows) {
  IntroRun run(testing::smallOutline(), false);
  run.env.display->setScreens({testing::screen(0, 0, 480, 320, 1), testing::screen(480, 0, 400, 300, 2)});
  run.env.display->setMouseLocation({600, 100});
  run.start();
  ASSERT_EQ(run.intro->windows().size(), 2u);
  EXPECT_FALSE(run.intro->windows()[0]->scene);
  ASSERT_TRUE(run.intro->windows()[1]->scene);
  EXPECT_TRUE(run.intro->windows()[1]->isKeyWindow());
  // The card stands where the launcher panel will: centred, 0.22 of the visible height down.
  EXPECT_EQ(run.intro->windows()[1]->scene->card(), (platform::Rect{80, 65, 240, 150}));
  // On screen: the second screen starts at x 480. The tour row is the first wide frame after the
  // search field, 54 points below the card's top.
  EXPECT_EQ(run.intro->cardOnScreen(), (platform::Rect{560, 65, 240, 150}));
  auto row = run.intro->invitationRowOnScreen();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->rect, (platform::Rect{572, 65 + 150 - 54 - 36, 216, 36}));
  EXPECT_EQ(row->corner, 8);

  run.env.runUntil(3.0);
  // A screen is attached and the mouse moves to the first: new windows at full alpha, the
  // drawing on the first screen, continuing from the same start.
  run.env.display->setMouseLocation({100, 100});
  run.env.display->setScreens({testing::screen(0, 0, 480, 320, 1), testing::screen(480, 0, 400, 300, 2),
                               testing::screen(880, 0, 400, 300, 3)});
  platform::Application::shared().screenParametersDidChange();
  ASSERT_EQ(run.intro->windows().size(), 3u);
  ASSERT_TRUE(run.intro->windows()[0]->scene);
  EXPECT_DOUBLE_EQ(run.intro->windows()[0]->alpha(), 1);
  EXPECT_TRUE(run.intro->windows()[0]->isKeyWindow());
  // Without music the end follows the fade-out at once.
  run.env.runUntil(6.68);
  run.env.runUntil(6.93);
  EXPECT_TRUE(run.intro->hasEnded());
  EXPECT_EQ(run.hooks.back(), "finished 6.93");
}

}  // namespace
}  // namespace kivo
