#include "KivoSettings/pages/AppRowView.h"

#include <algorithm>

#include "platform/ui/LayoutConstraint.h"

namespace kivo {

namespace {

using platform::LayoutConstraint;

constexpr double leadingInset = 9;
constexpr double iconSize = 20;
constexpr double spacing = 8;
constexpr double afterName = 12;
// The least room the name keeps beside a long alias, so that a row always says which app it is.
constexpr double nameFloor = 60;

// The row's line of icon, name, alias and switch holder. The name takes what the others leave
// and gives way first; the alias keeps its whole width and ends where the Alias header ends.
// Our stack view lays every view out at its fitting size and has no filling distribution, so
// the line places its four parts itself.
class AppRowLine final : public platform::View {
 public:
  AppRowLine(platform::ViewRef icon, platform::ViewRef name, platform::ViewRef alias, platform::ViewRef holder)
      : icon_(std::move(icon)), name_(std::move(name)), alias_(std::move(alias)), holder_(std::move(holder)) {
    for (auto* view : {icon_.get(), name_.get(), alias_.get(), holder_.get()}) view->setTranslatesAutoresizingMaskIntoConstraints(true);
    addSubview(icon_);
    addSubview(name_);
    addSubview(alias_);
    addSubview(holder_);
  }
  platform::Size intrinsicContentSize() const override { return {noIntrinsicMetric, AppRowView::rowHeight}; }

  void layout() override {
    platform::Rect b = bounds();
    auto centred = [&](double x, double width, double height) {
      return platform::Rect{b.minX() + x, b.minY() + (b.height() - height) / 2, std::max(0.0, width), height};
    };
    double holderX = b.width() - 23 - SquareSwitch::naturalSize.width;
    holder_->setFrame(centred(holderX, SquareSwitch::naturalSize.width, SquareSwitch::naturalSize.height));
    double nameX = leadingInset + iconSize + spacing;
    double aliasEnd = holderX - spacing;
    platform::Size aliasFit = alias_->fittingSize();
    double aliasWidth = std::min(aliasFit.width, std::max(0.0, aliasEnd - nameX - afterName - nameFloor));
    alias_->setFrame(centred(aliasEnd - aliasWidth, aliasWidth, aliasFit.height));
    icon_->setFrame(centred(leadingInset, iconSize, iconSize));
    double nameEnd = aliasWidth > 0 ? aliasEnd - aliasWidth - afterName : aliasEnd;
    platform::Size nameFit = name_->fittingSize();
    name_->setFrame(centred(nameX, std::min(nameFit.width, nameEnd - nameX), nameFit.height));
  }

 private:
  platform::ViewRef icon_, name_, alias_, holder_;
};

// Holds the switch and the badge on its trailing edge, each centred across it; only one of
// the two shows at a time.
class SwitchHolder final : public platform::View {
 public:
  SwitchHolder(platform::ViewRef toggle, platform::ViewRef badge) : toggle_(std::move(toggle)), badge_(std::move(badge)) {
    for (auto* view : {toggle_.get(), badge_.get()}) view->setTranslatesAutoresizingMaskIntoConstraints(true);
    addSubview(toggle_);
    addSubview(badge_);
  }
  void layout() override {
    platform::Rect b = bounds();
    for (auto* view : {toggle_.get(), badge_.get()}) {
      platform::Size fit = view->fittingSize();
      view->setFrame({b.maxX() - fit.width, b.minY() + (b.height() - fit.height) / 2, fit.width, fit.height});
    }
  }

 private:
  platform::ViewRef toggle_, badge_;
};

}  // namespace

std::shared_ptr<platform::ImageView> makeIconView(std::optional<platform::Image> image) {
  auto view = std::make_shared<platform::ImageView>();
  view->setImage(std::move(image));
  view->setImageScaling(platform::ImageView::Scaling::proportionallyUpOrDown);
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  LayoutConstraint::activate({platform::widthAnchor(*view).equalToConstant(iconSize),
                              platform::heightAnchor(*view).equalToConstant(iconSize)});
  return view;
}

std::shared_ptr<platform::TextField> makeRowLabel(const std::string& text, platform::DynamicColor color) {
  auto label = platform::TextField::label(text);
  label->setFont(platform::Font::system(13));
  label->setTextColor(std::move(color));
  label->setTruncation(platform::TextTruncation::tail);
  return label;
}

AppRowView::AppRowView(std::string identifier, std::function<void(SquareSwitch&)> toggled,
                       std::function<void(platform::Button&)> badgeTapped)
    : AppRowView(makeIconView(std::nullopt), makeRowLabel("", platform::DynamicColor::label()),
                 makeRowLabel("", platform::DynamicColor::secondaryLabel()), makeBadgeButton(nullptr),
                 std::make_shared<SquareSwitch>()) {
  setIdentifier(std::move(identifier));
  toggle_->onAction = [toggled = std::move(toggled)](platform::Control& sender) {
    if (toggled) toggled(static_cast<SquareSwitch&>(sender));
  };
  badge_->onAction = [badgeTapped = std::move(badgeTapped)](platform::Control& sender) {
    if (badgeTapped) badgeTapped(static_cast<platform::Button&>(sender));
  };
}

AppRowView::AppRowView(std::shared_ptr<platform::ImageView> icon,
                       std::shared_ptr<platform::TextField> name, std::shared_ptr<platform::TextField> alias,
                       std::shared_ptr<platform::Button> badge, std::shared_ptr<SquareSwitch> toggle)
    : ListRowView(std::make_shared<AppRowLine>(icon, name, alias, std::make_shared<SwitchHolder>(toggle, badge))),
      icon_(std::move(icon)),
      name_(std::move(name)),
      alias_(std::move(alias)),
      badge_(std::move(badge)),
      toggle_(std::move(toggle)) {
  setTextField(name_);
  setImageView(icon_);
}

}  // namespace kivo
