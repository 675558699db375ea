#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace kivo {

// The framed control a settings page takes a shortcut, a chord or a choice of modifier keys
// with: one centred label, an enabled flag and a recording state whose every change it reports.
// A click starts recording; losing the keyboard ends it.
class RecorderField : public platform::View {
 public:
  static constexpr platform::Size naturalSize{160, 26};

  RecorderField();

  std::function<void(bool isRecording)> onRecordingChanged;

  bool isRecording() const { return recording_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);

  // Ends a recording (reporting it when there was one).
  virtual void endRecording();
  // The label's text for a recording state.
  virtual std::string displayText(bool isRecording) const;
  virtual void refresh();
  platform::TextField& label();

  // Starts recording, as a click does.
  void beginRecording();

  platform::Size intrinsicContentSize() const override { return naturalSize; }
  platform::View* hitTest(platform::Point pointInSuperview) override;
  void mouseDown(const platform::Event& event) override;
  // Space or Return on a focused field that is not recording starts it, as a click does, so
  // that the keyboard alone can record.
  void keyDown(const platform::Event& event) override;
  bool acceptsFirstResponder() const override { return true; }
  bool resignFirstResponder() override;
  void viewDidChangeEffectiveAppearance() override;
  void viewDidMoveToWindow() override { refresh(); }
  void layout() override;
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

  std::string accessibilityRole() const override;
  std::string accessibilityLabel() const override;
  bool isAccessibilityElement() const override { return true; }
  bool accessibilityPerformPress() override;

 protected:
  // Lays out the label and anything a subclass adds.
  virtual void installLabel();
  void setRecording(bool recording) { recording_ = recording; }

 private:
  bool recording_ = false;
  bool enabled_ = true;
  std::shared_ptr<platform::TextField> label_;
};

}  // namespace kivo
