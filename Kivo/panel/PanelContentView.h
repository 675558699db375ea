#pragma once

#include <memory>
#include <optional>

#include "Kivo/panel/ClipColumnView.h"
#include "Kivo/panel/EmojiGridView.h"
#include "Kivo/panel/GlideLayer.h"
#include "Kivo/panel/PanelShape.h"
#include "Kivo/panel/ResultPaneView.h"
#include "Kivo/panel/ResultsView.h"
#include "Kivo/panel/SearchCaret.h"
#include "platform/ui/Layer.h"
#include "platform/ui/TextField.h"
#include "shared/RenderKey.h"
#include "platform/ui/View.h"

namespace kivo {

// The card's content: the search pane with the field and the caret, the result card beside
// it and the result list below, laid out for the current shape.
class PanelContentView final : public platform::View {
 public:
  explicit PanelContentView(std::shared_ptr<platform::TextField> field);

  bool isFlipped() const override { return true; }
  void layout() override;
  void viewDidChangeEffectiveAppearance() override;
  void viewDidChangeBackingProperties() override;
  void viewDidMoveToWindow() override;

  const PanelShape& shape() const { return shape_; }
  void applyShape(const PanelShape& shape);
  // The search pane and the result card, in this view's top-left coordinates.
  struct PaneFrames {
    platform::Rect searchPane;
    platform::Rect resultCard;
  };
  PaneFrames paneFrames() const;
  // The card's height for the current shape and the rows shown.
  double fittingHeight() const;
  // Hides the caret under a selection, else puts it at the insertion point.
  void updateCaret();
  double caretX() const;
  // The card's and the search pane's colours for the current appearance, then the grain.
  void applyColors();
  // Draws the grain image again when its key (grain setting, size, scale, appearance, colour
  // space) changed or the layer lost it.
  void updateGrain();
  const std::optional<RenderKey>& grainKey() const { return grainKey_; }
  platform::Layer& grainLayer() const { return *grainLayer_; }
  platform::Layer& searchPaneLayer() const { return *searchPaneLayer_; }

  platform::TextField& field() const { return *field_; }
  ResultsView& results() const { return *results_; }
  ResultPaneView& resultPane() const { return *resultPane_; }
  SearchCaret& caret() const { return *caret_; }
  EmojiGridView& emojiGrid() const { return *emojiGrid_; }
  ClipColumnView& clipColumn() const { return *clipColumn_; }
  // In the emoji form the grid takes the list's place, except while the action panel's rows
  // lie over it.
  bool listsOverEmojiGrid() const { return listsOverEmojiGrid_; }
  void setListsOverEmojiGrid(bool over);

  // What moves when the layout changes: the search pane, the caret and the field, then the
  // parts' own (the result list, the result card, the clip column, the emoji grid).
  GlideLayers glideLayers() const;

 private:
  PanelShape shape_ = PanelShape::standard();
  std::shared_ptr<platform::TextField> field_;
  std::shared_ptr<ResultsView> results_ = std::make_shared<ResultsView>();
  std::shared_ptr<ResultPaneView> resultPane_ = std::make_shared<ResultPaneView>();
  std::shared_ptr<SearchCaret> caret_ = std::make_shared<SearchCaret>();
  std::shared_ptr<platform::Layer> searchPaneLayer_ = platform::Layer::make();
  std::shared_ptr<platform::Layer> grainLayer_ = platform::Layer::make();
  std::optional<RenderKey> grainKey_;
  std::shared_ptr<EmojiGridView> emojiGrid_ = std::make_shared<EmojiGridView>();
  std::shared_ptr<ClipColumnView> clipColumn_ = std::make_shared<ClipColumnView>();
  bool listsOverEmojiGrid_ = false;
  void showFormParts();
};

}  // namespace kivo
