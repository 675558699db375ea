#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "QorApp/QorSettingsContentView.h"
#include "platform/ui/Button.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace kivo {

// The base of every feature page: the settings window glides it in over the Features tab when
// a feature's options are opened and out again on Done or Escape. From top to bottom it shows
// the header the window gives it, the page's own boxes and rows, and Done (alone at the
// trailing edge, or in a footer beside a leading control).
class SlidingPage : public platform::View {
 public:
  static constexpr double edgeInset = 7.5;

  // `build` (when given) adds the page's rows between the header and Done.
  SlidingPage(std::string identifier, std::string doneIdentifier, platform::ViewRef header, double sectionWidth,
              const std::function<void(qor::QorSettingsContentView&)>& build = {});

  qor::QorSettingsContentView& content() { return *content_; }
  platform::Button& doneButton() { return *doneButton_; }
  double sectionWidth() const { return sectionWidth_; }
  bool drawsEdge() const { return drawsEdge_; }
  void setDrawsEdge(bool on);
  // Carries Done while the page has no footer; made on first use.
  platform::StackView& doneStack();
  // Moves Done to the end of the content, after rows added since the page was made.
  void moveDoneToEnd();
  // Replaces the Done stack with a footer: `leading` at the leading edge, Done centred, and
  // `trailing` (when given) at the trailing edge.
  void setFooter(platform::ViewRef leading, platform::ViewRef trailing = nullptr);
  // The vertical offset of a glide in progress; none when the page stands still.
  std::optional<double> glideOffset() const { return glideOffset_; }
  void setGlideOffset(std::optional<double> offset);
  // A page gliding away after Done is already gone for the pointer: a click lands on what it
  // uncovers, as the person sees the list come back under it.
  bool isLeaving() const { return leaving_; }
  void setLeaving(bool leaving) { leaving_ = leaving; }
  platform::View* hitTest(platform::Point pointInSuperview) override {
    return leaving_ ? nullptr : platform::View::hitTest(pointInSuperview);
  }

  // Done: commits the field being edited, then tells the window.
  void doneTapped();
  std::function<void(SlidingPage&)> onDone;

  void layout() override;
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;
  void cancelOperation() override { doneTapped(); }
  platform::Size fittingSize() const override;

 private:
  std::shared_ptr<qor::QorSettingsContentView> content_;
  std::shared_ptr<platform::Button> doneButton_;
  std::shared_ptr<platform::StackView> doneStack_;
  std::shared_ptr<platform::View> footer_;
  double sectionWidth_;
  bool drawsEdge_ = true;
  std::optional<double> glideOffset_;
  bool leaving_ = false;
};

// The page header: the title centred in 13-point semibold, `width` wide.
platform::ViewRef makePageTitle(const std::string& text, double width);
// A row of a page: a title with a two-line note under it, and the control at the trailing edge.
std::shared_ptr<platform::StackView> makeSettingRow(const std::string& title, std::shared_ptr<platform::TextField> note,
                                                    platform::ViewRef control, double width);
// A trailing-aligned stack holding one control.
std::shared_ptr<platform::StackView> makeTrailingStack(platform::ViewRef control);
// A container pinning the view to its leading edge, `trailingInset` from its trailing edge.
platform::ViewRef makeInsetContainer(platform::ViewRef view, std::optional<double> width, double trailingInset);

}  // namespace kivo
