/*
 * Checks which mail each Feedback button opens and where the facts in it come from. The fixture
 * replaces the tab's two hooks: open records the link instead of starting a mail program, and
 * system returns fixed facts, so a press can be compared with an exact link. The later tests skip
 * the window and call FeedbackPage's static functions on temporary bundle folders and on changed
 * environment variables.
 */
#include "KivoSettings/pages/FeedbackPage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "KivoSettings/tests/pages/PageTestSupport.h"
#include "core/tests/search/TemporaryFolder.h"

namespace kivo {
namespace {

using Kind = FeedbackMail::Kind;

// The settings window on its Feedback tab, with the mails it would open caught.
struct FeedbackFixture : testing::PageWindowFixture {
  std::vector<std::string> opened;
  // Filled by position: version, build, distribution, kernel, desktop, session. Swapping two
  // strings would still compile and put the wrong fact in the mail.
  FeedbackMail::SystemInfo info{"2.4", "241", "Debian GNU/Linux 12 (bookworm)", "Linux 6.1.0-18-amd64", "GNOME", "x11"};

  FeedbackFixture() {
    // Returning true reports the link as opened. Links are kept in order, so back() is the one
    // from the latest press.
    window->feedbackTab().open = [this](const platform::URL& url) {
      opened.push_back(url.absoluteString());
      return true;
    };
    window->feedbackTab().system = [this] { return info; };
    window->selectTab("Feedback");
    window->layoutIfNeeded();
  }
};

TEST(FeedbackPageTests, EachButtonOpensItsMailWithTheSystemFacts) {
  FeedbackFixture f;
  struct Case {
    const char* identifier;
    Kind kind;
  };
  for (const Case& c : {Case{"kivo.feedback.feature", Kind::featureRequest}, Case{"kivo.feedback.bug", Kind::bugReport}}) {
    auto* button = f.element(c.identifier);
    ASSERT_NE(button, nullptr) << c.identifier;
    EXPECT_EQ(button->accessibilityLabel(), "New Email\u2026");
    EXPECT_TRUE(button->accessibilityPerformPress());
    ASSERT_FALSE(f.opened.empty());
    // The expected link comes from the same builder the page uses, so this proves the right kind,
    // address and facts were passed. The text checks below look at the link's own content.
    EXPECT_EQ(f.opened.back(), FeedbackMail::url(c.kind, FeedbackMail::supportAddress, f.info)) << c.identifier;
    EXPECT_TRUE(f.opened.back().starts_with("mailto:")) << f.opened.back();
    if (c.kind == Kind::bugReport) {
      // The link is percent-encoded: %3A is a colon and %20 a space, so this looks for
      // "Distribution: Debian".
      EXPECT_NE(f.opened.back().find("Distribution%3A%20Debian"), std::string::npos) << "the distribution goes along";
      EXPECT_NE(f.opened.back().find("Desktop%3A%20GNOME"), std::string::npos) << "and the desktop";
      EXPECT_EQ(f.opened.back().find("mac"), std::string::npos) << "no Mac words";
    }
  }
  // The community row has a note and no button; a sender of no kind opens nothing.
  auto* soon = dynamic_cast<platform::TextField*>(f.element("kivo.feedback.discord"));
  ASSERT_NE(soon, nullptr);
  EXPECT_EQ(soon->stringValue(), "Coming soon");
  EXPECT_FALSE(soon->accessibilityPerformPress());
  platform::Button stray("New Email\u2026");
  stray.setIdentifier("kivo.feedback.discord");
  // The stray button carries the community row's identifier, which stands for no kind of mail. The
  // count stays at 2, one link for each button pressed in the loop above.
  f.window->feedbackTab().tapped(stray);
  EXPECT_EQ(f.opened.size(), 2u);
  for (const char* text : {"Request a Feature", "Report a Bug", "Join the Discord",
                           "Suggest something Kivo should do. Opens a new email in your mail app.",
                           "Ask questions and talk with other Kivo users."}) {
    // Searches the view tree depth first, by label text or accessibility label, and accepts only
    // what is visible. It is a std::function because it calls itself by name. A hidden label with
    // the right text ends its own branch, and the search goes on with its siblings.
    std::function<bool(platform::View&)> shows = [&](platform::View& view) {
      if (auto* label = dynamic_cast<platform::TextField*>(&view); label && label->stringValue() == text) {
        return !label->isHiddenOrHasHiddenAncestor();
      }
      if (view.accessibilityLabel() == text && !view.isHiddenOrHasHiddenAncestor()) return true;
      for (auto& child : view.subviews()) {
        if (shows(*child)) return true;
      }
      return false;
    };
    EXPECT_TRUE(shows(*f.window->contentView())) << text;
  }
  // Every control ends at the same edge, inside its group.
  auto* feature = dynamic_cast<platform::View*>(f.element("kivo.feedback.feature"));
  auto* bug = dynamic_cast<platform::View*>(f.element("kivo.feedback.bug"));
  auto* discord = dynamic_cast<platform::View*>(f.element("kivo.feedback.discord"));
  ASSERT_TRUE(feature && bug && discord);
  // The right edge in window coordinates. Each view's bounds are in its own space, so they could
  // not be compared without converting.
  auto right = [&](platform::View* view) { return view->convertRectToView(view->bounds(), nullptr).maxX(); };
  EXPECT_NEAR(right(feature), right(bug), 0.5);
  EXPECT_NEAR(right(feature), right(discord), 0.5);
  f.render("page-feedback");
}

TEST(FeedbackPageTests, KeyboardAloneSendsAMail) {
  FeedbackFixture f;
  // The fixture already opened Feedback, so the test leaves it first; otherwise it would pass even
  // if Ctrl+5 did nothing.
  f.window->selectTab("General");
  f.key(platform::KeyCode::digit5, "5", platform::ModifierFlag::control);
  ASSERT_TRUE(f.tabTo("kivo.feedback.bug"));
  f.key(platform::KeyCode::space, " ");
  ASSERT_EQ(f.opened.size(), 1u);
  EXPECT_EQ(f.opened[0], FeedbackMail::url(Kind::bugReport, FeedbackMail::supportAddress, f.info));
}

// A bundle folder with an information list of these keys.
void makeBundle(const std::filesystem::path& bundle, const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string plist =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  // Keys and values go into the XML unescaped, so they must not contain characters such as & or <.
  for (const auto& [key, value] : keys) plist += "<key>" + key + "</key><string>" + value + "</string>\n";
  plist += "</dict>\n</plist>\n";
  testing::writeText(bundle / "Contents" / "Info.plist", plist);
}

TEST(FeedbackPageTests, TheFactsAreKivosWhenTheProgramSitsInsideIt) {
  testing::TemporaryFolder folder;
  auto kivo = folder.path() / "Kivo.app";
  // The helper has the same folder name as the app around it but its own version, 0.9, so the
  // result shows which of the two lists was read.
  auto helper = kivo / "Contents" / "Helpers" / "Kivo.app";
  auto elsewhere = folder.path() / "Other" / "KivoSettings.app";
  auto noBuild = folder.path() / "NoBuild.app";
  makeBundle(kivo, {{"CFBundleShortVersionString", "3.1"}, {"CFBundleVersion", "310"}});
  makeBundle(helper, {{"CFBundleShortVersionString", "0.9"}, {"CFBundleVersion", "9"}});
  makeBundle(elsewhere, {{"CFBundleShortVersionString", "0.8"}, {"CFBundleVersion", "8"}});
  makeBundle(noBuild, {{"CFBundleShortVersionString", "1.0"}});
  struct Case {
    std::filesystem::path running;
    std::filesystem::path app;
    std::string version, build;
  };
  // The helper reports the enclosing app's 3.1 and 310, while a bundle inside no other reports its
  // own. A missing build becomes "?" without affecting the version. A path that does not exist
  // comes back unchanged, with "?" for both.
  for (const Case& c : std::vector<Case>{{helper, kivo, "3.1", "310"},
                                         {elsewhere, elsewhere, "0.8", "8"},
                                         {noBuild, noBuild, "1.0", "?"},
                                         {folder.path() / "Gone.app", folder.path() / "Gone.app", "?", "?"}}) {
    EXPECT_EQ(FeedbackPage::appBundlePath(c.running), c.app) << c.running;
    auto info = FeedbackPage::systemInfo(c.running);
    EXPECT_EQ(info.version, c.version) << c.running;
    EXPECT_EQ(info.build, c.build) << c.running;
    // The distribution and kernel come from the machine running the test, so only their form can
    // be checked.
    EXPECT_FALSE(info.distribution.empty());
    EXPECT_TRUE(info.kernel.starts_with("Linux ")) << info.kernel;
  }
}

TEST(FeedbackPageTests, TheDesktopAndSessionAreTheSessionsOwnNames) {
  // The variables a display manager sets for the session; the test puts back what it found.
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  // Values are copied into strings because the pointer from getenv may not survive later changes
  // to the environment.
  std::vector<Saved> saved;
  for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "XDG_SESSION_TYPE",
                           "WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(name);
    saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
    ::unsetenv(name);
  }
  ::setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
  ::setenv("XDG_SESSION_TYPE", "wayland", 1);
  auto given = FeedbackPage::systemInfo();
  // The value is passed on whole; the colon-separated list is not split.
  EXPECT_EQ(given.desktop, "ubuntu:GNOME");
  EXPECT_EQ(given.session, "wayland");
  // Without them: the session's name for the desktop, and the display that is there.
  ::unsetenv("XDG_CURRENT_DESKTOP");
  ::unsetenv("XDG_SESSION_TYPE");
  ::setenv("DESKTOP_SESSION", "xfce", 1);
  ::setenv("DISPLAY", ":7", 1);
  auto guessed = FeedbackPage::systemInfo();
  EXPECT_EQ(guessed.desktop, "xfce");
  // With no session type and no Wayland display set, the X display ":7" alone leads to x11.
  EXPECT_EQ(guessed.session, "x11");
  ::unsetenv("DESKTOP_SESSION");
  ::unsetenv("DISPLAY");
  auto none = FeedbackPage::systemInfo();
  EXPECT_EQ(none.desktop, "?");
  EXPECT_EQ(none.session, "?");
  // The checks above are EXPECTs, which carry on after a failure, so this loop still runs. A
  // variable that was not set before is removed again rather than left empty.
  for (const auto& [name, value] : saved) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
}

}  // namespace
}  // namespace kivo
