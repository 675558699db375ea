#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "KivoSettings/intro/SetupPages.h"
#include "KivoSettings/intro/SetupTextLabel.h"
#include "core/settings/Setup.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace kivo {

// One page of the setup window: a large heading with a hand-drawn underline under its last
// word and a doodle after it, a body text, and the page's controls below (the window's own,
// placed and framed here).
class SetupPageView final : public platform::View {
 public:
  // `owner` holds the window's controls; the page holds it weakly, like its window.
  SetupPageView(Setup::Page page, std::weak_ptr<SetupControls> owner);

  bool isFlipped() const override { return true; }
  void layout() override;
  void viewDidChangeEffectiveAppearance() override { setNeedsLayout(); }

  // Shows the underline and the doodle; animated, they draw themselves in one after another.
  void drawIn(bool animated);
  // Shows the three folder rows with a check or a cross each; animated, the marks draw in
  // 0.13 s apart. `disable` runs afterwards (the window disables its Allow Access button).
  void showFolders(const Setup::Folders& folders, bool animated);

  Setup::Page page() const { return page_; }
  const std::shared_ptr<platform::TextField>& heading() const { return heading_; }
  const std::shared_ptr<SetupTextLabel>& body() const { return body_; }
  const platform::ShapeLayerRef& underline() const { return underline_; }
  const platform::LayerRef& doodle() const { return doodle_; }
  const std::vector<platform::ShapeLayerRef>& doodleStrokes() const { return doodleStrokes_; }
  const std::vector<std::shared_ptr<platform::TextField>>& accessLabels() const { return accessLabels_; }
  struct FolderRow {
    std::shared_ptr<platform::TextField> label;
    platform::ShapeLayerRef mark;
  };
  const std::vector<FolderRow>& rows() const { return rows_; }

  static const platform::Path& checkPath();
  static const platform::Path& crossPath();
  // The underline's hand-drawn stroke for a frame of that size.
  static platform::Path underlinePath(platform::Size size);

 private:
  void layoutAccess(double midX, double top, const SetupControls& controls);
  void placeUnderlineAndDoodle();

  Setup::Page page_;
  std::weak_ptr<SetupControls> owner_;
  std::shared_ptr<platform::TextField> heading_;
  std::shared_ptr<SetupTextLabel> body_;
  platform::ShapeLayerRef underline_;
  platform::LayerRef doodle_;
  std::vector<platform::ShapeLayerRef> doodleStrokes_;
  std::vector<std::shared_ptr<platform::TextField>> accessLabels_;
  std::vector<Setup::Access> accessRows_;  // what each of accessLabels_ names
  std::shared_ptr<platform::TextField> hint_;
  std::shared_ptr<platform::TextField> loginLabel_;
  std::vector<FolderRow> rows_;
};

}  // namespace kivo
