/*
 * Builds and lays out the row of cards in the window switcher and the grained background behind
 * it. layoutCards drops the old cards, derives one preview height from the width budget, creates a
 * CardView for each entry and sizes the view to the row. Selection and thumbnails then reach the
 * existing cards by index, without a new layout. drawGrain has to follow layoutCards, because the
 * layout takes the grain off its layer and sets the bounds the grain is made for. Layer changes go
 * through withoutActions, so a new highlight or preview appears at once.
 */
#include "Kivo/windows/SwitcherView.h"

#include <cmath>

#include "Kivo/panel/PanelColors.h"
#include "Kivo/windows/WindowColors.h"
#include "core/switcher/SwitcherLayout.h"
#include "design/QorTextStyle.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/TextField.h"
#include "shared/GrainTexture.h"
#include "shared/RenderKey.h"

namespace kivo {

namespace {

using platform::Rect;
using platform::Size;

// Layer changes of the switcher never animate.
template <typename Changes>
void withoutActions(Changes changes) {
  // The disabling holds only for the transaction it is set in, so it comes after begin and before
  // the changes.
  platform::Transaction::begin();
  platform::Transaction::setDisableActions(true);
  changes();
  platform::Transaction::commit();
}

double roundedPoint(double value) { return std::round(value); }  // halves away from zero

}  // namespace

// One card: the preview with its corner badge, the title and, for a window elsewhere, its place.
class CardView final : public platform::View {
 public:
  CardView(const SwitcherCard& card, double textHeight) : textHeight_(textHeight) {
    setWantsLayer(true);
    layer()->setCornerRadius(10);
    layer()->setCornerCurve(platform::CornerCurve::continuous);

    imageLayer_ = platform::Layer::make();
    imageLayer_->setCornerRadius(6);
    imageLayer_->setCornerCurve(platform::CornerCurve::continuous);
    imageLayer_->setMasksToBounds(true);
    // Scaled to fit with the aspect kept: the thumbnail is drawn centred inside the preview.
    imageLayer_->onDraw = [this](platform::GraphicsContext& context) {
      // Reads thumbnail_ at drawing time, so setThumbnail only has to store the image and mark the
      // layer. Until a preview arrives, nothing is drawn here.
      if (thumbnail_) context.drawImage(*thumbnail_, fitted(thumbnail_->size(), imageLayer_->bounds()));
    };
    layer()->addSublayer(imageLayer_);

    badgeLayer_ = platform::Layer::make();
    badgeLayer_->onDraw = [this](platform::GraphicsContext& context) {
      if (icon_) context.drawImage(*icon_, fitted(icon_->size(), badgeLayer_->bounds()));
    };
    icon_ = card.icon;
    layer()->addSublayer(badgeLayer_);

    title_ = platform::TextField::label(card.title);
    title_->setFont(qor::QorTextStyles::font(qor::QorTextStyle::subheadline));
    title_->setAlignment(platform::TextAlignment::center);
    title_->setTruncation(platform::TextTruncation::tail);
    addSubview(title_);

    place_ = platform::TextField::label(card.place.value_or(""));
    place_->setFont(qor::QorTextStyles::font(qor::QorTextStyle::caption1));
    place_->setAlignment(platform::TextAlignment::center);
    place_->setTruncation(platform::TextTruncation::tail);
    // A dynamic colour follows the appearance by itself, so applyColors leaves this label out; the
    // title's colour also depends on the selection and is set there.
    place_->setTextColor(platform::DynamicColor::withProvider(
        [](const platform::Appearance& a) { return PanelColors::textSecondary(a); }, "textSecondary"));
    // The label is made even for a card without a place and merely hidden, so layout() and place()
    // need no null check.
    place_->setHidden(!card.place);
    addSubview(place_);
    // Comes last because applyColors writes to title_, which must exist by then.
    applyColors();
  }

  bool isSelected() const { return selected_; }
  void setSelected(bool on) {
    selected_ = on;
    applyColors();
  }
  bool hasThumbnail() const { return thumbnail_.has_value(); }
  const std::optional<platform::Image>& thumbnail() const { return thumbnail_; }
  void setThumbnail(const platform::Image& image) {
    withoutActions([&] {
      thumbnail_ = image;
      imageLayer_->setNeedsDisplay();
    });
    setNeedsDisplay();
  }
  const platform::TextField& title() const { return *title_; }
  const platform::TextField& place() const { return *place_; }
  Rect previewFrame() const { return imageLayer_->frame(); }
  Rect badgeFrame() const { return badgeLayer_->frame(); }

  // Undoes the sum layoutCards made for the card's frame: taking 16 and the text height off the
  // height gives the shared preview height again, and taking 16 off the width gives the preview's
  // width.
  void layout() override {
    double w = bounds().width(), h = bounds().height(), t = textHeight_;
    withoutActions([&] {
      Rect preview{8, t + 8, w - 16, h - 16 - t};
      imageLayer_->setFrame(preview);
      // The badge grows with the preview up to 32 points: a height of 40 gives 14, while 150 would
      // give 52.5 and is held at 32.
      double side = std::min(0.35 * preview.height(), 32.0);
      badgeLayer_->setFrame({preview.minX() + 4, preview.minY() + 4, side, side});
    });
    // With a text height of 34 the title spans 18 to 38 and the place 4 to 18, with the preview
    // starting at 42. With 20 the title spans 4 to 24, the preview starts at 28 and the hidden
    // place has no height.
    title_->setFrame({8, t - 16, w - 16, 20});
    place_->setFrame({8, 4, w - 16, t - 20});
    View::layout();
  }

  void viewDidChangeEffectiveAppearance() override { applyColors(); }

  void applyColors() {
    performWithEffectiveAppearance([&] {
      auto appearance = effectiveAppearance();
      withoutActions([&] {
        // These layer colours are resolved values that don't follow the appearance, so this runs
        // again on each appearance change as well as on each selection change.
        layer()->setBackgroundColor(selected_ ? std::optional(WindowColors::selectionFill().resolved(*appearance))
                                              : std::nullopt);
        layer()->setBorderColor(WindowColors::searchPaneBorder().resolved(*appearance));
        layer()->setBorderWidth(selected_ ? 2 : 0);
      });
      title_->setTextColor(selected_ ? PanelColors::textPrimary(*appearance) : PanelColors::textSecondary(*appearance));
    });
    setNeedsDisplay();
  }

 private:
  // Takes the smaller of the two scales, so the whole image shows, and centres what is left over.
  // A 200 by 100 image in a 90 by 90 box is scaled by 0.45 to 90 by 45, with 22.5 free on either
  // side. An image without width or height gets the whole box, which avoids dividing by zero.
  static Rect fitted(Size image, Rect box) {
    if (image.width <= 0 || image.height <= 0) return box;
    double scale = std::min(box.width() / image.width, box.height() / image.height);
    Size size{image.width * scale, image.height * scale};
    return {box.minX() + (box.width() - size.width) / 2, box.minY() + (box.height() - size.height) / 2, size.width,
            size.height};
  }

  platform::LayerRef imageLayer_;
  platform::LayerRef badgeLayer_;
  std::shared_ptr<platform::TextField> title_;
  std::shared_ptr<platform::TextField> place_;
  double textHeight_;
  bool selected_ = false;
  std::optional<platform::Image> thumbnail_;
  std::optional<platform::Image> icon_;
};

SwitcherView::SwitcherView() {
  grainLayer_ = platform::Layer::make();
  setWantsLayer(true);
  layer()->setCornerRadius(22);
  layer()->setCornerCurve(platform::CornerCurve::continuous);
  layer()->setMasksToBounds(true);
  layer()->setBorderWidth(1);
  layer()->addSublayer(grainLayer_);
  applyColors();
}

SwitcherView::~SwitcherView() = default;

// Only the outer margins and the card insets are taken off here; the gaps go to rowHeight
// separately. Three cards in a budget of 1000 leave 1000 - 36 - 48 = 916 for previews and gaps.
double SwitcherView::previewHeight(const std::vector<SwitcherCard>& cards, double budget) {
  std::vector<double> aspects;
  aspects.reserve(cards.size());
  for (const auto& card : cards) aspects.push_back(card.aspect);
  double n = static_cast<double>(cards.size());
  return SwitcherLayout::rowHeight(aspects, budget - 2 * outerMargin - 2 * cardInset * n, cardGap, previewHeightCap);
}

double SwitcherView::textHeight(const std::vector<SwitcherCard>& cards) {
  for (const auto& card : cards) {
    if (card.place) return 34;
  }
  return 20;
}

// For aspects 1.6 and 1 at a preview height of 100 without places, the cards are 176 and 116 wide
// and start at 18 and 206. The view becomes 340 by 172.
platform::Size SwitcherView::layoutCards(const std::vector<SwitcherCard>& cards, int selected, double budget) {
  clear();
  double h = previewHeight(cards, budget);
  double t = textHeight(cards);
  double x = outerMargin;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    // Preview widths are whole points, which keeps the card edges on whole points too; the shared
    // height is left unrounded.
    double previewWidth = roundedPoint(cards[i].aspect * h);
    auto card = std::make_shared<CardView>(cards[i], t);
    card->setFrame({x, outerMargin, previewWidth + 2 * cardInset, h + 2 * cardInset + t});
    card->setSelected(static_cast<int>(i) == selected);
    addSubview(card);
    cards_.push_back(card);
    x += card->frame().width() + cardGap;
  }
  // After the loop x lies one gap beyond the last card, so that gap comes off before the margin is
  // added. Without cards there is no such gap, and a fixed width of 24 is used.
  Size size{cards.empty() ? 24 : x - cardGap + outerMargin, h + 2 * cardInset + t + 2 * outerMargin};
  setFrameSize(size);
  for (auto& card : cards_) card->layoutSubtreeIfNeeded();
  return size;
}

// Every card is set, not just the old and the new one, so an index outside the row, such as -1,
// leaves none selected and selectedIndex answers -1.
void SwitcherView::select(int index) {
  for (std::size_t i = 0; i < cards_.size(); ++i) cards_[i]->setSelected(static_cast<int>(i) == index);
}

void SwitcherView::setThumbnail(const platform::Image& image, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= cards_.size()) return;
  cards_[static_cast<std::size_t>(index)]->setThumbnail(image);
}

void SwitcherView::clear() {
  for (auto& card : cards_) card->removeFromSuperview();
  cards_.clear();
  // Only the layer lets go of the grain. grainImage_ and grainKey_ stay, so the next drawGrain can
  // use the same image.
  withoutActions([&] { grainLayer_->setContents(std::nullopt); });
}

int SwitcherView::selectedIndex() const {
  for (std::size_t i = 0; i < cards_.size(); ++i) {
    if (cards_[i]->isSelected()) return static_cast<int>(i);
  }
  return -1;
}

platform::Rect SwitcherView::cardFrame(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= cards_.size()) return {};
  return cards_[static_cast<std::size_t>(index)]->frame();
}

bool SwitcherView::hasThumbnail(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < cards_.size() &&
         cards_[static_cast<std::size_t>(index)]->hasThumbnail();
}

std::optional<platform::Image> SwitcherView::thumbnail(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= cards_.size()) return std::nullopt;
  return cards_[static_cast<std::size_t>(index)]->thumbnail();
}

void SwitcherView::drawGrain() {
  Rect b = bounds();
  if (b.isEmpty()) return;
  performWithEffectiveAppearance([&] {
    auto environment = DrawingEnvironment::of(*this);
    auto appearance = effectiveAppearance();
    RenderKey key{0, b.size, environment};
    // The key joins the size and the drawing environment, so a change in either makes new grain;
    // otherwise the kept image is just put back on the layer.
    if (!grainImage_ || grainKey_ != key) {
      grainImage_ = GrainTexture::makeGrainImage(WindowColors::panelBackground().resolved(*appearance),
                                                 environment.appearance, environment.colorSpace.cg, b.width(),
                                                 b.height(), environment.scale);
      grainKey_ = key;
    }
    auto image = grainImage_;
    withoutActions([&] {
      grainLayer_->setFrame(b);
      grainLayer_->setContents(image);
    });
  });
  setNeedsDisplay();
}

void SwitcherView::viewDidChangeEffectiveAppearance() {
  applyColors();
  // Grain is remade only while some is showing. After clear() the layer has no contents, and the
  // next drawGrain picks up the new appearance through its key.
  if (grainLayer_->model().contents && !bounds().isEmpty()) drawGrain();
}

void SwitcherView::applyColors() {
  performWithEffectiveAppearance([&] {
    auto appearance = effectiveAppearance();
    withoutActions([&] {
      layer()->setBackgroundColor(WindowColors::panelBackground().resolved(*appearance));
      layer()->setBorderColor(WindowColors::panelBorder().resolved(*appearance));
    });
  });
  setNeedsDisplay();
}

}  // namespace kivo
