#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoSettings/app/SettingsWindow.h"
#include "KivoSettings/controls/SettingsColors.h"
#include "KivoSettings/controls/SystemHotKeys.h"
#include "KivoSettings/tests/support/RecordingChannel.h"
#include "QorApp/tests/QorAppTestSupport.h"
#include "core/settings/Edition.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/system/SystemPlatform.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessDisplay.h"

namespace kivo::testing {

// The settings window as the program makes it, over a recording channel whose answers a test
// plays Kivo with, on its Features tab, ready to open a feature's page from its row.
struct PageWindowFixture {
  qor::testing::SettingsEnvironment env;
  std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
  std::unique_ptr<SettingsWindow> window;

  PageWindowFixture() {
    platform::SystemPlatform::startSimulated();
    SystemHotKeys::resetForTesting();
    window = std::make_unique<SettingsWindow>(env.appearance, SettingsColors::tabAccent(),
                                              [](KivoModule module) { return Edition::includes(module); });
    window->setClient(channel);
    window->makeKeyAndOrderFront();
    window->selectTab("Features");
  }
  ~PageWindowFixture() {
    window.reset();
    SystemHotKeys::resetForTesting();
    platform::SystemPlatform::stop();
  }
  void answer(std::function<std::optional<SettingsReply>(SettingsBridge::Message, const SettingsRequest&)> answers) {
    channel->answer = std::move(answers);
  }
  // Opens the page as its row's Settings button does and lets the glide end.
  template <typename Page>
  Page* open(KivoModule module) {
    window->openFeaturePage(module);
    env.advance(1);
    window->layoutIfNeeded();
    return dynamic_cast<Page*>(window->featurePage(module));
  }
  bool shows(KivoModule module) const {
    auto* page = window->featurePage(module);
    return page && window->shownOverlay() == page;
  }
  void key(std::uint16_t code, std::string characters, std::uint64_t flags = 0) {
    window->sendEvent(platform::Event::keyDown(code, std::move(characters), flags));
  }
  // Moves the keyboard focus with Tab until a view with that identifier has it; false when a
  // whole round of the key view loop never reaches it.
  bool tabTo(const std::string& identifier, int limit = 60) {
    platform::displayOptions().fullKeyboardAccess = true;
    for (int i = 0; i < limit; ++i) {
      // A field being edited has handed the keyboard to the field editor inside it.
      for (auto* view = dynamic_cast<platform::View*>(window->firstResponder()); view; view = view->superview()) {
        if (view->identifier() == identifier) return true;
      }
      key(platform::KeyCode::tab, "\t");
    }
    return false;
  }
  platform::AccessibilityElement* element(const std::string& identifier) {
    return findElement(*window->contentView(), identifier);
  }
  // Both looks of the window as it stands, under names that say what they show.
  void render(const std::string& name) {
    for (const char* look : {"light", "dark"}) {
      env.appearance->setPreference(std::string(look) == "dark" ? qor::QorAppearancePreference::dark
                                                                : qor::QorAppearancePreference::light);
      env.advance(0.5);
      window->layoutIfNeeded();
      platform::HeadlessDisplay::writeArtifact(*window, name + "-" + look);
    }
    env.appearance->setPreference(qor::QorAppearancePreference::light);
  }
  std::vector<SettingsRequest> requestsOf(SettingsBridge::Message message) const {
    std::vector<SettingsRequest> out;
    for (const auto& entry : channel->sent) {
      if (entry.message == message) out.push_back(entry.request);
    }
    return out;
  }
};

}  // namespace kivo::testing
