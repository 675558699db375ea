#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/BitmapContext.h"
#include "platform/ui/AccessibilityElement.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

namespace platform {

class TextView;
class ViewController;

namespace WindowStyle {
inline constexpr unsigned borderless = 0;
inline constexpr unsigned titled = 1u << 0;
inline constexpr unsigned closable = 1u << 1;
inline constexpr unsigned miniaturizable = 1u << 2;
inline constexpr unsigned resizable = 1u << 3;
inline constexpr unsigned utilityWindow = 1u << 4;
inline constexpr unsigned nonactivatingPanel = 1u << 7;
inline constexpr unsigned fullSizeContentView = 1u << 15;
}  // namespace WindowStyle

namespace WindowCollection {
inline constexpr unsigned canJoinAllSpaces = 1u << 0;
inline constexpr unsigned moveToActiveSpace = 1u << 1;
inline constexpr unsigned stationary = 1u << 4;
inline constexpr unsigned ignoresCycle = 1u << 6;
inline constexpr unsigned fullScreenAuxiliary = 1u << 8;
}  // namespace WindowCollection

// Window levels, lowest first, with the platform's numbers.
namespace WindowLevel {
inline constexpr int normal = 0;
inline constexpr int floating = 3;
inline constexpr int modalPanel = 8;
inline constexpr int mainMenu = 24;
inline constexpr int statusBar = 25;
inline constexpr int popUpMenu = 101;
inline constexpr int screenSaver = 1000;
}  // namespace WindowLevel

// A toolbar, known by its identifier; the settings window keeps one only for its title-bar look.
struct Toolbar {
  enum class Style { automatic, expanded, preference, unified, unifiedCompact };
  explicit Toolbar(std::string id) : identifier(std::move(id)) {}
  std::string identifier;
};

// A top-level window: a frame on screen (bottom-left origin), a content view, a place in the
// window order and the key and main status. Events reach it through sendEvent, which routes
// keys to the first responder and mouse events to the view under the pointer.
class Window : public Responder, public AccessibilityElement {
 public:
  static constexpr double titleBarHeight = 28;

  Window(Rect contentRect, unsigned styleMask);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& title() const { return title_; }
  void setTitle(std::string title);
  unsigned styleMask() const { return styleMask_; }
  void setStyleMask(unsigned mask);
  int level() const { return level_; }
  void setLevel(int level);
  unsigned collectionBehavior() const { return collection_; }
  void setCollectionBehavior(unsigned behavior);

  // Frames in screen coordinates; the content rectangle leaves out the title bar unless the
  // content view runs under it.
  Rect frame() const { return frame_; }
  virtual void setFrame(Rect frame, bool display = true);
  void setFrameOrigin(Point origin) { setFrame({origin, frame_.size}); }
  Rect contentRectForFrameRect(Rect frame) const;
  Rect frameRectForContentRect(Rect content) const;
  void setContentSize(Size size);
  // Moves the frame there over the running animation group's duration (see AnimationContext),
  // or at once outside a group.
  void animateFrame(Rect frame);
  // Between the window's coordinates (its frame's bottom-left corner at the origin) and the
  // screen's.
  Point convertPointToScreen(Point p) const { return p + frame_.origin; }
  Point convertPointFromScreen(Point p) const { return p - frame_.origin; }
  Rect convertRectToScreen(Rect r) const { return {convertPointToScreen(r.origin), r.size}; }
  Rect convertRectFromScreen(Rect r) const { return {convertPointFromScreen(r.origin), r.size}; }
  Size minSize() const { return minSize_; }
  void setMinSize(Size size) { minSize_ = size; }

  View* contentView() const { return contentView_.get(); }
  void setContentView(ViewRef view);
  ViewController* contentViewController() const { return contentViewController_.get(); }
  void setContentViewController(std::shared_ptr<ViewController> controller);

  // Order and status.
  bool isVisible() const { return visible_; }
  virtual void orderFront();
  virtual void orderOut();
  virtual void makeKeyAndOrderFront();
  virtual void makeKeyWindow();
  // While makeKeyAndOrderFront() shows the window: the display tells the desktop, as it maps the
  // window, that the person asked for it, so the desktop may bring it to the front with the
  // keyboard rather than keep it behind the window they were in.
  bool showsToBecomeKey() const { return showsToBecomeKey_; }
  // No longer the key window: the keyboard goes back to where it was before the window took it,
  // and the window stays on screen as it is.
  void handBackKeyboard();
  virtual void close();
  virtual bool canBecomeKeyWindow() const { return (styleMask_ & WindowStyle::titled) != 0 || canBecomeKey_; }
  virtual bool canBecomeMainWindow() const { return canBecomeKeyWindow() && !isPanel(); }
  void setCanBecomeKey(bool on) { canBecomeKey_ = on; }
  virtual bool isPanel() const { return false; }
  bool isKeyWindow() const;
  bool isMainWindow() const;
  virtual void becomeKeyWindow() {}
  virtual void resignKeyWindow() {}
  bool isReleasedWhenClosed() const { return releasedWhenClosed_; }
  void setReleasedWhenClosed(bool on) { releasedWhenClosed_ = on; }
  bool isExcludedFromWindowsMenu() const { return excludedFromWindowsMenu_; }
  void setExcludedFromWindowsMenu(bool on) { excludedFromWindowsMenu_ = on; }
  bool isRestorable() const { return restorable_; }
  void setRestorable(bool on) { restorable_ = on; }
  bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
  void setHidesOnDeactivate(bool on) { hidesOnDeactivate_ = on; }
  bool isOpaque() const { return opaque_; }
  void setOpaque(bool on);
  bool hasShadow() const { return hasShadow_; }
  void setHasShadow(bool on);
  // The room at the window's edges that holds only the shadow the window draws itself and clear
  // space around it, in points. The desktop counts the rest as the window, and a compositor adds
  // no shadow of its own to a window that is not opaque: it would be square around what the
  // window draws round.
  const EdgeInsets& shadowMargins() const { return shadowMargins_; }
  void setShadowMargins(EdgeInsets margins);
  bool ignoresMouseEvents() const { return ignoresMouseEvents_; }
  void setIgnoresMouseEvents(bool on);

  // Title bar. Where the desktop frames titled windows (a window manager runs), a titled window
  // with a close button that is no sheet takes the desktop's title bar and buttons, outside its
  // frame, and has none of its own; other titled windows draw their own.
  bool hasDesktopTitleBar() const;
  bool drawsOwnTitleBar() const { return (styleMask_ & WindowStyle::titled) != 0 && !hasDesktopTitleBar(); }
  bool titlebarAppearsTransparent() const { return titlebarTransparent_; }
  void setTitlebarAppearsTransparent(bool on) { titlebarTransparent_ = on; }
  enum class TitleVisibility { visible, hidden };
  TitleVisibility titleVisibility() const { return titleVisibility_; }
  void setTitleVisibility(TitleVisibility v) { titleVisibility_ = v; }
  enum class TitlebarSeparatorStyle { automatic, none, line, shadow };
  TitlebarSeparatorStyle titlebarSeparatorStyle() const { return separatorStyle_; }
  void setTitlebarSeparatorStyle(TitlebarSeparatorStyle s) { separatorStyle_ = s; }
  std::shared_ptr<Toolbar> toolbar() const { return toolbar_; }
  void setToolbar(std::shared_ptr<Toolbar> toolbar) { toolbar_ = std::move(toolbar); }
  Toolbar::Style toolbarStyle() const { return toolbarStyle_; }
  void setToolbarStyle(Toolbar::Style s) { toolbarStyle_ = s; }

  // Appearance and backing.
  AppearanceRef appearance() const { return appearance_; }
  void setAppearance(AppearanceRef appearance);
  AppearanceRef effectiveAppearance() const;
  double backingScaleFactor() const { return backingScale_; }
  // As when the window moves to a display of another scale.
  void setBackingScaleFactor(double scale);

  // First responder and events.
  Responder* firstResponder() const;
  // Asks the current first responder to resign and the new one to accept; null makes the
  // window itself first responder.
  bool makeFirstResponder(Responder* responder);
  void clearFirstResponder() { firstResponder_.reset(); }
  // The one text view that edits whichever of the window's text fields has the keyboard.
  TextView* fieldEditor(bool createIfNeeded);
  // Ends the editing of a field (its editor gives up the keyboard and the field keeps the
  // text); `object` is unused, as every field shares the one editor.
  void endEditingFor(Responder* object);
  virtual void sendEvent(const Event& event);
  void keyDown(const Event& event) override;
  void cancelOperation() override {}
  Responder* nextResponder() const override;
  // The views that can take focus, in reading order (top to bottom, then left to right).
  std::vector<View*> keyViewLoop() const;
  void selectNextKeyView();

  // Layout and display of the content. Asking for display or layout schedules one frame on the
  // main run loop (see scheduleFrame); nothing is drawn on the spot.
  // The whole window needs drawing.
  void setViewsNeedDisplay(bool on);
  bool viewsNeedDisplay() const { return viewsNeedDisplay_ || !damage_.empty(); }
  // Part of the window (window points, bottom-left origin) needs drawing.
  void setNeedsDisplayInRect(Rect rect);
  void setViewsNeedLayout(bool on);
  void layoutIfNeeded();
  // Asks the display server for a frame of this window, when it is shown and none is pending.
  void scheduleFrame();
  // One frame: layout, draw what is damaged into the window's backing, present it. Answers
  // whether anything was presented. The display server's frame grant calls it.
  bool displayFrame();
  // Whether a frame has been asked for and not yet drawn.
  bool isFramePending() const { return framePending_; }
  // Whether any layer of the window's views has an animation running (the frame scheduler
  // then asks for a frame at every tick), and the tick's notice that they moved.
  bool hasRunningLayerAnimations() const;
  // Where the views with moving layers show now, in window points; none when a move may reach
  // past what its view covers (a turned layer, a moving sublayer its layer does not clip), and
  // the whole window must be drawn.
  std::optional<std::vector<Rect>> animatedAreas() const;
  // The tick's notice that the layers moved: what they covered before the step (`before`, as
  // animatedAreas answered then), where the last tick found them, and where they are after it
  // is drawn again.
  void layersDidAnimate(const std::optional<std::vector<Rect>>& before);
  // When all that moves in the window is fades it mixed at its last frame, and nothing of it has
  // changed since: a step of them then mixes and sends only them, without a look through its
  // views. stepFadesAlone answers whether it took the step.
  bool canStepFadesAlone() const;
  bool stepFadesAlone();

  // Observers of resizes (after every frame change that changes the size or moves the top).
  using ObserverToken = std::uint64_t;
  ObserverToken observeResize(std::function<void()> observer);
  void removeResizeObserver(ObserverToken token);
  std::function<void()> onWillClose;

  // The display server (see DisplayServer.h). A window is attached when it first appears and
  // detached when it is destroyed or the application changes servers.
  bool isAttachedToDisplay() const { return attached_; }
  void attachToDisplay();
  void detachFromDisplay();
  // Told by the display server, on the main run loop.
  // The desktop moved or resized the window; the server already knows.
  void displayDidMoveWindow(Rect frame);
  // The window's pixels on the screen were lost: `area` of them (window points) is drawn again,
  // else the whole window.
  void displayDidExpose(std::optional<Rect> area = std::nullopt);
  // The desktop gave the window the keyboard, or took it away.
  void displayDidChangeKeyStatus(bool isKey);
  // The person asked the desktop to close the window (its close button, a window-manager key).
  void displayDidRequestClose();
  // The desktop hid the window (minimised, unmapped, or covered whole by other windows) or
  // showed it again.
  void displayDidChangeOcclusion(bool visible);
  // Called after the window's visibility changed; windows that animate or poll stop while unseen.
  virtual void occlusionStateChanged(bool /*visible*/) {}

  // Sheets: a window attached to this one, shown at the top of its content and modal for it
  // (this window takes no clicks or keys while it is attached). The sheet becomes key; ending
  // it orders it out, gives the keyboard back and calls the completion with the return code.
  // One sheet at a time: false when one is attached already.
  bool beginSheet(std::shared_ptr<Window> sheet, std::function<void(int returnCode)> completion = {});
  void endSheet(Window& sheet, int returnCode);
  Window* attachedSheet() const { return sheet_.get(); }
  Window* sheetParent() const { return sheetParent_.get(); }
  // Where a sheet of this window sits: its top edge under the title bar, centred.
  Rect frameForSheet(Size sheetSize) const;

  // Accessibility.
  std::string accessibilityRole() const override { return AccessibilityRole::window; }
  std::string accessibilityLabel() const override { return title_; }
  Rect accessibilityFrameInParentSpace() const override { return frame_; }
  std::vector<AccessibilityElement*> accessibilityChildren() override;

 private:
  void dispatchMouse(const Event& event);
  void deliverToFirstResponder(const std::function<void(Responder&)>& deliver);
  std::string title_;
  unsigned styleMask_;
  int level_ = WindowLevel::normal;
  unsigned collection_ = 0;
  Rect frame_;
  Size minSize_;
  ViewRef contentView_;
  std::shared_ptr<ViewController> contentViewController_;
  bool visible_ = false;
  bool canBecomeKey_ = false;
  bool showsToBecomeKey_ = false;
  bool releasedWhenClosed_ = true;
  bool excludedFromWindowsMenu_ = false;
  bool restorable_ = true;
  bool hidesOnDeactivate_ = false;
  bool opaque_ = true;
  bool hasShadow_ = true;
  EdgeInsets shadowMargins_;
  bool ignoresMouseEvents_ = false;
  bool titlebarTransparent_ = false;
  TitleVisibility titleVisibility_ = TitleVisibility::visible;
  TitlebarSeparatorStyle separatorStyle_ = TitlebarSeparatorStyle::automatic;
  std::shared_ptr<Toolbar> toolbar_;
  Toolbar::Style toolbarStyle_ = Toolbar::Style::automatic;
  AppearanceRef appearance_;
  double backingScale_;
  // Empty means the window itself.
  WeakHandle<Responder> firstResponder_;
  std::shared_ptr<TextView> fieldEditor_;
  WeakHandle<View> mouseDownView_;
  bool viewsNeedDisplay_ = true;
  bool viewsNeedLayout_ = true;
  struct Observer {
    ObserverToken token;
    std::function<void()> fn;
  };
  std::vector<Observer> resizeObservers_;
  ObserverToken nextToken_ = 1;
  std::uint64_t frameAnimation_ = 0;
  bool attached_ = false;
  std::shared_ptr<Window> sheet_;
  std::function<void(int)> sheetCompletion_;
  WeakHandle<Window> sheetParent_;
  bool framePending_ = false;
  bool inFrame_ = false;
  // What changed since the last frame, in window points.
  std::vector<Rect> damage_;
  // Where the moving layers were at the last tick: a layer presents itself at the media clock's
  // time, so by the next tick it no longer says where the frame on screen drew it.
  std::vector<Rect> animatedAtLastTick_;
  // The pixels last presented, drawn over where damaged.
  std::optional<BitmapContext> backing_;
  // A view whose layer only fades (nothing else of it moves): its place is drawn twice, with the
  // layer hidden and solid, and each step of the fade mixes the two, drawing nothing.
  struct Fade {
    WeakHandle<View> view;
    Rect area;  // window points, on whole device pixels
    int x = 0, y = 0, width = 0, height = 0;  // the same in the backing's pixels
    std::vector<std::uint8_t> hidden, solid;  // its rows at the two ends, empty until drawn
    bool stepped = false;  // its opacity moved since the last frame
    bool mixed = false;    // mixed at the last frame
  };
  // The last tick found only fades moving; the last frame mixed them all, with the layers as
  // they were at this count of their changes.
  bool onlyFadesMoved_ = false;
  bool fadesAlone_ = false;
  std::uint64_t fadesAloneAt_ = 0;
  std::vector<Rect> fadeAreas_;
  std::vector<Fade> fades_;
  bool composeFade(Fade& fade);
  // Adds where the moving layers show now to what the next tick draws again.
  void rememberAnimatedAreas();
  // Gives the backing another height, keeping its pixels, where the content view says what the
  // change draws again; answers whether it did.
  bool keepsPixels(Size size);
  // Set while a change comes from the display server, so that it is not sent back to it.
  bool fromDisplay_ = false;
};

// A window that floats as a utility: it does not become main, and by default it hides when
// its application is not active.
class Panel : public Window {
 public:
  Panel(Rect contentRect, unsigned styleMask);
  bool isPanel() const override { return true; }
  bool isFloatingPanel() const { return level() == WindowLevel::floating; }
  void setFloatingPanel(bool on) { setLevel(on ? WindowLevel::floating : WindowLevel::normal); }
  bool becomesKeyOnlyIfNeeded() const { return becomesKeyOnlyIfNeeded_; }
  void setBecomesKeyOnlyIfNeeded(bool on) { becomesKeyOnlyIfNeeded_ = on; }

 private:
  bool becomesKeyOnlyIfNeeded_ = false;
};

// Groups frame animations under one duration and curve, with one completion for all of them
// (run when the last has arrived, on the media clock).
class AnimationContext final {
 public:
  double duration = 0.25;
  TimingFunction timingFunction = TimingFunction::defaultCurve();
  bool allowsImplicitAnimation = false;

  static void runAnimationGroup(const std::function<void(AnimationContext&)>& changes,
                                std::function<void()> completion = {});
  // The group being built on this thread, if any.
  static AnimationContext* current();

  // Called by animating objects: one more animation belongs to the group; the returned call
  // marks it done.
  std::function<void()> join();

 private:
  struct Shared {
    int pending = 0;
    bool closed = false;
    std::function<void()> completion;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace platform
