/*
 * Runs the idle, recording and disabled states of a framed field that subclasses give its text. A
 * click, a plain Space or Return and an accessibility press all lead to beginRecording, which
 * takes the keyboard; giving the keyboard up, or being disabled, leads to endRecording. Both store
 * the new state first, then refresh the label and only then call onRecordingChanged, so the
 * listener already sees the new state.
 */
#include "KivoSettings/controls/RecorderField.h"

#include <algorithm>

#include "platform/foundation/VirtualKeys.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/AccessibilityElement.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/Window.h"

namespace kivo {

RecorderField::RecorderField() : View(platform::Rect{0, 0, naturalSize.width, naturalSize.height}) {
  installLabel();
}

platform::TextField& RecorderField::label() {
  // Made on first use, because the base constructor needs it before a subclass's constructor body
  // runs. It is hidden from assistive tools, since the field itself speaks the label's text.
  if (!label_) {
    label_ = platform::TextField::label("");
    label_->setAlignment(platform::TextAlignment::center);
    label_->setFont(platform::Font::system(13));
    label_->setAccessibilityElement(false);
  }
  return *label_;
}

void RecorderField::installLabel() {
  addSubview(std::static_pointer_cast<platform::View>(label().shared_from_this()));
  // A subclass's refresh may read its own fields, which are not made yet while this base
  // runs; the base's refresh is safe here and subclasses refresh again at their end.
  RecorderField::refresh();
}

void RecorderField::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  // The recording ends while the field still counts as enabled, so its end is reported before the
  // flag drops.
  if (!enabled) endRecording();
  enabled_ = enabled;
  refresh();
}

void RecorderField::beginRecording() {
  if (!enabled_) return;
  // Taking the keyboard first makes a field that was recording resign and report its end
  // before this one reports its start.
  if (auto* host = window()) host->makeFirstResponder(this);
  // A field still recording after the focus request reports no second start.
  if (recording_) return;
  recording_ = true;
  refresh();
  if (onRecordingChanged) onRecordingChanged(true);
}

void RecorderField::endRecording() {
  if (!recording_) return;
  recording_ = false;
  refresh();
  if (onRecordingChanged) onRecordingChanged(false);
}

std::string RecorderField::displayText(bool) const { return ""; }

void RecorderField::refresh() {
  label().setStringValue(displayText(recording_));
  // Disabled is tested first, so its colour wins over the recording one.
  if (!enabled_) {
    label().setTextColor(platform::DynamicColor::tertiaryLabel());
  } else if (recording_) {
    label().setTextColor(platform::DynamicColor::secondaryLabel());
  } else {
    label().setTextColor(platform::DynamicColor::label());
  }
  setNeedsLayout();
  setNeedsDisplay();
}

// The point arrives in the superview's coordinates. Any point inside the bounds answers with the
// field itself, so clicks on the label also reach mouseDown.
platform::View* RecorderField::hitTest(platform::Point pointInSuperview) {
  platform::Point local = convertPointFromView(pointInSuperview, superview());
  return bounds().contains(local) ? this : nullptr;
}

void RecorderField::mouseDown(const platform::Event&) { beginRecording(); }

void RecorderField::keyDown(const platform::Event& event) {
  // Modifiers must be absent, and once recording has begun these keys are passed on like any
  // others.
  if (!recording_ && enabled_ && event.modifierFlags == 0 &&
      (event.keyCode == platform::KeyCode::space || event.keyCode == platform::KeyCode::returnKey)) {
    beginRecording();
    return;
  }
  View::keyDown(event);
}

bool RecorderField::resignFirstResponder() {
  endRecording();
  return View::resignFirstResponder();
}

void RecorderField::viewDidChangeEffectiveAppearance() {
  View::viewDidChangeEffectiveAppearance();
  refresh();
}

void RecorderField::layout() {
  View::layout();
  platform::Size size = label().fittingSize();
  platform::Rect b = bounds();
  // Leaves at least 8 points on each side: a 160-point field gives its label at most 144, and a
  // 100-point text starts at x = 30. The inner maximum keeps the width from going negative in a
  // field under 16 points.
  double width = std::min(size.width, std::max(0.0, b.size.width - 16));
  label().setFrame({b.midX() - width / 2, b.midY() - size.height / 2, width, size.height});
}

void RecorderField::draw(platform::GraphicsContext& context, const platform::Rect&) {
  double border = recording_ ? 2 : 1;
  // A stroke straddles its path, so insetting by half its width keeps the whole line inside the
  // bounds: 1 point while recording, 0.5 otherwise.
  platform::Rect box = bounds().insetBy(border / 2, border / 2);
  platform::Path frame = platform::Path::roundedRect(box, 6);
  context.setFillColor(platform::DynamicColor::textBackground().resolved());
  context.fill(frame);
  context.setStrokeColor((recording_ ? platform::DynamicColor::controlAccent() : platform::DynamicColor::separator())
                             .resolved());
  context.setLineWidth(border);
  context.stroke(frame);
}

std::string RecorderField::accessibilityRole() const { return platform::AccessibilityRole::button; }

std::string RecorderField::accessibilityLabel() const {
  return label_ ? label_->stringValue() : std::string();
}

bool RecorderField::accessibilityPerformPress() {
  // A disabled field reports the press as not handled.
  if (!enabled_) return false;
  beginRecording();
  return true;
}

}  // namespace kivo
