#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Kivo/panel/GlideLayer.h"
#include "Kivo/panel/ListScrolling.h"
#include "Kivo/panel/PanelShape.h"
#include "core/files/ContainerNames.h"
#include "core/search/SearchResult.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/View.h"
#include "shared/IconLoader.h"
#include "shared/RenderKey.h"
#include "shared/ResultTitleLayout.h"

namespace kivo {

// The ranked rows under the search pane: nine rows at a time, the selected one highlighted
// and marked with Return, the others numbered 1 to 9 for Command-digit, and the footer line
// with the keys of the current mode under the last row.
class ResultsView final : public platform::View {
 public:
  enum class Footer { actions, clipboard, back, folder, browse, folderBrowse, textRow, folderTextRow };
  static constexpr int visibleRowLimit = 9;

  ResultsView();

  bool isFlipped() const override { return true; }
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;
  void mouseDown(const platform::Event& event) override;
  void mouseUp(const platform::Event& event) override;
  void rightMouseDown(const platform::Event& event) override;
  void scrollWheel(const platform::Event& event) override;

  const PanelShape& shape() const { return shape_; }
  void setShape(const PanelShape& shape);
  // Drawn fresh from the rows on the next frame; nothing is kept between showings.
  void dropRenderings() { setNeedsDisplay(); }
  // The list's own layer: its rows, highlight, indicator and footer are drawn in it and move
  // with it.
  GlideLayers glideLayers() const {
    GlideLayers layers;
    addOwnLayer(layers, *this);
    return layers;
  }

  // Every list, an equal one too, selects its first row and scrolls to the top; an equal list
  // keeps the rows already laid out.
  void setRows(std::vector<SearchResult> rows);
  const std::vector<SearchResult>& rows() const { return rows_; }
  // -1 when the list is empty.
  int selection() const { return selection_; }
  std::optional<SearchResult> selectedResult() const;
  // Selects a row inside the list, scrolling so that it stays inside the nine-row window,
  // and reports the change; an index outside the list does nothing.
  void select(int index);
  int firstVisibleRow() const { return firstVisibleRow_; }
  // Re-clamps the window so that `row` is inside it; answers whether the window moved.
  bool scrollToRow(int row);
  // The rows the window shows: [firstVisibleRow, visibleEnd).
  int visibleEnd() const;
  platform::Rect rowRect(int index) const;
  std::optional<int> rowAt(platform::Point pointInView) const;
  // The part of a row the wheel has moved and the list has not yet applied.
  double scrollRemainder() const { return wheel_.remainder; }
  // The knob at the right edge while the list is longer than its window.
  std::optional<platform::Rect> scrollIndicatorFrame() const;
  // The rounded highlight behind the selected row, while that row is in the window.
  std::optional<platform::Rect> selectionFrame() const;
  static constexpr double selectionRadius = 9;
  // How far from either side of the list a row's drawing (highlight, icon, texts, hint) stays.
  static constexpr double rowDrawingInset = 14;

  Footer footer() const { return footer_; }
  void setFooter(Footer footer);
  // "Actions Ctrl+K", the key sequence of each item of a footer, as the line under the rows shows it:
  // labels in the 11-point font, each key in its own size.
  // `controlKeysNavigate`: Control with H-J-K-L moves the selection, so the actions are Super-K.
  static platform::AttributedString footerAttributedText(Footer footer, const platform::Color& color,
                                                         bool controlKeysNavigate = false);
  static std::string footerText(Footer footer, bool controlKeysNavigate = false);
  bool controlKeysNavigate() const { return controlKeysNavigate_; }
  void setControlKeysNavigate(bool on);
  // "Enter" on the selected row, "Ctrl+1"…"Ctrl+9" on the others of the window, none on notices.
  std::optional<std::string> hintText(int row) const;
  // A hint as the row draws it, and the width of its box: as wide as its text, at least 23.
  static platform::AttributedString hintAttributedText(const std::string& hint, const platform::Color& color);
  static double hintWidth(const std::string& hint);
  static double widestHintWidth();
  static constexpr double minimumHintWidth = 23;
  static constexpr std::string_view enterHint = "Enter";

  // Icon side for the row height: odd, 21 at 36 points.
  double iconSide() const;
  double textX() const { return 23 + iconSide() + 9; }
  // How wide a title may be: the view's width less the icon, the margins and the widest hint, so
  // that a title never runs under a row's hint box.
  double textWidthLimit() const { return bounds().width() - 89 - iconSide() - (widestHintWidth() - minimumHintWidth); }
  // A notice never shows a hint, so its text may run on into the room kept for one.
  double textWidthLimit(int row) const;

  // Where a visible row puts its parts, as the drawing places them.
  struct RowPlacement {
    platform::Rect icon;
    // Where the icon comes from: the action's symbol, the caller's own picture (fitted in the
    // square) or the icon cache.
    enum class IconSource { symbol, custom, cache } iconSource = IconSource::cache;
    std::optional<platform::Image> customImage;
    platform::Rect title;
    std::optional<platform::Rect> subtitle;
    std::string titleText;
    std::optional<std::string> subtitleText;
    std::optional<std::string> hint;
    platform::Rect hintBox;
  };
  std::optional<RowPlacement> placeRow(int row);
  // The divider under the last visible row and the box of the footer text, right-aligned on
  // the hints' edge; none while no row is shown. The text box is empty for a footer without
  // items.
  struct FooterPlacement {
    platform::Rect line;
    platform::Rect text;
  };
  std::optional<FooterPlacement> footerPlacement() const;

  // The icon the row of an entry asks the loader for, and the requests of a whole list at the
  // row icon side of a shape.
  static IconSubject iconSubject(const AppEntry& entry);
  static std::vector<IconRequest> iconRequests(const std::vector<SearchResult>& rows, const PanelShape& shape);
  static double iconSide(const PanelShape& shape);

  // The display names of synced containers' folders, for path subtitles; a different value
  // lays the rows out anew at their next drawing.
  const ContainerNames& containerNames() const { return containerNames_; }
  void setContainerNames(ContainerNames names);
  // A row's second line as the list writes it: a path with its container shown by name.
  std::optional<std::string> subtitleText(const SearchResult& result) const;

  // The shared icon cache; none draws no icons.
  IconLoader* icons = nullptr;
  std::function<void(int row)> onActivate;
  std::function<void()> onSelectionChange;
  // A right-click or Control-click on a row, after the row was selected.
  std::function<void(const SearchResult& result)> onSecondaryClick;
  // A picture of its own for a row (a clip's thumbnail), drawn fitted in the icon square.
  std::function<std::optional<platform::Image>(const AppEntry& entry)> customIcon;

  std::string accessibilityRole() const override { return "AXList"; }
  std::vector<platform::AccessibilityElement*> accessibilityChildren() override;

 private:
  PanelShape shape_ = PanelShape::standard();
  std::vector<SearchResult> rows_;
  int selection_ = -1;
  int firstVisibleRow_ = 0;
  Footer footer_ = Footer::actions;
  bool controlKeysNavigate_ = false;
  ListScrolling::WheelSteps wheel_;
  // The row pressed and what it showed then: a release activates it only over the same row
  // showing the same result.
  struct Press {
    int row = 0;
    SearchResult result;
  };
  std::optional<Press> pressed_;
  bool setFirstVisibleRow(int row);
  void secondaryClick(const platform::Event& event);
  std::vector<std::unique_ptr<platform::AccessibilityElement>> rowElements_;
  // A row is laid out once per text width and appearance: fitting its title measures.
  struct Row {
    MeasuredText title;
    std::optional<StyledText> subtitle;
    double subtitleHeight = 0;
    double titleWidth = 0;
    std::string appearance;
    // The texts as drawn, shaped on the first frame that draws the row and kept for the next.
    std::shared_ptr<const platform::TextLayout> titleLayout;
    std::shared_ptr<const platform::TextLayout> subtitleLayout;
  };
  Row& builtRow(int index, double width, const platform::Appearance& appearance);
  // The symbol beside an action row, drawn once per drawing environment and icon side.
  std::optional<platform::Image> symbolImage(const std::string& name, double side,
                                             const DrawingEnvironment& environment, const platform::Appearance& look);
  std::vector<std::optional<Row>> builtRows_;
  // The hints and the footer read the same from one list to the next: each is shaped once per
  // colour and kept.
  struct ShapedText {
    platform::Color color;
    std::shared_ptr<const platform::TextLayout> layout;
  };
  const platform::TextLayout& hintLayout(const std::string& hint, double width, const platform::Color& color) const;
  const platform::TextLayout& footerLayout(const platform::Color& color) const;
  mutable std::map<std::string, ShapedText, std::less<>> hintLayouts_;
  mutable std::optional<std::pair<Footer, ShapedText>> footerLayout_;
  std::map<std::string, std::optional<platform::Image>> symbolImages_;
  std::optional<DrawingEnvironment> symbolImagesKey_;
  double symbolImagesSide_ = 0;
  ContainerNames containerNames_;
};

}  // namespace kivo
