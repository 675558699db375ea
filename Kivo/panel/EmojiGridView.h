#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Kivo/panel/ListScrolling.h"
#include "Kivo/panel/GlideLayer.h"
#include "Kivo/panel/PanelShape.h"
#include "Kivo/services/EmojiImages.h"
#include "core/search/SearchResult.h"
#include "core/sources/EmojiCatalog.h"
#include "core/sources/EmojiGrid.h"
#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace kivo {

// The emoji grid that takes the result list's place in emoji mode: titled sections of square
// cells in a window as high as nine result rows, one cell selected, and under it a footer with
// the selected emoji's name and the actions hint. Every line (a heading or a row of cells) is
// drawn once into an image kept under its render key, so that a frame that only scrolls or
// moves the selection draws pictures and lays out no text. The cells are the colour emoji
// font's own bitmaps; an emoji the font cannot give as bitmaps is drawn as text in its place.
class EmojiGridView final : public platform::View {
 public:
  static constexpr double headingHeight = 28;

  EmojiGridView();

  bool isFlipped() const override { return true; }
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;
  void mouseDown(const platform::Event& event) override;
  void mouseUp(const platform::Event& event) override;
  void rightMouseDown(const platform::Event& event) override;
  void scrollWheel(const platform::Event& event) override;
  void setFrameSize(platform::Size size) override;
  void viewDidChangeEffectiveAppearance() override { setNeedsDisplay(); }
  void viewDidChangeBackingProperties() override { setNeedsDisplay(); }

  const PanelShape& shape() const { return shape_; }
  // The same column count keeps the selection and the offset; another count lays the grid out
  // again from its first cell.
  void setShape(const PanelShape& shape);

  // What the grid shows, always followed by a new layout from the first cell.
  void setContents(std::vector<EmojiSection> sections, std::shared_ptr<const EmojiCatalog> catalog);
  const std::vector<EmojiSection>& sections() const { return sections_; }
  const std::shared_ptr<const EmojiCatalog>& catalog() const { return catalog_; }
  void rebuildGrid();

  const EmojiGrid& grid() const { return grid_; }
  int selection() const { return selection_; }
  double offset() const { return offset_; }
  const std::vector<double>& lineTops() const { return lineTops_; }
  int revision() const { return revision_; }
  double scrollRemainder() const { return wheel_.remainder; }

  // Moves the selection; `scroll` brings the cell into view (keys and secondary clicks).
  void select(int cell, bool scroll);
  std::optional<SearchResult> selectedResult() const;
  std::optional<SearchResult> resultAtCell(int cell) const;

  // Geometry, in the view's top-left coordinates.
  double visibleHeight() const { return 9 * shape_.rowHeight(); }
  double cellSide() const { return shape_.emojiColumnWidth(); }
  double gridOriginX() const;
  double largestOffset() const;
  // [first, end) of the lines that touch the window, and of those wholly inside it.
  std::pair<int, int> linesInView() const;
  std::pair<int, int> fullyVisibleLines() const;
  std::optional<platform::Rect> cellRect(int cell) const;
  std::optional<int> cellAt(platform::Point point) const;
  // Rounds to whole points and keeps inside the scroll range; answers whether it moved.
  bool setOffset(double y);
  bool revealCell(int cell);
  // The knob's frame while the grid is taller than its window.
  std::optional<platform::Rect> scrollIndicatorFrame() const;

  // Forgets every line and footer image; the grid, selection and offset stay.
  void dropRenderings();
  // The part's own layer; what it shows is drawn in it and moves with it.
  GlideLayers glideLayers() const {
    GlideLayers layers;
    addOwnLayer(layers, *this);
    return layers;
  }
  // How many line images were drawn since the view was made; what a frame costs in text.
  int linesRendered() const { return linesRendered_; }
  // How many cells were drawn as text rather than from the font's bitmaps since then.
  int cellsDrawnAsText() const { return cellsDrawnAsText_; }

  // The process's colour emoji bitmaps, opened on first need; none when the font is missing or
  // has no colour bitmaps, and then every emoji is drawn as text.
  static EmojiImages* imageSource();
  // Where a cell's emoji has its baseline origin, in the line's top-down coordinates: the
  // reference emoji's ink centred in the cell, on whole device pixels.
  static platform::Point cellOrigin(int place, double side, double lineHeight, double scale);

  // The name cut to a width: whole when it fits, else the longest prefix of whole characters
  // that fits with "…" after it (no blank before the ellipsis), else "…" alone.
  static std::string fitName(const std::string& name, double width);
  // The text the footer shows for the selection; none while no cell is selected.
  std::optional<std::string> footerName() const;
  // Whether Control with H-J-K-L moves the selection, so that the footer names Super-K for the
  // actions.
  void setControlKeysNavigate(bool on);

  std::function<void(int cell)> onActivate;
  std::function<void(int cell)> onSecondaryClick;

 private:
  struct RenderKey {
    int revision = 0;
    double width = 0;
    double height = 0;
    double scale = 1;
    bool dark = false;
    friend bool operator==(const RenderKey&, const RenderKey&) = default;
  };
  struct LineImage {
    RenderKey key;
    platform::Image image;
  };
  void recomputeLineTops();
  double lineHeight(int line) const;
  std::vector<std::optional<EmojiImages::Prepared>> prepareLine(int line, const RenderKey& key) const;
  std::optional<platform::Image> renderLine(int line, const RenderKey& key,
                                            const std::vector<std::optional<EmojiImages::Prepared>>& prepared);
  void drawFooter(platform::GraphicsContext& context, bool dark);

  PanelShape shape_ = PanelShape::standard();
  std::vector<EmojiSection> sections_;
  std::shared_ptr<const EmojiCatalog> catalog_;
  EmojiGrid grid_;
  int selection_ = 0;
  double offset_ = 0;
  std::vector<double> lineTops_{0};
  int revision_ = 0;
  ListScrolling::WheelSteps wheel_;
  std::optional<std::pair<int, int>> pressed_;
  std::map<int, LineImage> lineImages_;
  int linesRendered_ = 0;
  int cellsDrawnAsText_ = 0;
  // The footer's name for the position it was cut for, per appearance.
  std::optional<std::pair<int, bool>> namedFor_;
  std::string namedText_;
  bool controlKeysNavigate_ = false;
};

}  // namespace kivo
