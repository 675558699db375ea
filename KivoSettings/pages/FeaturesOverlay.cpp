/*
 * Shows six window-management features in two boxes, each row with a switch and four of them with
 * a key control, and turns edits into whole WindowFeatures or WindowKeys values. Answers come in
 * through apply, which sets the switches and calls showKeys. That stores keys_, from which the
 * explanations, the chord checks and the next key edit are built. Edits leave through onToggle and
 * onKeys without touching keys_; in a page from make, the reply then returns through apply.
 * buildSections has to run first in the constructor, because it fills the maps that the rest
 * walks.
 */
#include "KivoSettings/pages/FeaturesOverlay.h"

#include <algorithm>
#include <array>

#include "KivoSettings/controls/KeyNames.h"
#include "KivoSettings/controls/ListViews.h"
#include "platform/foundation/KeyNames.h"
#include "platform/ui/Alert.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Window.h"
#include "platform/system/DesktopKeybindings.h"

namespace kivo {

namespace {

using Feature = WindowFeatures::Feature;
using Chord = WindowKeys::Chord;
using Message = SettingsBridge::Message;

// buildSections subtracts 108 from the text width for this control and the 8 points between it and
// the switch, so a change here needs the same change there.
constexpr double keyControlWidth = 100;
constexpr double keyControlHeight = 22;

// Tests and assistive tools find a control by the same name.
std::string featureIdentifier(Feature feature) {
  return "kivo.featuresOverlay." + std::string(WindowFeatures::rawValue(feature));
}

// One feature's row: the title and explanation at the leading edge, wrapped into the width
// left by the controls, and the key control (when there is one) and the switch at the trailing
// edge, all centred on each other.
class FeatureRowView final : public platform::View {
 public:
  FeatureRowView(std::shared_ptr<WrappingLabel> title, std::shared_ptr<WrappingLabel> explanation,
                 platform::ViewRef keyControl, platform::ViewRef toggle, double textWidth)
      : title_(std::move(title)),
        explanation_(std::move(explanation)),
        keyControl_(std::move(keyControl)),
        switch_(std::move(toggle)),
        textWidth_(textWidth) {
    addSubview(title_);
    addSubview(explanation_);
    if (keyControl_) addSubview(keyControl_);
    addSubview(switch_);
  }

  // The explanation gets the larger y in layout, so y has to grow downwards for it to stand below
  // the title.
  bool isFlipped() const override { return true; }
  platform::Size intrinsicContentSize() const override {
    // The row has no width of its own and takes what it is given. Its height is the taller of the
    // texts and a key control: a title of 16 and an explanation of 28 with the gap of 2 give 46,
    // while shorter texts still give 22.
    return {platform::View::noIntrinsicMetric, std::max(textHeight(), keyControlHeight)};
  }

  // Places the switch from the trailing edge first and the key control to its left. In bounds 400
  // wide and 60 high with a switch 40 wide, the switch starts at 360 and the key control at 360 -
  // 108 = 252. Texts 46 high start at 7, and with a title of 16 the explanation starts at 25.
  void layout() override {
    double height = bounds().size.height;
    double top = (height - textHeight()) / 2;
    double titleHeight = title_->intrinsicContentSize().height;
    title_->setFrame({0, top, textWidth_, titleHeight});
    explanation_->setFrame({0, top + titleHeight + 2, textWidth_, explanation_->intrinsicContentSize().height});
    platform::Size switchSize = switch_->intrinsicContentSize();
    double x = bounds().size.width - switchSize.width;
    switch_->setFrame({x, (height - switchSize.height) / 2, switchSize.width, switchSize.height});
    if (keyControl_) {
      x -= 8 + keyControlWidth;
      keyControl_->setFrame({x, (height - keyControlHeight) / 2, keyControlWidth, keyControlHeight});
    }
  }

 private:
  double textHeight() const {
    return title_->intrinsicContentSize().height + 2 + explanation_->intrinsicContentSize().height;
  }
  std::shared_ptr<WrappingLabel> title_;
  std::shared_ptr<WrappingLabel> explanation_;
  platform::ViewRef keyControl_;
  platform::ViewRef switch_;
  double textWidth_;
};

// The key goes into the header's identifier and is separate from the title shown: the "Desktops"
// section uses "spaces".
struct Section {
  std::string title;
  std::string key;
  std::array<Feature, 3> features;
};

}  // namespace

FeaturesOverlay::FeaturesOverlay(platform::ViewRef header,
                                 std::function<platform::ViewRef(const std::string&, double)> sectionHeader,
                                 double sectionWidth)
    : FeaturePage("kivo.featuresOverlay", "kivo.featuresOverlay.done", std::move(header), sectionWidth),
      snapField_(std::make_shared<KeyMenuField>()),
      restoreButton_(std::make_shared<platform::Button>("Restore Defaults")) {
  buildSections(sectionHeader);
  for (auto& [feature, toggle] : switches_) {
    // The closure holds the page by plain pointer, and the control may outlive the page. The weak
    // pointer expires together with alive_, so a late action does nothing.
    toggle->onAction = [this, alive = std::weak_ptr<bool>(alive_)](platform::Control&) {
      if (alive.lock()) featureToggled();
    };
  }
  std::weak_ptr<bool> alive = alive_;
  for (auto& [chord, field] : chordFields_) {
    // A lambda cannot capture a structured binding before C++20, so the chord is copied into a
    // plain variable that each closure keeps for itself.
    Chord which = chord;
    field->onRecordingChanged = [this, alive](bool on) {
      if (alive.lock()) recordingChanged(on);
    };
    field->onChord = [this, alive, which](ModifierKeys recorded) {
      if (alive.lock()) chordRecorded(recorded, which);
    };
  }
  snapField_->onChoose = [this, alive](ModifierKeys key) {
    if (alive.lock()) snapKeyChosen(key);
  };
  identify(*restoreButton_, "kivo.featuresOverlay.restore");
  restoreButton_->onAction = [this, alive](platform::Control&) {
    if (alive.lock()) restoreTapped();
  };
  restoreButton_->setEnabled(false);
  setFooter(restoreButton_);
  // Puts the standard keys and their explanations on the page, with the key controls disabled
  // until apply brings keys.
  showKeys(std::nullopt);
}

std::shared_ptr<FeaturesOverlay> FeaturesOverlay::make(const FeaturePageContext& context) {
  auto page = std::make_shared<FeaturesOverlay>(context.header, context.makeSectionHeader, context.sectionWidth);
  // The page owns the closures set below. A shared pointer to the page inside them would form a
  // cycle and keep it alive for good.
  std::weak_ptr<FeaturesOverlay> weak = page;
  auto send = context.send;
  // Kivo's answer to an edit is shown at once: what it kept, not what the page asked for.
  auto showAnswer = [weak](const std::optional<SettingsReply>& reply) {
    // A missing reply is passed on as well, and apply then disables the page.
    if (auto held = weak.lock()) held->apply(reply, false);
  };
  page->onToggle = [send, showAnswer](WindowFeatures features) {
    SettingsRequest request;
    request.features = features;
    showAnswer(send(Message::setWindowManagementFeatures, request));
  };
  page->onKeys = [send, showAnswer](WindowKeys keys) {
    SettingsRequest request;
    request.windowKeys = keys;
    showAnswer(send(Message::setWindowKeys, request));
  };
  // Starting a recording sends the suspend message and ending it the resume message. The reply is
  // not applied to the page, unlike the replies to edits.
  page->onChordRecordingChanged = [send](bool on) {
    (void)send(on ? Message::suspendWindowKeys : Message::resumeWindowKeys, SettingsRequest{});
  };
  return page;
}

std::string FeaturesOverlay::title(Feature feature) {
  // There is no default case, so a compiler with switch warnings on can report a new feature that
  // has no title. The empty return is for a value outside those listed.
  switch (feature) {
    case Feature::move: return "Move windows";
    case Feature::resize: return "Resize windows";
    case Feature::snap: return "Snap to zones";
    case Feature::spaces: return "Instant desktop switching";
    case Feature::throwToSpace: return "Throw windows to a desktop";
    case Feature::menuBar: return "Show desktops in the tray";
  }
  return "";
}

namespace {

// The chords that step one space left and right: the desktop's own where it publishes them,
// else Kivo's.
std::string spaceKeys() {
  auto switches = platform::DesktopKeybindings::workspaceSwitches();
  auto name = [](const platform::DesktopKeybindings::Chord& chord) {
    return platform::KeyNames::prefixOfFlags(chord.flags) + keyName(chord.keyCode);
  };
  // Names the first chord of each direction, so both lists need at least one entry.
  return name(switches.left.front()) + " " + name(switches.right.front());
}

// The keys that jump to desktops 1 and 9: the person's chord with the digits once they chose one,
// else the desktop's own.
std::pair<std::string, std::string> desktopKeys(const WindowKeys& keys) {
  // The chosen chord holds modifiers alone, so the digits are added here: if modifierNames gives
  // "Ctrl", the pair is "Ctrl+1" and "Ctrl+9".
  if (keys.desktopChosen) {
    std::string d = modifierNames(keys.desktop);
    return {d + "+1", d + "+9"};
  }
  auto switches = platform::DesktopKeybindings::desktopSwitches();
  auto name = [](const std::optional<platform::DesktopKeybindings::Chord>& chord) {
    return chord ? platform::KeyNames::prefixOfFlags(chord->flags) + keyName(chord->keyCode) : std::string();
  };
  return {name(switches.front()), name(switches.back())};
}

// What the desktop field shows while no chord is chosen: the modifiers the desktop's own
// switch to desktop 1 uses, for those are the keys that jump then.
std::optional<std::string> desktopStandIn(const WindowKeys& keys) {
  if (keys.desktopChosen) return std::nullopt;
  auto first = platform::DesktopKeybindings::desktopSwitches().front();
  if (!first) return "None";
  ModifierKeys held = ChordRecorderView::modifierKeys(first->flags);
  // A switch bound to a bare key has no modifiers to name, so the key itself is shown.
  return held.isEmpty() ? keyName(first->keyCode) : modifierNames(held);
}

}  // namespace

std::string FeaturesOverlay::explanation(Feature feature, const WindowKeys& keys) {
  // The move chord appears in three texts, since snapping and throwing are also done while it is
  // held. A new move chord therefore changes the snap and throw rows too.
  std::string m = modifierNames(keys.move);
  auto [first, last] = desktopKeys(keys);
  switch (feature) {
    case Feature::move: return "Hold " + m + " and move the pointer. The window under it follows.";
    case Feature::resize:
      return "Hold " + modifierNames(keys.resize) + " and move the pointer. The nearest corner follows it.";
    case Feature::snap:
      return "While holding " + m + ", tap " + modifierNames(keys.snap) + " again, then point left, right, or up.";
    case Feature::spaces:
      return "Three-finger swipes, " + spaceKeys() + " and " + first + " to " + last + " switch desktops instantly.";
    case Feature::throwToSpace:
      return "Hold " + m + " and swipe with three fingers, and the window comes along.";
    case Feature::menuBar: return "One dot per desktop, filled on the one you are on. Hidden if you have only one.";
  }
  return "";
}

std::string FeaturesOverlay::rejectionText(const WindowKeys::Problem& problem) {
  using Kind = WindowKeys::Problem::Kind;
  switch (problem.kind) {
    // problem.chord is the chord that already has these keys, not the one being recorded. A clash
    // with the resize chord reads "already used by Resize windows."
    case Kind::sameAs: return "Not saved: already used by " + title(feature(problem.chord)) + ".";
    case Kind::needsTwoKeys: return "Not saved: use at least two keys.";
    case Kind::needsAKey: return "Not saved: use at least one key.";
    case Kind::function: return "Not saved: Fn can\u2019t be part of it.";
    case Kind::shiftAlone: return "Not saved: Shift alone would type !, @ and so on.";
  }
  return "";
}

// Finds the row in which a rejection for this chord appears. It has to agree with the choice of
// recorders in buildSections, or the message would show up under a different feature than the
// field that was used.
Feature FeaturesOverlay::feature(Chord chord) {
  switch (chord) {
    case Chord::move: return Feature::move;
    case Chord::resize: return Feature::resize;
    case Chord::desktop: return Feature::spaces;
  }
  return Feature::move;
}

void FeaturesOverlay::buildSections(
    const std::function<platform::ViewRef(const std::string&, double)>& sectionHeader) {
  const std::array<Section, 2> sections = {
      Section{"Windows", "windows", {Feature::move, Feature::resize, Feature::snap}},
      Section{"Desktops", "spaces", {Feature::spaces, Feature::throwToSpace, Feature::menuBar}}};
  double width = sectionWidth();
  for (const auto& section : sections) {
    // Without a header function, or when it returns none, the box is added with no header above
    // it.
    platform::ViewRef header = sectionHeader ? sectionHeader(section.title, width) : nullptr;
    if (header) identify(*header, "kivo.featuresOverlay.category." + section.key);
    std::vector<platform::ViewRef> rows;
    for (Feature feature : section.features) {
      std::string identifier = featureIdentifier(feature);
      auto toggle = std::make_shared<SquareSwitch>();
      identify(*toggle, identifier);
      // Each of WindowFeatures::allFeatures needs an entry here, because apply and featureToggled
      // look switches up with at, which throws for a missing key.
      switches_[feature] = toggle;
      platform::ViewRef keyControl;
      if (feature == Feature::move || feature == Feature::resize || feature == Feature::spaces) {
        Chord chord = feature == Feature::move ? Chord::move : feature == Feature::resize ? Chord::resize : Chord::desktop;
        auto field = std::make_shared<ChordRecorderView>();
        chordFields_[chord] = field;
        keyControl = field;
      } else if (feature == Feature::snap) {
        // The snap field was made in the constructor's initializer list, so it already exists
        // here, while the chord recorders are created row by row.
        keyControl = snapField_;
      }
      if (keyControl) identify(*keyControl, identifier + ".keys");
      // Without a key control the text still stops short of the switch, so that it never runs
      // under it.
      double textWidth = width - 28 - toggle->intrinsicContentSize().width - 4 - (keyControl ? 108 : 0);
      auto titleLabel = std::make_shared<WrappingLabel>(title(feature));
      titleLabel->setFont(platform::Font::system(13));
      titleLabel->setTextColor(platform::DynamicColor::label());
      titleLabel->setMaximumNumberOfLines(2);
      // The same width goes to the row as textWidth. The label's height is measured for this
      // wrapping width, and the row uses that height for a frame of textWidth, so the two have to
      // stay equal.
      titleLabel->setPreferredMaxLayoutWidth(textWidth);
      auto explanationLabel = std::make_shared<WrappingLabel>(explanation(feature, WindowKeys::defaults()));
      explanationLabel->setFont(platform::Font::system(11));
      explanationLabel->setTextColor(platform::DynamicColor::secondaryLabel());
      identify(*explanationLabel, identifier + ".explanation");
      explanationLabel->setMaximumNumberOfLines(4);
      explanationLabel->setPreferredMaxLayoutWidth(textWidth);
      explanations_[feature] = explanationLabel;
      rows.push_back(std::make_shared<FeatureRowView>(titleLabel, explanationLabel, keyControl, toggle, textWidth));
    }
    auto box = std::make_shared<ListBoxView>();
    box->setTranslatesAutoresizingMaskIntoConstraints(false);
    box->setRows(rows);
    platform::LayoutConstraint::activate({platform::widthAnchor(*box).equalToConstant(width)});
    if (header) content().addView(header);
    content().addView(box);
  }
  moveDoneToEnd();
}

// A missing reply and one whose isEnabled is not true end the same way: switches and key controls
// are disabled and the standard keys are shown.
void FeaturesOverlay::apply(const std::optional<SettingsReply>& reply, bool) {
  // Window moves need no permission on X11: the page follows the setting alone.
  if (reply && reply->isEnabled == true) {
    apply(reply->features, reply->windowKeys);
  } else {
    apply(std::nullopt, std::nullopt);
  }
}

void FeaturesOverlay::apply(const std::optional<WindowFeatures>& features, const std::optional<WindowKeys>& keys) {
  for (Feature feature : WindowFeatures::allFeatures) {
    auto& toggle = *switches_.at(feature);
    bool wasEnabled = toggle.isEnabled();
    toggle.apply(features ? std::optional<bool>(features->isOn(feature)) : std::nullopt);
    // A redraw is requested just when the enabled state changed, which is why the state is read
    // before the switch takes its new value.
    if (wasEnabled != toggle.isEnabled()) toggle.setNeedsDisplay();
  }
  // Keys without features are dropped, so the key controls are not enabled beside disabled
  // switches. Features without keys leave the switches usable and disable the key controls.
  showKeys(features ? keys : std::nullopt);
}

void FeaturesOverlay::showKeys(const std::optional<WindowKeys>& keys) {
  // keys_ always holds a full set, so the texts can be built even without an answer. Whether the
  // controls are enabled is taken from the argument, since keys_ no longer tells standard keys
  // that were received from those filled in.
  keys_ = keys.value_or(WindowKeys::defaults());
  // A new answer ends an earlier rejection, and the refresh at the end of this method then brings
  // the normal explanation back.
  rejection_.reset();
  bool enabled = keys.has_value();
  for (auto& [chord, field] : chordFields_) {
    field->setChord(keys_.chord(chord));
    if (chord == Chord::desktop) field->setStandIn(desktopStandIn(keys_));
    // A field disabled while recording ends its recording and reports it (the window keys resume).
    field->setEnabled(enabled);
  }
  // The menu offers the keys of the move chord, because snapping taps one of them again while the
  // chord is held. The choices are set before the selection, so the snap key is selected among the
  // current ones.
  snapField_->setChoices(keys_.move.members());
  snapField_->setSelected(keys_.snap);
  snapField_->setEnabled(enabled);
  // Restoring is offered only with received keys that differ from the standard ones.
  restoreButton_->setEnabled(enabled && keys_ != WindowKeys::defaults());
  refreshExplanations();
}

void FeaturesOverlay::refreshExplanations() {
  for (auto& [feature, label] : explanations_) {
    // The rejection takes the place of the explanation in its own row; the other rows get their
    // text built anew from keys_.
    label->setText(rejection_ && rejection_->feature == feature ? rejection_->text : explanation(feature, keys_));
  }
}

void FeaturesOverlay::chordRecorded(ModifierKeys chord, Chord which) {
  // The check runs against the keys last received. A chord with a problem returns before onKeys,
  // so it is not sent and keys_ stays as it was.
  if (auto problem = keys_.problem(chord, which)) {
    rejection_ = Rejection{feature(which), rejectionText(*problem)};
    refreshExplanations();
    return;
  }
  // Recording the chord already in effect changes nothing, but a desktop chord not yet chosen
  // becomes the person's even when it is the stock one.
  if (chord == keys_.chord(which) && (which != Chord::desktop || keys_.desktopChosen)) return;
  if (onKeys) onKeys(keys_.replacing(which, chord));
}

void FeaturesOverlay::snapKeyChosen(ModifierKeys key) {
  if (key == keys_.snap) return;
  WindowKeys changed(keys_.move, keys_.resize, key, keys_.desktop);
  // The constructor call passes the four chords but not this flag. Without the copy, the edited
  // keys would not carry over whether the person had chosen the desktop chord.
  changed.desktopChosen = keys_.desktopChosen;
  if (onKeys) onKeys(changed);
}

void FeaturesOverlay::recordingChanged(bool isRecording) {
  // A new recording clears the old message. The end of a recording leaves it in place, so the
  // reason for a chord just refused stays readable.
  if (isRecording && rejection_) {
    rejection_.reset();
    refreshExplanations();
  }
  if (onChordRecordingChanged) onChordRecordingChanged(isRecording);
}

void FeaturesOverlay::featureToggled() {
  WindowFeatures features;
  // The whole set is read back from the switches, not just the one that was used. A switch
  // therefore has to hold its new state before its onAction runs.
  for (Feature feature : WindowFeatures::allFeatures) features.setOn(feature, switches_.at(feature)->isOn());
  if (onToggle) onToggle(features);
}

void FeaturesOverlay::restoreTapped() {
  platform::Window* shown = window();
  // The question is asked on the page's window, so a page that is in none does nothing.
  if (!shown) return;
  confirmRestoreDefaults("Go back to the standard keys for window management?", "This can\u2019t be undone.", *shown,
                         alive_, [this] {
                           // The keys are compared again on confirmation, because an answer may
                           // have changed keys_ while the question was open.
                           if (keys_ != WindowKeys::defaults() && onKeys) onKeys(WindowKeys::defaults());
                         });
}

void FeaturesOverlay::stopChordRecording() {
  // A field that was recording reports the end through recordingChanged, which lets Kivo's window
  // keys resume.
  for (auto& [chord, field] : chordFields_) field->endRecording();
}

std::vector<RecorderField*> FeaturesOverlay::recorderFields() {
  std::vector<RecorderField*> fields = chordFields();
  // The snap menu comes last and is added here because it is not part of chordFields_. The
  // pointers are borrowed from the page, which keeps the fields alive.
  fields.push_back(snapField_.get());
  return fields;
}

std::vector<RecorderField*> FeaturesOverlay::chordFields() {
  std::vector<RecorderField*> fields;
  // Covers the recorders for move, resize and desktop, in the map's key order.
  for (auto& [chord, field] : chordFields_) fields.push_back(field.get());
  return fields;
}

}  // namespace kivo
