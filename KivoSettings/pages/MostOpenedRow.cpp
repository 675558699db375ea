#include "KivoSettings/pages/MostOpenedRow.h"

#include <algorithm>

#include "platform/ui/DynamicColor.h"

namespace kivo {
namespace {

std::shared_ptr<platform::ImageView> makeIconView() {
  auto view = std::make_shared<platform::ImageView>(
      platform::Rect{0, 0, MostOpenedRow::iconSize, MostOpenedRow::iconSize});
  view->setImageScaling(platform::ImageView::Scaling::proportionallyUpOrDown);
  return view;
}

std::shared_ptr<platform::TextField> makeRowLabel(platform::DynamicColor colour, platform::Font font) {
  auto label = platform::TextField::label("");
  label->setFont(std::move(font));
  label->setTextColor(std::move(colour));
  label->setTruncation(platform::TextTruncation::tail);
  return label;
}

}  // namespace

MostOpenedRow::MostOpenedRow(platform::Rect frame)
    : View(frame),
      icon_(makeIconView()),
      name_(makeRowLabel(platform::DynamicColor::label(), platform::Font::system(13))),
      count_(makeRowLabel(platform::DynamicColor::secondaryLabel(), platform::Font::monospacedDigitSystem(13))) {
  count_->setAlignment(platform::TextAlignment::right);
  addSubview(icon_);
  addSubview(name_);
  addSubview(count_);
}

// The row lays its three views out itself: the icon at its fixed size, the count at its whole
// width against the trailing edge, and the name in what is left between them, each centred on
// the row's height.
void MostOpenedRow::layout() {
  platform::Rect b = bounds();
  auto centred = [&](double h) { return b.minY() + (b.height() - h) / 2; };
  icon_->setFrame({b.minX(), centred(iconSize), iconSize, iconSize});
  platform::Size countSize = count_->fittingSize();
  double countWidth = std::min(countSize.width, std::max(0.0, b.width() - iconSize - spacing));
  count_->setFrame({b.maxX() - countWidth, centred(countSize.height), countWidth, countSize.height});
  double nameX = b.minX() + iconSize + spacing;
  double nameWidth = std::max(0.0, b.maxX() - countWidth - spacing - nameX);
  double nameHeight = name_->fittingSize().height;
  name_->setFrame({nameX, centred(nameHeight), nameWidth, nameHeight});
}

}  // namespace kivo
