#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoSettings/controls/FeaturePage.h"
#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/controls/ShortcutRecorderView.h"
#include "platform/ui/LayoutConstraint.h"
#include "core/settings/ShortcutOwner.h"

namespace kivo {

// The page of a feature that owns one global shortcut: a box whose first row records it under
// "Shortcut", with a note that explains it or says who else holds it, then the page's own rows.
// The menu search, instant send and window switcher pages derive from it.
class ShortcutPage : public FeaturePage {
 public:
  struct ExtraRow {
    std::string title;
    std::string note;
    platform::ViewRef control;
  };

  ShortcutPage(std::string identifier, std::string doneIdentifier, platform::ViewRef header, double sectionWidth,
               ShortcutOwner owner, std::string explanation);

  // Installed by the settings window.
  std::function<bool(Shortcut)> onRecord;
  std::function<void(bool)> onRecordingChanged;

  ShortcutOwner owner() const { return owner_; }
  const std::string& explanation() const { return explanation_; }
  ShortcutRecorderView& recorder() { return *recorder_; }
  platform::TextField& shortcutNote() { return *shortcutNote_; }
  ListBoxView& box() { return *box_; }

  // Builds the box: the shortcut row, then `rows`, then Done after the box. Called once.
  void buildRows(const std::vector<ExtraRow>& rows);
  using FeaturePage::apply;
  // Kivo's four facts about the shortcut: the chord, whether the feature is on, who else holds
  // it, whether another app does.
  void apply(std::optional<Shortcut> shortcut, bool isEnabled, std::optional<ShortcutOwner> shadowedBy, bool isTaken);

  static std::string ownerName(ShortcutOwner owner);
  // The note's text for a shadowing owner and a taken flag.
  std::string noteText(std::optional<ShortcutOwner> shadowedBy, bool isTaken) const;

  std::vector<RecorderField*> recorderFields() override { return {recorder_.get()}; }

  static constexpr double minimumRecorderWidth = 110;
  // Room around the recorder's text: its frame and the label's inset.
  static constexpr double recorderPadding = 24;

 private:
  double fittingRecorderWidth() const;
  void fitRecorder();

  ShortcutOwner owner_;
  std::string explanation_;
  std::shared_ptr<ShortcutRecorderView> recorder_;
  std::shared_ptr<ListBoxView> box_;
  std::shared_ptr<platform::TextField> shortcutNote_;
  platform::ConstraintRef recorderWidth_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
