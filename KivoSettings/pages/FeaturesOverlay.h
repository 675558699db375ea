#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoSettings/controls/ChordRecorderView.h"
#include "KivoSettings/controls/FeaturePage.h"
#include "KivoSettings/controls/KeyMenuField.h"
#include "KivoSettings/controls/SquareSwitch.h"
#include "KivoSettings/controls/WrappingLabel.h"
#include "core/settings/WindowFeatures.h"
#include "core/settings/WindowKeys.h"

namespace kivo {

// The window-management page: a switch with a title and an explanation for each feature, a
// recorder for each chord, the snap key menu, and Restore Defaults. It keeps no settings of its
// own: it shows what Kivo answers and hands every edit to its closures.
class FeaturesOverlay final : public FeaturePage {
 public:
  using Feature = WindowFeatures::Feature;
  using Chord = WindowKeys::Chord;
  struct Rejection {
    Feature feature;
    std::string text;
  };

  FeaturesOverlay(platform::ViewRef header, std::function<platform::ViewRef(const std::string&, double)> sectionHeader,
                  double sectionWidth);
  // Made through the window's context: every edit goes to Kivo and its answer comes back.
  static std::shared_ptr<FeaturesOverlay> make(const FeaturePageContext& context);

  static std::string title(Feature feature);
  static std::string explanation(Feature feature, const WindowKeys& keys);
  static std::string rejectionText(const WindowKeys::Problem& problem);
  static Feature feature(Chord chord);

  // Kivo's answer: none when it gave no usable value (everything disabled, standard keys).
  void apply(const std::optional<WindowFeatures>& features, const std::optional<WindowKeys>& keys);
  void apply(const std::optional<SettingsReply>& reply, bool opening) override;
  void stopChordRecording();

  void featureToggled();
  void restoreTapped();

  std::function<void(WindowFeatures)> onToggle;
  std::function<void(WindowKeys)> onKeys;
  std::function<void(bool)> onChordRecordingChanged;

  SquareSwitch& featureSwitch(Feature feature) { return *switches_.at(feature); }
  ChordRecorderView& chordField(Chord chord) { return *chordFields_.at(chord); }
  KeyMenuField& snapField() { return *snapField_; }
  WrappingLabel& explanationLabel(Feature feature) { return *explanations_.at(feature); }
  platform::Button& restoreButton() { return *restoreButton_; }
  const WindowKeys& keys() const { return keys_; }
  const std::optional<Rejection>& rejection() const { return rejection_; }

  std::vector<RecorderField*> recorderFields() override;
  // The move, resize and snap chord fields: while one records, Kivo's window keys are suspended.
  std::vector<RecorderField*> chordFields();

  // Reached from the chord fields and the snap menu.
  void chordRecorded(ModifierKeys chord, Chord which);
  void snapKeyChosen(ModifierKeys key);
  void recordingChanged(bool isRecording);

 private:
  void buildSections(const std::function<platform::ViewRef(const std::string&, double)>& sectionHeader);
  void showKeys(const std::optional<WindowKeys>& keys);
  void refreshExplanations();

  std::map<Feature, std::shared_ptr<SquareSwitch>> switches_;
  std::map<Chord, std::shared_ptr<ChordRecorderView>> chordFields_;
  std::shared_ptr<KeyMenuField> snapField_;
  std::map<Feature, std::shared_ptr<WrappingLabel>> explanations_;
  std::shared_ptr<platform::Button> restoreButton_;
  WindowKeys keys_ = WindowKeys::defaults();
  std::optional<Rejection> rejection_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
