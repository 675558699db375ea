#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QorApp/QorSettingsContentView.h"
#include "core/settings/FeedbackMail.h"
#include "platform/foundation/URL.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Window.h"

namespace kivo {

// The Feedback tab: a new mail to the maker, a feature request or a bug report, opened in the
// person's mail program with Kivo's and the system's facts in its body; and the chat community,
// which is still to come.
class FeedbackPage final {
 public:
  FeedbackPage();
  ~FeedbackPage();
  FeedbackPage(const FeedbackPage&) = delete;
  FeedbackPage& operator=(const FeedbackPage&) = delete;

  // Opens a mail link, answering whether a mail program took it; by default through the
  // desktop's workspace.
  std::function<bool(const platform::URL&)> open;
  // The facts the mail carries; by default the running program's.
  std::function<FeedbackMail::SystemInfo()> system;

  // Adds the tab's one group to its content view, `width` being the width of its groups.
  void build(qor::QorSettingsContentView& content, double width);
  // Either "New Email…" button; a sender of no kind does nothing. A mail no program opens is
  // told in an alert on the sender's window.
  void tapped(platform::Control& sender);

  // Kivo's version and build (the settings program sits in Kivo's bundle, so Kivo's are the
  // ones that matter), the system's name and version, and the machine's model; "?" for each
  // that cannot be read.
  static FeedbackMail::SystemInfo systemInfo();
  static FeedbackMail::SystemInfo systemInfo(const std::filesystem::path& runningBundle);
  // The app bundle whose facts the mail gives: the one around "Contents/Helpers" when the
  // running bundle sits there, else the running bundle itself.
  static std::filesystem::path appBundlePath(const std::filesystem::path& runningBundle);

  platform::Button* button(FeedbackMail::Kind kind) const;

 private:
  static void tellNoMailProgram(platform::Window& window);

  std::vector<std::shared_ptr<platform::Button>> buttons_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
