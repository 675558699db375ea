#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Kivo/panel/PanelShape.h"
#include "core/search/SearchResult.h"
#include "platform/graphics/Image.h"
#include "Kivo/panel/GlideLayer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"
#include "shared/IconLoader.h"
#include "shared/ResultTitleLayout.h"

namespace kivo {

// The square card beside the search pane: the selected row's large icon, or the file's own
// picture where the preview has one, with its name below. The row that replays the intro shows
// a rocket drawn stroke by stroke in the icon's place instead.
class ResultPaneView final : public platform::View {
 public:
  ResultPaneView();
  bool isFlipped() const override { return true; }
  void viewDidChangeEffectiveAppearance() override;
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

  const PanelShape& shape() const { return shape_; }
  // Hidden unless the card shows in the launcher form; a card that hides lets go of the file's
  // picture and the rocket.
  void setShape(const PanelShape& shape);
  void dropRenderings() { setNeedsDisplay(); }
  // The card's own layer and the rocket's.
  GlideLayers glideLayers() const {
    GlideLayers layers;
    addOwnLayer(layers, *this);
    layers.push_back({rocketLayer_.get(), this});
    return layers;
  }

  const std::optional<SearchResult>& result() const { return result_; }
  void setResult(std::optional<SearchResult> result);
  // A picture of the file in place of its icon; none returns to the icon.
  void setPreview(std::optional<platform::Image> image);
  bool hasPreview() const { return preview_.has_value(); }
  const std::optional<platform::Image>& preview() const { return preview_; }

  // The shared icon cache; none draws no icon.
  IconLoader* icons = nullptr;
  // The icon side for a pane height: 32/55 of it, even.
  static double iconSide(const PanelShape& shape);
  // The request the card makes for a result, which the controller warms with the rows'.
  static IconRequest iconRequest(const AppEntry& entry, const PanelShape& shape);

  // The rocket's strokes, one shape layer each, while the intro row is shown.
  const platform::Layer& rocketLayer() const { return *rocketLayer_; }
  bool showsRocket() const { return showsRocket_; }
  static constexpr double rocketTilt = -8;
  static constexpr double rocketLineWidth = 2.125;

 private:
  void clearRocket();
  // Builds the strokes for the icon's square; they draw themselves only when the rocket comes
  // into view, not when it is built again on the same row (a new size or appearance).
  void showRocket(const platform::Rect& square, const platform::Appearance& look, bool animate);
  std::shared_ptr<platform::Layer> rocketLayer_;
  bool showsRocket_ = false;
  struct RocketKey {
    platform::Rect square;
    std::string appearance;
    friend bool operator==(const RocketKey&, const RocketKey&) = default;
  };
  std::optional<RocketKey> rocketKey_;

  struct FittedName {
    std::string name;
    std::vector<int> matched;
    double width = 0;
    std::string appearance;
    MeasuredText fitted;
    std::shared_ptr<const platform::TextLayout> layout;
    // Where the layout starts in the name's box.
    double centring = 0;
  };
  std::optional<FittedName> fittedName_;
  // The result's name fitted to the card, once per name, highlight, width and appearance:
  // fitting measures it.
  const FittedName& fittedName(const platform::Appearance& look);
  // Where the icon (or rocket) and the name go for a name of this height.
  struct Placement {
    platform::Rect square;
    platform::Rect name;
  };
  Placement place(double nameHeight) const;
  // What the card's content covers in its bounds: the picture's room, or the icon and the name;
  // none for an empty card.
  std::optional<platform::Rect> contentArea();
  // The content changed: its old and new places are drawn again, the border round them is not.
  void contentWillChange(const std::function<void()>& change);

  PanelShape shape_ = PanelShape::standard();
  std::optional<SearchResult> result_;
  std::optional<platform::Image> preview_;
};

}  // namespace kivo
