/*
 * Builds an alert card and shows it as a sheet on a parent window. The setters store their value
 * and mark the layout as stale; layout() then measures texts and buttons, fills a fresh AlertView
 * and sizes the window to it, which happens at the latest when the sheet begins. A button press
 * hands its code to AlertWindow::answer, which ends the sheet through the parent. The window's two
 * text elements serve both drawing and accessibility. Layout and drawing must wrap with the same
 * fonts and width, or the texts no longer fit the room measured for them.
 */
#include "platform/ui/Alert.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/DynamicColor.h"

namespace platform {

namespace {

constexpr double margin = 20;
constexpr double iconSide = 64;
// This comes to 20 + 64 + 16 = 100, which leaves 420 - 100 - 20 = 300 for the texts at the minimum
// width.
constexpr double textLeft = margin + iconSide + 16;
constexpr double minimumWidth = 420;
constexpr double buttonMinimumWidth = 82;
constexpr double buttonSpacing = 12;

const Font& messageFont() {
  static const Font f = Font::system(13, FontWeight::bold);
  return f;
}
const Font& informativeFont() {
  static const Font f = Font::system(11);
  return f;
}

// Used both to measure in layout() and to draw; the colour has no bearing on the size, so
// measuring passes plain black.
TextLayout wrapped(const std::string& text, const Font& font, Color color, double width) {
  TextLayoutOptions options;
  options.width = width;
  options.wraps = true;
  return TextLayout(AttributedString(text, TextAttributes{font, color, 0}), options);
}

// A line of the alert's text as the accessibility tree sees it.
class TextElement final : public AccessibilityElement {
 public:
  bool isAccessibilityElement() const override { return true; }
  std::string accessibilityRole() const override { return AccessibilityRole::staticText; }
};

}  // namespace

// The alert's own window: a card with the icon, the texts, the owner's view and the buttons.
class AlertWindow final : public Window {
 public:
  AlertWindow() : Window(Rect{0, 0, minimumWidth, 120}, WindowStyle::borderless) {
    // The view fills only a rounded card, so the corners outside it have to show what lies behind.
    setOpaque(false);
    setHasShadow(true);
    setReleasedWhenClosed(false);
    setCanBecomeKey(true);
  }

  // Ends the sheet with the code, as a button press does.
  void answer(int code) {
    if (Window* parent = sheetParent()) {
      parent->endSheet(*this, code);
    } else {
      // Without a parent there is no sheet to end: the window just leaves the screen and the code
      // goes nowhere.
      orderOut();
    }
  }

  // Escape presses the button that answers it; without one it does nothing.
  void cancelOperation() override {
    for (auto& b : buttons) {
      if (b->keyEquivalent() == "\x1b" && b->isEnabled()) {
        // Returning at once gives a single answer even if two buttons share Escape, and leaves the
        // list alone after an action that may have ended the sheet.
        b->performClick();
        return;
      }
    }
  }

  std::string accessibilityRole() const override {
    return sheetParent() ? AccessibilityRole::sheet : AccessibilityRole::window;
  }
  std::string accessibilitySubrole() const override { return AccessibilitySubrole::dialog; }
  std::string accessibilityLabel() const override { return message.accessibilityLabel(); }

  // A copy of the alert's own list, renewed with each added button, for cancelOperation to search.
  std::vector<std::shared_ptr<Button>> buttons;
  TextElement message;
  TextElement informative;
};

namespace {

// Refers to the window without owning it: the window holds this view as its content, and a shared
// pointer back would keep both alive.
class AlertView final : public View {
 public:
  AlertView(AlertWindow& window, Alert::Style style) : window_(window), style_(style) {}
  bool isFlipped() const override { return true; }

  void draw(GraphicsContext& c, const Rect&) override {
    bool dark = Appearance::currentDrawing()->isDark();
    Rect card = bounds().insetBy(0.5, 0.5);
    c.setFillColor(DynamicColor::windowBackground().resolved());
    c.fill(Path::roundedRect(card, 10, CornerCurve::continuous));
    c.setStrokeColor(dark ? Color::white(1, 0.18) : Color::white(0, 0.15));
    c.setLineWidth(1);
    c.stroke(Path::roundedRect(card, 10, CornerCurve::continuous));
    drawIcon(c, {margin, margin, iconSide, iconSide});
    // Has to equal textWidth in layout(), which set the places of the texts by the heights at that
    // width.
    double width = bounds().width() - textLeft - margin;
    auto message = wrapped(window_.message.accessibilityLabel(), messageFont(), DynamicColor::label().resolved(), width);
    message.draw(c, {textLeft, messageTop});
    if (!window_.informative.accessibilityLabel().empty()) {
      auto info = wrapped(window_.informative.accessibilityLabel(), informativeFont(),
                          DynamicColor::label().resolved(), width);
      info.draw(c, {textLeft, informativeTop});
    }
  }

  // Where the texts start, set by the alert's layout.
  double messageTop = margin;
  double informativeTop = margin;

  std::vector<AccessibilityElement*> accessibilityChildren() override {
    std::vector<AccessibilityElement*> out{&window_.message};
    if (!window_.informative.accessibilityLabel().empty()) out.push_back(&window_.informative);
    for (auto* child : View::accessibilityChildren()) out.push_back(child);
    return out;
  }

 private:
  // A warning triangle (red for a critical alert), or an information mark.
  void drawIcon(GraphicsContext& c, Rect r) {
    // With the icon at 20,20 and 64 wide, this runs from 26 to 78 across and from 28 to 76 down.
    Rect in = r.insetBy(6, 8);
    if (style_ == Alert::Style::informational) {
      Rect circle = r.insetBy(8, 8);
      c.setFillColor(DynamicColor::controlAccent().resolved());
      c.fill(Path::ellipse(circle));
      c.setFillColor(Color::white(1));
      c.fill(Path::ellipse({circle.midX() - 3.5, circle.minY() + 10, 7, 7}));
      c.fill(Path::roundedRect({circle.midX() - 3, circle.minY() + 21, 6, 19}, 3));
      return;
    }
    Path triangle;
    triangle.moveTo({in.midX(), in.minY()});
    triangle.lineTo({in.maxX(), in.maxY()});
    triangle.lineTo({in.minX(), in.maxY()});
    triangle.close();
    c.save();
    // Stroking in the fill's colour rounds the corners and adds 4 points all round: the base grows
    // from 26–78 to 22–82, still inside the icon's 20–84.
    c.setLineJoin(LineJoin::round);
    c.setLineWidth(8);
    Color fill = style_ == Alert::Style::critical ? DynamicColor::systemRed().resolved() : Color::rgb255(255, 204, 0);
    c.setFillColor(fill);
    c.setStrokeColor(fill);
    c.fill(triangle);
    c.stroke(triangle);
    c.restore();
    Color mark = style_ == Alert::Style::critical ? Color::white(1) : Color::sRGB(0, 0, 0, 0.85);
    c.setFillColor(mark);
    // The bar runs from 42 to 63 and the dot from 65 to 72. These offsets are fixed, so they need
    // changing along with iconSide.
    c.fill(Path::roundedRect({in.midX() - 3, in.minY() + 14, 6, 21}, 3));
    c.fill(Path::ellipse({in.midX() - 3.5, in.maxY() - 11, 7, 7}));
  }

  AlertWindow& window_;
  Alert::Style style_;
};

}  // namespace

Alert::Alert() : window_(std::make_shared<AlertWindow>()) {}

Alert::~Alert() = default;

void Alert::setMessageText(std::string text) {
  message_ = std::move(text);
  window_->message.setAccessibilityLabel(message_);
  needsLayout_ = true;
}

void Alert::setInformativeText(std::string text) {
  informative_ = std::move(text);
  window_->informative.setAccessibilityLabel(informative_);
  needsLayout_ = true;
}

void Alert::setAlertStyle(Style style) {
  style_ = style;
  // The view takes its style when it is made, so a new style shows only once layout() has built
  // another view.
  needsLayout_ = true;
}

std::shared_ptr<Button> Alert::addButtonWithTitle(std::string title) {
  auto button = std::make_shared<Button>(title);
  // Codes follow the order of adding: the third button answers firstButtonReturn + 2.
  int code = firstButtonReturn + static_cast<int>(buttons_.size());
  if (buttons_.empty()) button->setKeyEquivalent("\r");
  // Only this exact title gets Escape. Added first, such a button has its Return replaced, and no
  // button is given Return by default.
  if (title == "Cancel") button->setKeyEquivalent("\x1b");
  // A plain pointer, because a shared one inside a button that the window holds would form a
  // cycle.
  AlertWindow* window = window_.get();
  // The button lives in the alert window's views, so the window outlives every press of it.
  button->onAction = [window, code](Control&) { window->answer(code); };
  buttons_.push_back(button);
  window_->buttons = buttons_;
  needsLayout_ = true;
  return button;
}

void Alert::setAccessoryView(ViewRef view) {
  accessory_ = std::move(view);
  needsLayout_ = true;
}

Window& Alert::window() {
  // Laying out again moves the views, which would end the editing of a field in them.
  if (needsLayout_) layout();
  return *window_;
}

// Works from the top down, with y as the next free position, and takes the window's height from
// where it ends. The buttons and the accessory are the same objects each time, moved into the new
// view.
void Alert::layout() {
  needsLayout_ = false;
  window_->message.setAccessibilityLabel(message_);
  window_->informative.setAccessibilityLabel(informative_);
  // Wide enough for the owner's view beside the icon, and for the buttons in a row.
  double buttonsWidth = 0;
  std::vector<double> buttonWidths;
  for (auto& b : buttons_) {
    double w = std::max(buttonMinimumWidth, b->intrinsicContentSize().width);
    buttonWidths.push_back(w);
    // The gap is counted for each button after the first: two of 82 need 82 + 12 + 82 = 176.
    buttonsWidth += w + (buttonWidths.size() > 1 ? buttonSpacing : 0);
  }
  double width = minimumWidth;
  // An accessory 400 wide gives 100 + 400 + 20 = 520, and the texts then wrap at 400 too.
  if (accessory_) width = std::max(width, textLeft + accessory_->frame().width() + margin);
  width = std::max(width, textLeft + buttonsWidth + margin);
  double textWidth = width - textLeft - margin;

  auto view = std::make_shared<AlertView>(*window_, style_);
  double y = margin;
  view->messageTop = y;
  y += std::ceil(wrapped(message_, messageFont(), Color::black(), textWidth).size().height);
  if (!informative_.empty()) {
    y += 6;
    view->informativeTop = y;
    y += std::ceil(wrapped(informative_, informativeFont(), Color::black(), textWidth).size().height);
  }
  if (accessory_) {
    y += 12;
    accessory_->removeFromSuperview();
    accessory_->setFrameOrigin({textLeft, y});
    y += accessory_->frame().height();
  }
  // Short texts may end above the icon's lower edge at 84; the buttons then start at 84 + 20 =
  // 104.
  y = std::max(y, margin + iconSide);
  y += margin;
  double height = y + Button::height + margin;
  view->setFrame({0, 0, width, height});
  if (accessory_) view->addSubview(accessory_);
  // Right to left from the first button, which is the default one at the far right.
  double x = width - margin;
  // At a width of 420 with buttons of 82, the first starts at 400 - 82 = 318 and the second at 318
  // - 12 - 82 = 224.
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    double w = buttonWidths[i];
    x -= w;
    buttons_[i]->removeFromSuperview();
    buttons_[i]->setFrame({x, y, w, Button::height});
    view->addSubview(buttons_[i]);
    x -= buttonSpacing;
  }
  Rect frame = window_->frame();
  // The edge at maxY stays put: a window from 300 to 420 that becomes 160 high then starts at 260.
  window_->setFrame({frame.minX(), frame.maxY() - height, width, height});
  window_->setContentView(view);
}

bool Alert::beginSheetModal(Window& parent, std::function<void(int)> completion) {
  // Comes before the layout check, since adding the button makes the layout stale. An alert
  // without buttons thus answers firstButtonReturn.
  if (buttons_.empty()) addButtonWithTitle("OK");
  if (needsLayout_) layout();
  if (!parent.beginSheet(window_, std::move(completion))) return false;
  View* first = initialResponder_.get();
  if (!first && !buttons_.empty()) first = buttons_.front().get();
  // The chosen view may never have been placed in this alert, so it gets the focus only if it sits
  // in this window.
  if (first && first->window() == window_.get()) window_->makeFirstResponder(first);
  return true;
}

}  // namespace platform
