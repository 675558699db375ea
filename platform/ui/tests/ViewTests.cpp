#include <gtest/gtest.h>

#include "platform/ui/GridView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

using testing::Box;

class FlippedView : public View {
 public:
  using View::View;
  bool isFlipped() const override { return true; }
};

TEST(View, ConvertsBetweenFlippedAndUnflippedCoordinates) {
  testing::UIEnvironment env;
  auto root = std::make_shared<View>(Rect{0, 0, 200, 100});
  auto flipped = std::make_shared<FlippedView>(Rect{10, 20, 100, 50});
  auto inner = std::make_shared<View>(Rect{5, 5, 20, 10});
  root->addSubview(flipped);
  flipped->addSubview(inner);

  // The flipped view's top edge is at y = 70 in the root; its (0, 0) is that top-left corner.
  EXPECT_EQ(flipped->convertPointToView({0, 0}, root.get()), (Point{10, 70}));
  EXPECT_EQ(flipped->convertPointToView({0, 50}, root.get()), (Point{10, 20}));
  // The unflipped inner view sits 5 points below the flipped view's top, so its bottom-left
  // corner is 15 points below that top.
  EXPECT_EQ(inner->convertPointToView({0, 0}, root.get()), (Point{15, 55}));
  EXPECT_EQ(inner->convertRectToView(inner->bounds(), root.get()), (Rect{15, 55, 20, 10}));
  EXPECT_EQ(root->convertPointToView({15, 55}, inner.get()), (Point{0, 0}));
}

TEST(View, HitTestFindsTheFrontmostVisibleView) {
  testing::UIEnvironment env;
  auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
  auto back = std::make_shared<View>(Rect{0, 0, 60, 60});
  auto front = std::make_shared<View>(Rect{30, 30, 60, 60});
  root->addSubview(back);
  root->addSubview(front);
  EXPECT_EQ(root->hitTest({40, 40}), front.get());
  EXPECT_EQ(root->hitTest({10, 10}), back.get());
  front->setHidden(true);
  EXPECT_EQ(root->hitTest({40, 40}), back.get());
  EXPECT_EQ(root->hitTest({95, 95}), root.get());
  EXPECT_EQ(root->hitTest({100, 50}), nullptr);  // the far edge is outside
}

TEST(View, AutoresizingFollowsTheSuperview) {
  testing::UIEnvironment env;
  auto root = std::make_shared<View>(Rect{0, 0, 200, 100});
  auto bar = std::make_shared<View>(Rect{0, 80, 200, 20});
  bar->setAutoresizingMask(Autoresizing::widthSizable | Autoresizing::minYMargin);
  root->addSubview(bar);
  root->setFrameSize({300, 150});
  EXPECT_EQ(bar->frame(), (Rect{0, 130, 300, 20}));
}

TEST(Constraints, CentredStackWithMarginsAndPriorities) {
  testing::UIEnvironment env;
  // A page: content centred at a lower priority, kept 20 points inside on every side.
  auto page = std::make_shared<View>(Rect{0, 0, 1, 1});
  auto content = std::make_shared<Box>(Size{300, 120});
  content->setTranslatesAutoresizingMaskIntoConstraints(false);
  page->addSubview(content);
  auto centre = centerXAnchor(*content).equalTo(centerXAnchor(*page));
  centre->setPriority(750);
  LayoutConstraint::activate({centre, leadingAnchor(*content).greaterThanOrEqualTo(leadingAnchor(*page), 20),
                              trailingAnchor(*content).lessThanOrEqualTo(trailingAnchor(*page), -20),
                              topAnchor(*content).equalTo(topAnchor(*page), 20),
                              bottomAnchor(*content).lessThanOrEqualTo(bottomAnchor(*page), -20)});

  EXPECT_EQ(page->fittingSize(), (Size{340, 160}));

  page->setFrameSize({500, 400});
  page->layoutSubtreeIfNeeded();
  // Centred across, 20 points below the top (y grows upwards here).
  EXPECT_EQ(content->frame(), (Rect{100, 260, 300, 120}));

  // Too narrow to centre and keep the margins: the required margins win, the content shrinks.
  page->setFrameSize({200, 400});
  page->layoutSubtreeIfNeeded();
  EXPECT_EQ(content->frame().minX(), 20);
  EXPECT_EQ(content->frame().width(), 160);
}

TEST(Constraints, SizeFloorsConstantsAndActivation) {
  testing::UIEnvironment env;
  auto parent = std::make_shared<View>(Rect{0, 0, 400, 300});
  auto child = std::make_shared<Box>(Size{100, 50});
  child->setTranslatesAutoresizingMaskIntoConstraints(false);
  parent->addSubview(child);
  auto floor = widthAnchor(*child).greaterThanOrEqualToConstant(250);
  auto top = topAnchor(*child).equalTo(topAnchor(*parent));
  auto bottom = bottomAnchor(*child).equalTo(bottomAnchor(*parent));
  auto pin = heightAnchor(*child).equalToConstant(80);
  pin->setPriority(999);
  LayoutConstraint::activate({floor, top, bottom, leadingAnchor(*child).equalTo(leadingAnchor(*parent))});

  EXPECT_EQ(child->fittingSize().width, 250);
  parent->layoutSubtreeIfNeeded();
  EXPECT_EQ(child->frame(), (Rect{0, 0, 250, 300}));

  floor->setConstant(320);
  bottom->setActive(false);
  pin->setActive(true);
  parent->layoutSubtreeIfNeeded();
  EXPECT_EQ(child->frame(), (Rect{0, 220, 320, 80}));
}

TEST(StackView, ColumnOfFittingViewsSkipsHiddenOnes) {
  testing::UIEnvironment env;
  auto stack = std::make_shared<StackView>();
  stack->setOrientation(StackView::Orientation::vertical);
  stack->setAlignment(StackView::Alignment::centerX);
  stack->setSpacing(8);
  auto a = std::make_shared<Box>(Size{100, 20});
  auto b = std::make_shared<Box>(Size{60, 30});
  auto c = std::make_shared<Box>(Size{80, 10});
  for (auto& v : {a, b, c}) stack->addArrangedSubview(v);
  EXPECT_EQ(stack->fittingSize(), (Size{100, 76}));
  b->setHidden(true);
  EXPECT_EQ(stack->fittingSize(), (Size{100, 38}));
  b->setHidden(false);
  stack->setFrame({0, 0, 100, 76});
  stack->layoutSubtreeIfNeeded();
  EXPECT_EQ(a->frame(), (Rect{0, 56, 100, 20}));
  EXPECT_EQ(b->frame(), (Rect{20, 18, 60, 30}));
  EXPECT_EQ(c->frame(), (Rect{10, 0, 80, 10}));
}

// Text and menus keep what they last measured, and measure again whenever what they show or
// how they lay it out changes, also where a menu's items change behind the button's back; a
// stack around them follows.
TEST(FittingSize, TextAndMenusMeasureAgainWhenTheyChange) {
  testing::UIEnvironment env;
  auto label = TextField::label("Wake");
  auto stack = std::make_shared<StackView>();
  stack->setOrientation(StackView::Orientation::vertical);
  stack->addArrangedSubview(label);
  Size shortText = label->fittingSize();
  label->setStringValue("Wake time and bedtime");
  EXPECT_GT(label->fittingSize().width, shortText.width);
  EXPECT_EQ(stack->fittingSize().width, label->fittingSize().width);
  Size small = label->fittingSize();
  label->setFont(Font::system(26));
  EXPECT_GT(label->fittingSize().height, small.height);
  EXPECT_EQ(stack->fittingSize().height, label->fittingSize().height);

  auto note = TextField::label("Bedtime is nine hours earlier. Day returns at this time or at sunrise, whichever is later.");
  note->setWraps(true);
  note->setPreferredMaxLayoutWidth(400);
  Size wide = note->fittingSize();
  note->setPreferredMaxLayoutWidth(120);
  Size narrow = note->fittingSize();
  EXPECT_GT(narrow.height, wide.height);
  EXPECT_LE(narrow.width, 120);
  note->setMaximumNumberOfLines(1);
  EXPECT_LT(note->fittingSize().height, narrow.height);
  note->setAlignment(TextAlignment::center);
  EXPECT_LT(note->fittingSize().height, narrow.height);

  auto popUp = std::make_shared<PopUpButton>();
  popUp->addItemWithTitle("Sunset");
  double one = popUp->fittingSize().width;
  popUp->menu().addItem("Sunset at my location, or at the city chosen");
  double longer = popUp->fittingSize().width;
  EXPECT_GT(longer, one);
  popUp->menu().items().back()->setTitle("Off");
  EXPECT_LT(popUp->fittingSize().width, longer);
  popUp->setFont(Font::system(20));
  EXPECT_GT(popUp->fittingSize().width, one);
}

// Each view of a deep tree is measured a bounded number of times for one fitting size and one
// layout, however deep the tree: asking the subviews again for every axis made a settings page
// of boxes in boxes take seconds to lay out. Each level holds a leaf in a stack and the next
// level pinned to its edges, as a page's sections and rows are.
TEST(FittingSize, ADeepTreeMeasuresEachViewABoundedNumberOfTimes) {
  testing::UIEnvironment env;
  class Counted final : public Box {
   public:
    using Box::Box;
    Size intrinsicContentSize() const override {
      ++asked;
      return Box::intrinsicContentSize();
    }
    mutable int asked = 0;
  };
  constexpr int depth = 14;
  std::vector<std::shared_ptr<Counted>> leaves;
  auto root = std::make_shared<View>();
  View* level = root.get();
  for (int d = 0; d < depth; ++d) {
    auto row = std::make_shared<StackView>();
    row->setOrientation(StackView::Orientation::horizontal);
    auto leaf = std::make_shared<Counted>(Size{10, 10});
    leaves.push_back(leaf);
    row->addArrangedSubview(leaf);
    auto inner = std::make_shared<View>();
    row->addArrangedSubview(inner);
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    level->addSubview(row);
    LayoutConstraint::activate({leadingAnchor(*row).equalTo(leadingAnchor(*level), 2),
                                trailingAnchor(*row).equalTo(trailingAnchor(*level), -2),
                                topAnchor(*row).equalTo(topAnchor(*level), 2),
                                bottomAnchor(*row).equalTo(bottomAnchor(*level), -2)});
    level = inner.get();
  }
  EXPECT_GT(root->fittingSize().width, depth * 10);
  for (const auto& leaf : leaves) EXPECT_LE(leaf->asked, 4);
  for (const auto& leaf : leaves) leaf->asked = 0;
  root->setFrame({0, 0, 1200, 400});
  root->layoutSubtreeIfNeeded();
  // A layout asks each level for its fitting size again, so a leaf is asked about once per
  // level above it, not once per path through the tree.
  for (const auto& leaf : leaves) EXPECT_LE(leaf->asked, 8 * (depth + 1));
}

// A stack in a row aligned by baselines lines up by its views' text, as a label beside it
// expects: a column by its first view, a row by its first view that has a baseline, where the
// row puts it. A stack of views without baselines has none, and the grid aligns its bottom.
TEST(StackView, BaselinesComeFromTheArrangedViews) {
  testing::UIEnvironment env;
  auto button = std::make_shared<Box>(Size{60, 22}, 15.0);
  auto toggle = std::make_shared<Box>(Size{30, 18}, 14.0);
  auto plain = std::make_shared<Box>(Size{10, 30});
  auto row = std::make_shared<StackView>();
  row->setAlignment(StackView::Alignment::centerY);
  for (auto& v : {plain, button, toggle}) row->addArrangedSubview(v);
  // 30 high: the button stands 4 points down, its baseline 15 below its top.
  EXPECT_EQ(row->firstBaselineOffsetFromTop(), 4 + 15.0);
  button->setHidden(true);
  EXPECT_EQ(row->firstBaselineOffsetFromTop(), 6 + 14.0);
  plain->setHidden(true);
  EXPECT_EQ(row->firstBaselineOffsetFromTop(), 14.0);
  toggle->setHidden(true);
  EXPECT_EQ(row->firstBaselineOffsetFromTop(), std::nullopt);
  plain->setHidden(false);
  EXPECT_EQ(row->firstBaselineOffsetFromTop(), std::nullopt);
  button->setHidden(false);
  toggle->setHidden(false);
  row->setAlignment(StackView::Alignment::bottom);
  EXPECT_EQ(row->firstBaselineOffsetFromTop(), 8 + 15.0);

  auto column = std::make_shared<StackView>();
  column->setOrientation(StackView::Orientation::vertical);
  column->setAlignment(StackView::Alignment::trailing);
  column->setEdgeInsets({2, 0, 0, 0});
  row->setAlignment(StackView::Alignment::centerY);
  column->addArrangedSubview(row);
  column->addArrangedSubview(std::make_shared<Box>(Size{40, 12}, 9.0));
  EXPECT_EQ(column->firstBaselineOffsetFromTop(), 2 + 4 + 15.0);

  // In a grid row aligned by baselines, a label beside the column meets the button's text.
  auto grid = std::make_shared<GridView>();
  grid->setRowAlignment(GridRowAlignment::firstBaseline);
  auto label = std::make_shared<Box>(Size{40, 16}, 12.0);
  grid->addRow({label, column});
  grid->setFrame({0, 0, 200, grid->fittingSize().height});
  grid->layoutSubtreeIfNeeded();
  double labelBaseline = label->frame().maxY() - 12;
  double buttonBaseline = button->convertRectToView(button->bounds(), grid.get()).maxY() - 15;
  EXPECT_DOUBLE_EQ(labelBaseline, buttonBaseline);
}

TEST(GridView, RowsColumnsPaddingBaselinesAndMergedCells) {
  testing::UIEnvironment env;
  auto grid = std::make_shared<GridView>();
  grid->setRowSpacing(4);
  grid->setColumnSpacing(12);
  grid->setRowAlignment(GridRowAlignment::firstBaseline);
  auto label1 = std::make_shared<Box>(Size{40, 16}, 12.0);
  auto control1 = std::make_shared<Box>(Size{90, 22}, 15.0);
  auto label2 = std::make_shared<Box>(Size{70, 16}, 12.0);
  auto control2 = std::make_shared<Box>(Size{90, 22}, 15.0);
  auto wide = std::make_shared<Box>(Size{300, 10});
  grid->addRow({label1, control1});
  auto& second = grid->addRow({label2, control2});
  second.setTopPadding(10);
  auto& third = grid->addRow({wide, nullptr});
  third.mergeCells(0, 2);
  grid->column(0).setXPlacement(GridPlacement::trailing);
  grid->column(1).setWidth(150);
  grid->column(1).setXPlacement(GridPlacement::fill);

  // Widths: the label column is widened to 138 so that the merged 300-point row fits.
  // Heights: each labelled row is 15 above its baseline and 7 below.
  EXPECT_EQ(grid->fittingSize(), (Size{300, 22 + 4 + 10 + 22 + 4 + 10}));

  grid->setFrame({0, 0, 300, 72});
  grid->layoutSubtreeIfNeeded();
  EXPECT_EQ(control1->frame(), (Rect{150, 50, 150, 22}));
  // Baselines line up: the label's top is 3 points below the control's.
  EXPECT_EQ(label1->frame(), (Rect{98, 53, 40, 16}));
  EXPECT_EQ(control2->frame().maxY(), 72 - 22 - 4 - 10);
  EXPECT_EQ(wide->frame(), (Rect{0, 0, 300, 10}));

  second.setHidden(true);
  EXPECT_TRUE(label2->isHidden());
  EXPECT_EQ(grid->fittingSize().height, 22 + 4 + 10);
}

}  // namespace
}  // namespace platform
