#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoSettings/controls/RecorderField.h"
#include "KivoSettings/controls/SlidingPage.h"
#include "core/settings/KivoModule.h"
#include "core/settings/SettingsBridge.h"
#include "core/settings/SettingsReply.h"
#include "core/settings/SettingsRequest.h"

namespace kivo {

// What the settings window hands a feature page when it makes it. Every function holds the
// window weakly and does nothing (answers none) once the window is gone.
struct FeaturePageContext {
  // The page's header (its title) and the width of its boxes and rows.
  platform::ViewRef header;
  double sectionWidth = 0;
  // Sends one message to Kivo through the window's channel; none without an answer.
  std::function<std::optional<SettingsReply>(SettingsBridge::Message, const SettingsRequest&)> send;
  // Shows a reply for this page's feature on its row, its permission row and, while the page
  // is on show, on the page itself (through apply, not an opening).
  std::function<void(const std::optional<SettingsReply>&)> showStatus;
  // For shortcut recorders on the page: pauses Kivo's and the system's hot keys while true.
  std::function<void(bool isRecording)> recordingChanged;
  // Sends a recorded shortcut with the page's message, shows Kivo's answer, and answers whether
  // Kivo took exactly that shortcut.
  std::function<bool(Shortcut, SettingsBridge::Message)> recordShortcut;
  // A section heading of the given text and width.
  std::function<platform::ViewRef(const std::string&, double)> makeSectionHeader;
  // Opens another feature's page.
  std::function<void(KivoModule)> openPage;
  // Shows a page of the page's own in its place (the focus timer page's history), installed
  // over the Features tab the first time.
  std::function<void(std::shared_ptr<SlidingPage>)> presentPage;
};

// A feature's settings page as the window drives it: it shows Kivo's state through apply and
// sends every change itself, through the context it was made with.
class FeaturePage : public SlidingPage {
 public:
  using SlidingPage::SlidingPage;

  // Kivo's state for the feature: at an opening (`opening` true) with the reply of the page's
  // status message, and again with each later status reply while the page is on show. No
  // reply: the page's unanswered state (controls disabled).
  virtual void apply(const std::optional<SettingsReply>& reply, bool opening) = 0;
  // The page's recorder fields, so that closing the window or ending the program stops them.
  virtual std::vector<RecorderField*> recorderFields() { return {}; }
  // Whether the shown page is this one or one it presents, which closes with it when its
  // feature goes off.
  virtual bool presents(const SlidingPage* page) const { return page == this; }
};

// How a page opens: always; not when Kivo answered that the feature is off; not unless Kivo
// answered that it is on. Without an answer every page opens, in its unanswered state.
enum class PageOpening { always, closedWhenOff, closedUnlessOn };

// One feature page of the window: its title, the status message its opening asks, when it
// opens, and how it is made.
struct FeaturePageEntry {
  KivoModule module;
  std::string title;
  SettingsBridge::Message status;
  PageOpening opening = PageOpening::always;
  // The page's width is the window's row width, or for the focus pages the content floor less 40.
  bool wide = false;
  std::function<std::shared_ptr<FeaturePage>(const FeaturePageContext&)> make;
  // Made with the Features tab rather than at the first opening, for a page that gathers
  // what it shows in the background from the moment it exists.
  bool madeWithFeaturesTab = false;
};

}  // namespace kivo
