#pragma once

#include <memory>
#include <vector>

#include "Kivo/windows/SwitcherCard.h"
#include "platform/ui/Layer.h"
#include "platform/ui/View.h"
#include "shared/RenderKey.h"

namespace kivo {

class CardView;

// The switcher panel's content: one row of cards on the panel's grained background.
class SwitcherView final : public platform::View {
 public:
  static constexpr double outerMargin = 18;
  static constexpr double cardInset = 8;
  static constexpr double cardGap = 12;
  static constexpr double previewHeightCap = 150;
  static constexpr double minimumPreviewHeight = 40;

  SwitcherView();
  ~SwitcherView() override;

  // The tallest preview, at most 150, at which every card fits into the width budget.
  static double previewHeight(const std::vector<SwitcherCard>& cards, double budget);
  // 34 when any card has a place (so every card keeps one height), else 20.
  static double textHeight(const std::vector<SwitcherCard>& cards);

  // Lays out fresh cards for a width budget and answers the size the panel must have.
  platform::Size layoutCards(const std::vector<SwitcherCard>& cards, int selected, double budget);
  void select(int index);
  // A preview for a card; an index beyond the cards (a late capture) is ignored.
  void setThumbnail(const platform::Image& image, int index);
  void clear();
  void drawGrain();

  const std::vector<std::shared_ptr<CardView>>& cards() const { return cards_; }
  // What tests and the service look at: which card is highlighted, and whether it has a preview.
  int selectedIndex() const;
  platform::Rect cardFrame(int index) const;
  bool hasThumbnail(int index) const;
  std::optional<platform::Image> thumbnail(int index) const;
  const platform::Layer& grainLayer() const { return *grainLayer_; }

  void viewDidChangeEffectiveAppearance() override;

 private:
  void applyColors();

  std::vector<std::shared_ptr<CardView>> cards_;
  platform::LayerRef grainLayer_;
  // The last grain made, kept across showings: a panel of the same size in the same appearance
  // takes it again instead of making megabytes of noise anew.
  std::optional<RenderKey> grainKey_;
  std::optional<platform::Image> grainImage_;
};

}  // namespace kivo
