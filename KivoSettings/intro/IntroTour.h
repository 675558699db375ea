#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/models/Intro.h"
#include "core/models/TourLayout.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/ui/Button.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace kivo {

// The tour's hand-made look: a tilted card of yellow paper with a hard ink shadow, hand-lettered
// text and small tilted buttons, and a thick outlined arrow. These classes only draw, lay out and
// report clicks; the tour controller fills and places them.
namespace TourInk {

inline constexpr double tiltRadians = -0.05235987755982988;  // −3°
inline constexpr double cardWidth = 248;

platform::Color ink();
platform::Color paper();
platform::Color bodyInk();
platform::Color counterInk();
platform::Color buttonFace();
platform::Color pressedButtonFace();
platform::Color arrowFill();

// The first installed of the hand-lettered faces, by PostScript name: Comic Sans MS, Chalkboard
// SE, then Debian's Comic Neue; else the system font. Looked up in the program's font set.
inline std::function<std::optional<platform::Font>(std::string_view postScriptName, double size)> lookUpFont =
    [](std::string_view name, double size) { return platform::Font::named(name, size); };
platform::Font handLettered(double size);
const platform::Font& titleFont();
const platform::Font& bodyFont();
const platform::Font& counterFont();
const platform::Font& buttonFont();

// The card's size for a sticker: 248 wide, as tall as its texts and button row.
platform::Size stickerSize(const TourSticker& sticker);
// The height of text wrapped into `width`.
double measuredHeight(std::string_view text, const platform::Font& font, double width);

}  // namespace TourInk

// A small tilted button of the sticker: a paper face with an ink outline and its title.
class TourButton : public platform::Button {
 public:
  explicit TourButton(std::string title);
  bool acceptsFirstMouse() const { return true; }
  bool acceptsFirstResponder() const override { return false; }
  bool performKeyEquivalent(const platform::Event&) override { return false; }
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;
};

// The sticker's exit button: an ink cross instead of a face and title.
class TourExitButton final : public TourButton {
 public:
  explicit TourExitButton(std::string title) : TourButton(std::move(title)) {}
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;
};

class StickerView final : public platform::View {
 public:
  StickerView();

  const std::shared_ptr<TourButton>& backButton() const { return back_; }
  const std::shared_ptr<TourButton>& forwardButton() const { return forward_; }
  const std::shared_ptr<TourExitButton>& exitButton() const { return exit_; }
  const TourSticker& content() const { return content_; }
  // Stores and shows a sticker; the same one again changes nothing.
  void setContent(const TourSticker& sticker);

  void layout() override;
  void draw(platform::GraphicsContext& context, const platform::Rect& dirtyRect) override;

 private:
  std::shared_ptr<TourButton> back_;
  std::shared_ptr<TourButton> forward_;
  std::shared_ptr<TourExitButton> exit_;
  TourSticker content_;
};

class TourArrowView final : public platform::View {
 public:
  explicit TourArrowView(platform::Rect frame = {});

  TourArrowDirection pointing = TourArrowDirection::right;
  const platform::LayerRef& body() const { return body_; }
  const platform::ShapeLayerRef& fill() const { return fill_; }
  const platform::ShapeLayerRef& shadowShape() const { return shadowShape_; }

  void layout() override;
  // The seven-point outline for a direction, length and thickness.
  static platform::Path outline(TourArrowDirection direction, double length, double thickness);

 private:
  platform::LayerRef body_;
  platform::ShapeLayerRef shadowShape_;
  platform::ShapeLayerRef fill_;
};

// The floating, non-activating panels of the sticker and of the arrow: above other windows on
// every desktop, never key; the arrow's lets clicks through.
class TourPanel final : public platform::Panel {
 public:
  TourPanel();
  bool canBecomeKeyWindow() const override { return false; }
  bool canBecomeMainWindow() const override { return false; }
};

class TourArrowPanel final : public platform::Panel {
 public:
  TourArrowPanel();
  bool canBecomeKeyWindow() const override { return false; }
  bool canBecomeMainWindow() const override { return false; }
  TourArrowView& arrowView() const { return *arrowView_; }

 private:
  std::shared_ptr<TourArrowView> arrowView_;
};

// The level and desktop behaviour both tour panels and the aura share.
void configureFloatingPanel(platform::Window& panel);

}  // namespace kivo
