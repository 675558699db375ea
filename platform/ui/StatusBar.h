#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"

namespace platform {

class Menu;
class StatusBar;
class StatusItem;

// The picture of a status button: drawn by code each time it is shown (so it is sharp at every
// scale), or a fixed image. A template image is drawn only by its shape, in whatever colour
// the bar shows its items (dark on a light bar, light on a dark one).
struct StatusImage {
  Size size;
  // Draws into a context set up in the image's points (origin bottom-left, y up); false when it
  // could not draw.
  std::function<bool(GraphicsContext&)> drawingHandler;
  std::optional<Image> image;
  bool isTemplate = false;
  std::string accessibilityDescription;

  // The image at a scale, a template tinted with `templateColour`; none when it draws nothing.
  std::optional<Image> render(double scale, Color templateColour) const;
};

// The button of a status item: its image, title, tool tip and action (sent to its target or
// along the responder chain, and to onAction).
class StatusBarButton final : public Control {
 public:
  explicit StatusBarButton(StatusItem& item) : item_(&item) {}

  const std::optional<StatusImage>& image() const { return image_; }
  void setImage(std::optional<StatusImage> image);
  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  // A title with its own font and colour; the plain title is its text.
  const std::optional<AttributedString>& attributedTitle() const { return attributedTitle_; }
  void setAttributedTitle(AttributedString title);
  void setToolTip(std::optional<std::string> toolTip);

  // What a click on the item does when it has no menu: the action.
  void performClick() { sendAction(); }

  // The width the button needs in a bar of the given height: the image, the title, padding.
  double contentWidth(double barHeight) const;
  // Draws the button's image and title into `rect` of a bar whose items are drawn in `ink`.
  void drawContent(GraphicsContext& context, Rect rect, Color ink) const;
  // The same for a bar whose colour nobody tells: light ink inside a dark outline, which reads on
  // a dark bar and on a light one alike.
  void drawContentOutlined(GraphicsContext& context, Rect rect) const;

  std::string accessibilityRole() const override { return AccessibilityRole::button; }
  std::string accessibilityLabel() const override;
  bool isAccessibilityElement() const override { return true; }

 private:
  void changed();
  StatusItem* item_;
  std::optional<StatusImage> image_;
  std::string title_;
  std::optional<AttributedString> attributedTitle_;
};

// What shows status items: a simulated menu bar in headless runs, on a desktop its tray (the
// StatusNotifier host over D-Bus, else the X system tray). The status bar tells it of every
// item that comes, changes and goes.
class StatusBarHost {
 public:
  virtual ~StatusBarHost() = default;
  // Whether items show anywhere: without a host (no tray on the desktop), new items have no
  // button, as an item the system could not place.
  virtual bool isAvailable() const = 0;
  virtual void itemAdded(StatusItem& item) = 0;
  // Its image, title, tool tip, menu, length or visibility changed.
  virtual void itemChanged(StatusItem& item) = 0;
  virtual void itemRemoved(StatusItem& item) = 0;
};

// One item in the status bar: a button, an optional menu a click opens instead of the action,
// and a length (variable: as wide as its content; square: as wide as the bar is tall).
class StatusItem final {
 public:
  StatusItem(StatusBar& bar, double length, bool withButton);
  ~StatusItem();
  StatusItem(const StatusItem&) = delete;
  StatusItem& operator=(const StatusItem&) = delete;

  double length() const { return length_; }
  void setLength(double length);
  // None when the item could not be placed (no host shows status items).
  StatusBarButton* button() const { return button_.get(); }
  const std::shared_ptr<Menu>& menu() const { return menu_; }
  void setMenu(std::shared_ptr<Menu> menu);
  bool isVisible() const { return visible_; }
  void setVisible(bool visible);
  // The bar it is in; none once removed.
  StatusBar* statusBar() const { return bar_; }

  // A person clicks it: the menu opens when it has one (the host shows it), else the action.
  // Answers whether the menu is what the click opened.
  bool click();

  // Used by the button and the bar.
  void contentDidChange();
  void detachFromBar() { bar_ = nullptr; }

 private:
  StatusBar* bar_;
  double length_;
  std::shared_ptr<StatusBarButton> button_;
  std::shared_ptr<Menu> menu_;
  bool visible_ = true;
};

// The system's status bar: the items of the process, in the order they were made, and the host
// that shows them. Main thread only.
class StatusBar final {
 public:
  static constexpr double variableLength = -1;
  static constexpr double squareLength = -2;
  // The height of the bar, which a square item is as wide as.
  static constexpr double thickness = 24;
  // The room a variable-length item keeps on each side of its content.
  static constexpr double endPadding = 6;
  // The colour a bar draws its items' templates and titles in: light on a dark bar, dark on a
  // light one.
  static Color ink(bool darkBar);
  // The ink that reads on a bar of this colour (opaque sRGB): the light or dark one with more
  // contrast to it, or, where both read well (a mid-grey bar), the one of the desktop's look.
  static Color inkOver(Color barColour, bool desktopIsDark);

  static StatusBar& system();
  // Forgets every item and installs a fresh simulated menu bar, for tests that start afresh.
  static void resetForTesting();

  std::shared_ptr<StatusItem> statusItem(double length);
  void removeStatusItem(StatusItem& item);
  const std::vector<std::shared_ptr<StatusItem>>& items() const { return items_; }

  StatusBarHost& host() { return *host_; }
  // Installs the host (the simulated bar unless the program's start picks a desktop's tray);
  // items already made are handed to it.
  void setHost(std::shared_ptr<StatusBarHost> host);

  void itemDidChange(StatusItem& item);
  // The desktop's light or dark look changed: every item is drawn again in the bar's new ink.
  void desktopAppearanceDidChange();

 private:
  StatusBar();
  std::vector<std::shared_ptr<StatusItem>> items_;
  std::shared_ptr<StatusBarHost> host_;
};

}  // namespace platform
