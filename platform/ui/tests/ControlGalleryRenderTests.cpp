/*
 * Builds one window with a scrolled table, switches, sliders, segments, a date picker and progress
 * indicators, renders it in light and in dark, and checks two sampled colours. The row source
 * fills the table, the gallery lays everything out and places the focus, and the test turns view
 * positions into pixels of the snapshot. What is sampled depends on the selection, scroll offset
 * and switch state the gallery sets, so changing those moves or breaks the checks.
 */
#include <gtest/gtest.h>

#include "platform/ui/DatePicker.h"
#include "platform/ui/HeadlessDisplay.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableCellView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "platform/ui/tests/UITestSupport.h"

namespace platform {
namespace {

class NameRows final : public TableViewDataSource, public TableViewDelegate {
 public:
  int numberOfRows(TableView&) override { return 40; }
  ViewRef viewForRow(TableView& table, const TableColumn*, int row) override {
    // Null when the table has no cell to hand back or one of another class; a new cell is then
    // built, with the same identifier that is asked for here, so it can be found for reuse.
    auto cell = std::dynamic_pointer_cast<TableCellView>(table.makeView("name"));
    if (!cell) {
      cell = std::make_shared<TableCellView>(Rect{0, 0, 200, 28});
      cell->setIdentifier("name");
      auto label = TextField::label("");
      label->setFrame({10, 5, 180, 18});
      label->setAutoresizingMask(Autoresizing::widthSizable);
      cell->addSubview(label);
      cell->setTextField(label);
    }
    // Set for new and reused cells alike, because a reused one still carries another row's text.
    // Row 0 reads "Row 1".
    cell->textField()->setStringValue("Row " + std::to_string(row + 1));
    return cell;
  }
};

// Every new control in one window, as a person would see them.
struct Gallery {
  Window window{{0, 0, 520, 300}, WindowStyle::titled | WindowStyle::closable};
  std::shared_ptr<NameRows> rows = std::make_shared<NameRows>();
  std::shared_ptr<TableView> table = std::make_shared<TableView>();
  std::shared_ptr<ScrollView> scroll = std::make_shared<ScrollView>(Rect{20, 20, 200, 232});
  std::shared_ptr<Switch> on = std::make_shared<Switch>(Rect{250, 230, 38, 22});

  Gallery() {
    window.setTitle("Controls");
    View& content = *window.contentView();
    table->addTableColumn(std::make_shared<TableColumn>("name"));
    table->setRowHeight(28);
    scroll->setHasVerticalScroller(true);
    scroll->setDocumentView(table);
    table->setDataSource(rows);
    table->setDelegate(rows);
    content.addSubview(scroll);
    table->selectRowIndexes({2}, false);
    scroll->contentView().scrollToPoint({0, 20});

    on->setState(Switch::State::on);
    content.addSubview(on);
    content.addSubview(std::make_shared<Switch>(Rect{300, 230, 38, 22}));
    if (auto symbol = ImageView::withSymbol("slider.horizontal.3", 18)) {
      symbol->setFrame({360, 228, 26, 26});
      symbol->setContentTintColor(DynamicColor::systemRed());
      content.addSubview(symbol);
    }
    auto ticks = std::make_shared<Slider>(Rect{250, 185, 250, 28});
    ticks->setMinValue(1700);
    ticks->setMaxValue(6500);
    // Thirteen marks from 1700 to 6500, one at each end, lie 4800 / 12 = 400 apart, so the value
    // 3400 set below falls between the marks at 3300 and 3700.
    ticks->setNumberOfTickMarks(13);
    ticks->setAllowsTickMarkValuesOnly(true);
    ticks->setDoubleValue(3400);
    content.addSubview(ticks);
    auto plain = std::make_shared<Slider>(Rect{250, 155, 250, 21});
    plain->setDoubleValue(0.7);
    content.addSubview(plain);
    auto segments = std::make_shared<SegmentedControl>(Rect{250, 120, 250, 22});
    segments->setSegmentCount(3);
    segments->setLabel("Daytime", 0);
    segments->setLabel("Sunset", 1);
    segments->setLabel("Bedtime", 2);
    segments->setSegmentDistribution(SegmentedControl::Distribution::fillProportionally);
    segments->setSelectedSegment(1);
    content.addSubview(segments);
    Calendar calendar("Europe/Copenhagen");
    auto picker = std::make_shared<DatePicker>(Rect{250, 85, 70, 22});
    // The picker gets the same calendar that makes the date, so both read 19:00 in Copenhagen
    // time, whatever zone the machine is in.
    picker->setCalendar(calendar);
    picker->setDateValue(*calendar.date(2026, 3, 5, 19, 0));
    content.addSubview(picker);
    auto bar = std::make_shared<ProgressIndicator>(Rect{250, 50, 200, 20});
    bar->setIndeterminate(false);
    bar->setDoubleValue(60);
    content.addSubview(bar);
    auto spinner = std::make_shared<ProgressIndicator>(Rect{470, 48, 24, 24});
    spinner->setStyle(ProgressIndicator::Style::spinning);
    content.addSubview(spinner);
    spinner->startAnimation();

    window.makeKeyAndOrderFront();
    // The focus passes through the picker on its way to the table, so the picture also shows a
    // picker that has given the focus up.
    window.makeFirstResponder(picker.get());
    window.makeFirstResponder(table.get());
    // The picker shows its focus too when it has it; here the table has it, so the selected
    // row is accent-coloured.
    scroll->flashScrollers();
  }
};

// Window points count up from the bottom, image rows down from the top, so y is flipped after
// scaling. At scale 2 in an image 600 pixels high, the point (258, 241) is pixel (516, 599 - 482 =
// 117). The point must lie inside the window: a y equal to its full height would give row -1.
Rgba8 windowPixel(const Image& image, Point windowPoint) {
  int x = static_cast<int>(windowPoint.x * image.scale());
  int y = image.pixelHeight() - 1 - static_cast<int>(windowPoint.y * image.scale());
  return image.pixel(x, y);
}

TEST(ControlGalleryRender, EveryNewControlInLightAndDark) {
  for (bool dark : {false, true}) {
    // Each pass gets its own environment, declared ahead of the gallery so that it is destroyed
    // after the window.
    testing::UIEnvironment env;
    displayOptions().systemIsDark = dark;
    Gallery g;
    auto image = HeadlessDisplay::snapshot(g.window);
    ASSERT_TRUE(image);
    // Written before the colour checks, so the picture is there to look at when one of them fails.
    HeadlessDisplay::writeArtifact(g.window, dark ? "controls-gallery-dark" : "controls-gallery-light");
    // The selected row (row 3, 56…84 in the table, 20 scrolled away) is drawn in the selection colour.
    Rect selected = g.table->convertRectToView(g.table->rectOfRow(2), nullptr);
    Rgba8 row = windowPixel(*image, {selected.midX(), selected.midY()});
    EXPECT_GT(row.blue, 150) << (dark ? "dark" : "light");
    EXPECT_LT(row.red, 60);
    // The switch that is on shows the accent colour beside its knob.
    Rgba8 track = windowPixel(*image, {g.on->frame().minX() + 8, g.on->frame().midY()});
    EXPECT_GT(track.blue, 200);
    EXPECT_LT(track.red, 60);
  }
}

}  // namespace
}  // namespace platform
