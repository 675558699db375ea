/*
 * Builds Kivo's settings window, fills it from Kivo's answers and sends the user's changes back.
 * The constructor makes the controls and the pages, loadState then asks for the whole state, and
 * refreshStatus asks again about the features whenever the program becomes active. A changed
 * switch or shortcut goes out as a request, and what the control shows afterwards comes from the
 * reply, so a refused or unanswered change does not stay on screen. Feature replies pass through
 * applyStatus, which updates the row, its permission badge and an open page, and refits the window
 * when the rows change shape. Feature pages are overlays that slide up over the Features tab, with
 * at most one recorded as shown in shownOverlay_. Deferred work and callbacks check the alive_
 * token before they touch the window.
 */
#include "KivoSettings/app/SettingsWindow.h"

#include <algorithm>
#include <any>
#include <cctype>
#include <charconv>
#include <filesystem>

#include "KivoSettings/app/FeaturePages.h"
#include "KivoSettings/controls/KeyNames.h"
#include "KivoSettings/controls/PopUpChoices.h"
#include "KivoSettings/controls/SettingsColors.h"
#include "KivoSettings/controls/SystemHotKeys.h"
#include "QorApp/QorSettingsTabBar.h"
#include "QorApp/QorSettingsWave.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/system/AutostartLoginItem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/MediaTiming.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextView.h"
#include "platform/foundation/KeyNames.h"

namespace kivo {

namespace {

using Message = SettingsBridge::Message;
using platform::LayoutConstraint;

std::shared_ptr<platform::StackView> stack(platform::StackView::Orientation orientation,
                                           platform::StackView::Alignment alignment,
                                           std::vector<platform::ViewRef> views) {
  auto made = std::make_shared<platform::StackView>();
  made->setOrientation(orientation);
  made->setAlignment(alignment);
  made->setSpacing(4);
  for (auto& view : views) made->addArrangedSubview(std::move(view));
  return made;
}

// The button starts hidden, since nothing is known about the feature until Kivo has answered;
// showStatus and applyWindowManagementStatus decide when it appears.
std::shared_ptr<platform::Button> makeRowButton(const std::string& identifier, const std::string& toolTip) {
  auto button = std::make_shared<platform::Button>("Settings");
  button->setIdentifier(identifier);
  button->setAccessibilityIdentifier(identifier);
  button->setToolTip(toolTip);
  button->setHidden(true);
  return button;
}

// Notes wrap at 150 points, the same width as the shortcut recorder, so the hint and the warning
// under the recorder do not make its row wider.
std::shared_ptr<WrappingLabel> noteLabel(std::string text = {}) {
  auto label = std::make_shared<WrappingLabel>(std::move(text));
  label->setFont(platform::Font::system(11));
  label->setTextColor(platform::DynamicColor::secondaryLabel());
  label->setPreferredMaxLayoutWidth(150);
  return label;
}

// A hairline across the Features tab between the permissions and the features.
class SeparatorView final : public platform::View {
 public:
  explicit SeparatorView(double width) : width_(width) {}
  // The 13 points of height leave 6 above and 6 below the 1-point line that draw places at y = 6;
  // change the two together to keep the line centred.
  platform::Size intrinsicContentSize() const override { return {width_, 13}; }
  void draw(platform::GraphicsContext& context, const platform::Rect&) override {
    context.setFillColor(platform::DynamicColor::separator().resolved());
    context.fillRect({0, 6, bounds().size.width, 1});
  }

 private:
  double width_;
};

// The section heading of a page: 11-point semibold, 14 points in, 8 below the top.
platform::ViewRef makeSectionHeader(const std::string& text, double width) {
  auto label = platform::TextField::label(text);
  label->setFont(platform::Font::system(11, platform::FontWeight::semibold));
  label->setTextColor(platform::DynamicColor::secondaryLabel());
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto view = std::make_shared<platform::View>();
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  view->addSubview(label);
  // The view gets no height of its own: the label is pinned 8 below the top and flush with the
  // bottom, so the header is as tall as its text plus 8.
  LayoutConstraint::activate({platform::widthAnchor(*view).equalToConstant(width),
                              platform::leadingAnchor(*label).equalTo(platform::leadingAnchor(*view), 14),
                              platform::topAnchor(*label).equalTo(platform::topAnchor(*view), 8),
                              platform::bottomAnchor(*label).equalTo(platform::bottomAnchor(*view))});
  return view;
}

// A permission row: its label at the leading edge, its button and badge at the trailing edge
// (the label takes up the room between them, as a filling stack would).
class PermissionRowStack final : public platform::StackView {
 public:
  // The base layout sets sizes and vertical positions, then this pass pushes the views to the
  // trailing edge, last one first. The loop stops before the first view, the label, which keeps
  // its place. In a row 300 wide with a 16-point badge, an 80-point button and spacing 4, the
  // badge lands at 284 and the button at 200. A hidden button takes no room.
  void layout() override {
    platform::StackView::layout();
    const auto& views = arrangedSubviews();
    double x = bounds().size.width;
    for (auto it = views.rbegin(); it != views.rend() && it + 1 != views.rend(); ++it) {
      platform::View& view = **it;
      if (view.isHidden()) continue;
      platform::Rect frame = view.frame();
      x -= frame.size.width;
      frame.origin.x = x;
      view.setFrame(frame);
      x -= spacing();
    }
  }
};

// False covers three cases at once: no reply, a module without a row, and a reply that lacks the
// value. Callers that must tell "off" from "no answer" have to look at the reply themselves.
bool isOn(const std::optional<SettingsReply>& reply, KivoModule module) {
  const FeatureRow* row = featureRow(module);
  return reply && row && row->value(*reply).value_or(false);
}

}  // namespace

SettingsWindow::SettingsWindow(std::shared_ptr<qor::QorAppearanceController> appearance, platform::DynamicColor accent,
                               std::function<bool(KivoModule)> shows)
    : QorSettingsWindow(std::move(appearance), std::move(accent), true, false), shows_(std::move(shows)) {
  // Held as a replaceable function because resignKeyWindow uses it to tell a switch between
  // windows of this program from a switch to another program.
  isApplicationActive = [] { return platform::Application::shared().isActive(); };
  recorder_ = std::make_shared<ShortcutRecorderView>();
  // The loop goes over the addresses of the member pointers, since it has to assign the members
  // themselves; the later loop works on the switches they then hold.
  for (auto* toggle : {&loginSwitch_, &controlKeysSwitch_, &menuBarIconSwitch_}) {
    *toggle = std::make_shared<SquareSwitch>();
  }
  loginSwitch_->setIdentifier("kivo.loginSwitch");
  controlKeysSwitch_->setIdentifier("kivo.controlKeysSwitch");
  menuBarIconSwitch_->setIdentifier("kivo.menuBarIconSwitch");
  for (auto* toggle : {loginSwitch_.get(), controlKeysSwitch_.get(), menuBarIconSwitch_.get()}) {
    toggle->setAccessibilityIdentifier(toggle->identifier());
  }
  loginSwitch_->setAccessibilityLabel("Open at login");
  controlKeysSwitch_->setAccessibilityLabel("Navigate with Ctrl and H-J-K-L");
  menuBarIconSwitch_->setAccessibilityLabel("Show in the tray");
  idleOrderPopUp_ = std::make_shared<platform::PopUpButton>();
  idleOrderPopUp_->setIdentifier("kivo.idleOrderPopUp");
  idleOrderPopUp_->setAccessibilityLabel("Launcher opens with");
  PopUpChoices::setIdleOrderChoices(*idleOrderPopUp_, IdleListOrder::mostUsed);
  // The order shown here is a placeholder. The menu stays disabled until loadState has an order
  // from Kivo, so nobody can change a setting whose value is not known.
  idleOrderPopUp_->setEnabled(false);
  loginBadge_ = std::make_shared<platform::ImageView>();
  (void)loginBadge_->setSymbol("exclamationmark.triangle.fill", 11, platform::FontWeight::semibold);
  loginBadge_->setContentTintColor(platform::DynamicColor::systemRed());
  loginBadge_->setAccessibilityLabel("Kivo is not allowed to open at login");
  loginBadge_->setHidden(true);
  loginWarning_ = noteLabel();
  hint_ = noteLabel("Click to record");
  warning_ = noteLabel();
  accessStatus_ = noteLabel();
  accessStatus_->setIdentifier("kivo.accessStatus");

  // Gives a permission row its label, badge and button. The badge gets no symbol yet; setBadge
  // chooses one when the first status is applied.
  auto permission = [](PermissionRow& row, const char* label, const char* badge, const char* button,
                       const char* title) {
    row.label = platform::TextField::label(label);
    row.label->setFont(platform::Font::system(13));
    row.badge = std::make_shared<platform::ImageView>();
    row.badge->setIdentifier(badge);
    row.badge->setAccessibilityIdentifier(badge);
    row.button = std::make_shared<platform::Button>(title);
    row.button->setIdentifier(button);
    row.button->setAccessibilityIdentifier(button);
  };
  // Accessibility is the session's accessibility bus: Kivo turns it on when asked.
  permission(access_, "Accessibility", "kivo.accessBadge", "kivo.accessButton", "Turn On");
  // This row and the Full Disk Access row are never placed on the page, yet their controls must
  // exist: buildFeaturesPage sets the buttons' actions, and applyPermissionRows writes to both the
  // badges and the buttons without checking for null.
  permission(screenRecording_, "Screen Recording", "kivo.screenRecordingBadge", "kivo.screenRecordingButton",
             "Open Settings…");
  permission(fullDiskAccess_, "Full Disk Access", "kivo.fullDiskAccessBadge", "kivo.fullDiskAccessButton",
             "Open Settings…");
  permission(notifications_, "Notifications", "kivo.notificationsBadge", "kivo.notificationsButton",
             "Allow Notifications…");
  // Controls are made for all feature rows, including those shows() leaves off the page, so
  // showStatus can apply a reply to any of them. A row without a button identifier keeps a null
  // button, which is why its users check it first.
  for (const auto& row : featureRows()) {
    RowControls controls;
    controls.toggle = std::make_shared<SquareSwitch>();
    controls.toggle->setIdentifier(row.switchIdentifier);
    controls.toggle->setAccessibilityIdentifier(row.switchIdentifier);
    controls.toggle->setAccessibilityLabel(row.title);
    if (!row.buttonIdentifier.empty()) controls.button = makeRowButton(row.buttonIdentifier, row.buttonToolTip);
    rows_[row.module] = controls;
  }

  settingsPages().tabBar().setSymbolStyle(qor::QorSettingsTabBar::SymbolStyle::large);
  settingsRoot().setEdgeStyle(qor::QorSettingsWave::Style::straight);
  settingsPages().tabBar().setPillCastsShadow(false);
  setContentFloor(contentFloorSize);
  buildPages();
  settingsRoot().setShowsSelectedTabAsTitle(true);

  // Every callback holds the window weakly: a token that dies with it.
  std::weak_ptr<bool> alive = alive_;
  recorder_->onRecordingChanged = [this, alive](bool on) {
    if (alive.lock()) recordingChanged(on);
  };
  // A recorder that outlives the window gets false, the same answer as for a chord Kivo did not
  // accept.
  recorder_->onRecord = [this, alive](Shortcut shortcut) { return alive.lock() ? recordShortcut(shortcut) : false; };
  settingsPages().onSelectedTabChanged = [this, alive](int index) {
    if (!alive.lock()) return;
    auto titles = tabTitles();
    if (index < 0 || index >= static_cast<int>(titles.size()) || !onTabSelected) return;
    // The tour measures the new tab's controls (the width slider) as soon as it hears of it.
    layoutIfNeeded();
    onTabSelected(titles[index]);
  };
  // Coming back to the settings program shows Kivo's state afresh: a permission granted in the
  // meantime, a feature switched in the launcher, a page Kivo wants opened.
  activationObserver_ = platform::Application::shared().observeDidBecomeActive([this, alive] {
    if (alive.lock()) applicationDidBecomeActive();
  });
}

// The application object is shared and outlives the window, so the observer is taken off here;
// otherwise the callback would stay registered after the window is gone.
SettingsWindow::~SettingsWindow() { platform::Application::shared().removeDidBecomeActiveObserver(activationObserver_); }

// The width left for a row once the group margin is taken off both sides: a floor 600 wide with
// the margin of 64 gives 600 - 128 = 472. It reads the first page's margin, so stylePage must have
// run on that page first.
double SettingsWindow::rowWidth() const {
  return firstPage().contentFloor().width - 2 * firstPage().groupMargin();
}

// The screen frames of the Appearance and Features tabs, for the tour. The map is empty while the
// tab bar is hidden or not in this window, and a tab without a usable frame is simply absent, so
// callers must look up rather than index.
std::map<TourTab, platform::Rect> SettingsWindow::tabFrames() {
  std::map<TourTab, platform::Rect> frames;
  auto& bar = settingsPages().tabBar();
  if (bar.window() != this || bar.isHiddenOrHasHiddenAncestor()) return frames;
  for (auto* element : bar.accessibilityChildren()) {
    if (!element) continue;
    std::string label = element->accessibilityLabel();
    std::optional<TourTab> tab;
    // Tabs are recognised by their accessibility label, so these two strings must stay equal to
    // the titles given in buildPages; a renamed tab would drop out of the map without any error.
    if (label == "Appearance") tab = TourTab::appearance;
    if (label == "Features") tab = TourTab::features;
    platform::Rect rect = element->accessibilityFrameInParentSpace();
    if (!tab || rect.isEmpty()) continue;
    // The tabs' frames are in the bar's own space, which sits at the window's top.
    frames[*tab] = convertRectToScreen(bar.convertRectToView(rect, nullptr));
  }
  return frames;
}

// Gives nothing for a view that is in another window or hidden, itself or through an ancestor, so
// a caller never points at something the user cannot see. The bounds go to window space first (the
// null target) and then to the screen.
std::optional<platform::Rect> SettingsWindow::screenFrame(const platform::View& view) const {
  if (view.window() != this || view.isHiddenOrHasHiddenAncestor()) return std::nullopt;
  return convertRectToScreen(view.convertRectToView(view.bounds(), nullptr));
}

std::string SettingsWindow::versionText() {
  return "Kivo " + platform::Bundle::main().shortVersion().value_or("?");
}

// A missing client and an unanswered message both come back as nullopt. Callers treat the two
// alike and show the control as having no known state.
std::optional<SettingsReply> SettingsWindow::send(Message message, const SettingsRequest& request) {
  if (!client_) return std::nullopt;
  // The channel may run the main loop while it waits; the window must outlive the exchange.
  auto keep = client_;
  return keep->send(message, request);
}

// The group inset of 14 is taken off both sides wherever a row is made rowWidth() - 28 wide, as in
// makePermissionRow and for the statistics list. Changing it here means changing those places as
// well.
void SettingsWindow::stylePage(qor::QorSettingsContentView& page) {
  page.setGroupHorizontalInset(14);
  page.setGroupBorderColor(SettingsColors::groupBorder());
  page.setGroupBackgroundColor(SettingsColors::groupBackground());
  page.setGroupSpacing(12);
  page.setGroupMargin(64);
}

void SettingsWindow::styleGeneralLabels() {
  warning_->setHidden(true);
  loginWarning_->setHidden(true);
  warning_->setAlignment(platform::TextAlignment::center);
}

void SettingsWindow::buildPages() {
  // Styling comes before anything is added, because rowWidth() reads this page's group margin and
  // the quit button and the other tabs are sized from it.
  stylePage(firstPage());
  styleGeneralLabels();
  buildGeneralPage();
  addQuitButton();

  appearancePage_ = settingsPages().addAppearancePage("Appearance", "paintbrush");
  stylePage(*appearancePage_);
  appearanceTab_ = std::make_unique<AppearancePage>();
  {
    std::weak_ptr<bool> alive = alive_;
    // The Appearance tab goes through sendAppearance rather than send, as that one repeats a lost
    // save and keeps track of the panel width for the tour.
    appearanceTab_->send = [this, alive](Message message, const SettingsRequest& request) {
      if (!alive.expired()) sendAppearance(message, request);
    };
    // The grain is applied straight to this window's top, so a choice is visible here without
    // waiting for Kivo's reply.
    appearanceTab_->showGrain = [this, alive](PanelGrain level) {
      if (!alive.expired()) settingsRoot().setTopGrain(topGrainForLevel(level));
    };
  }
  appearanceTab_->build(*appearancePage_, rowWidth());
  // The tab first shows the layout it already holds; loadState replaces it once Kivo has answered.
  appearanceTab_->show(appearanceTab_->savedLayout());
  fitContentSize();

  buildFeaturesPage();

  statisticsPage_ = addPage("Statistics", "chart.bar.xaxis");
  stylePage(*statisticsPage_);
  // The list's rows stand inside their group's insets on each side.
  statistics_->build(*statisticsPage_, makePageTitle("Most Opened", rowWidth()), rowWidth() - 28);

  stylePage(*settingsPages().feedbackPage());
  feedbackTab_ = std::make_unique<FeedbackPage>();
  feedbackTab_->build(*settingsPages().feedbackPage(), rowWidth());
  fitContentSize();

  auto titles = tabTitles();
  // Tab i is announced with the digit i + 1, so the first tab carries 1, matching
  // selectTabByNumber. The limit of nine keeps the hint to a single digit key.
  for (std::size_t i = 0; i < titles.size() && i < 9; ++i) {
    settingsPages().setToolTip(titles[i] + " " + platform::KeyNames::controlChord(std::to_string(i + 1)), static_cast<int>(i));
  }
}

void SettingsWindow::buildGeneralPage() {
  using O = platform::StackView::Orientation;
  using A = platform::StackView::Alignment;
  recorder_->setFrameSize({150, 26});
  recorder_->setTranslatesAutoresizingMaskIntoConstraints(false);
  LayoutConstraint::activate({platform::widthAnchor(*recorder_).equalToConstant(150),
                              platform::heightAnchor(*recorder_).equalToConstant(26)});
  std::weak_ptr<bool> alive = alive_;
  auto guard = [this, alive](auto body) {
    return [this, alive, body](platform::Control&) {
      if (alive.lock()) (this->*body)();
    };
  };
  (void)guard;
  // The switch has already moved when this runs. applyLoginStatus then sets it from the reply, so
  // without an answer it goes back to off.
  loginSwitch_->onAction = [this, alive](platform::Control&) {
    if (!alive.lock()) return;
    SettingsRequest request;
    request.isEnabled = loginSwitch_->isOn();
    applyLoginStatus(send(Message::setLoginEnabled, request));
  };
  // The final true makes a reply without a value show as off, in line with how loadState treats a
  // missing control-key setting.
  controlKeysSwitch_->onAction = [this, alive](platform::Control&) {
    if (alive.lock()) sendSwitch(*controlKeysSwitch_, Message::setControlKeyNavigationEnabled, true);
  };
  // Here the final false keeps a reply without a value apart from off: the switch is then given no
  // value, as in loadState.
  menuBarIconSwitch_->onAction = [this, alive](platform::Control&) {
    if (alive.lock()) sendSwitch(*menuBarIconSwitch_, Message::setMenuBarIcon, false);
  };
  idleOrderPopUp_->onAction = [this, alive](platform::Control&) {
    if (alive.lock()) idleOrderChanged();
  };

  auto group1 = addGroup();
  group1->addSpacedRow("Shortcut", recorder_, true);
  fitContentSize();
  group1->addUnlabelledRow(stack(O::vertical, A::centerX, {hint_, warning_}));
  // The badge stands to the left of the switch and the note below both, so a login entry that
  // awaits approval is marked right where it is switched.
  auto badgeAndSwitch = stack(O::horizontal, A::centerY, {loginBadge_, loginSwitch_});
  group1->addSpacedRow("Open at login", stack(O::vertical, A::trailing, {badgeAndSwitch, loginWarning_}), false);
  group1->addSpacedRow("Show in the tray", stack(O::vertical, A::trailing, {menuBarIconSwitch_}), false);
  group1->addSpacedRow("Launcher opens with", idleOrderPopUp_, false);
  fitContentSize();
  auto group2 = addGroup();
  group2->addSpacedRow("Navigate with Ctrl and H-J-K-L", stack(O::vertical, A::trailing, {controlKeysSwitch_}), false);
  fitContentSize();
  auto group3 = addGroup();
  // The distribution's package manager keeps Kivo up to date, so the page offers no updater of
  // its own: the version stands alone.
  group3->addSpacedRow(versionText(), nullptr, false);
  fitContentSize();
}

void SettingsWindow::addQuitButton() {
  auto quit = std::make_shared<platform::Button>("Quit Kivo");
  quit->setIdentifier("kivo.quit");
  quit->setTranslatesAutoresizingMaskIntoConstraints(false);
  std::weak_ptr<bool> alive = alive_;
  quit->onAction = [this, alive](platform::Control&) {
    if (!alive.lock()) return;
    // A recording has Kivo's hot keys suspended, so it is ended before the quit is passed on
    // rather than left open while Kivo goes away.
    stopRecording();
    if (onQuit) onQuit();
  };
  auto container = std::make_shared<platform::View>();
  container->setTranslatesAutoresizingMaskIntoConstraints(false);
  container->addSubview(quit);
  LayoutConstraint::activate({platform::widthAnchor(*container).equalToConstant(rowWidth()),
                              platform::widthAnchor(*quit).equalToConstant(150),
                              platform::centerXAnchor(*quit).equalTo(platform::centerXAnchor(*container)),
                              platform::topAnchor(*quit).equalTo(platform::topAnchor(*container), 24),
                              platform::bottomAnchor(*quit).equalTo(platform::bottomAnchor(*container))});
  addToFirstPage(container);
}

// The order label, button, badge matters: PermissionRowStack leaves the first view where it is and
// moves the others to the trailing edge. The width is rowWidth() less the group's inset of 14 on
// both sides.
platform::ViewRef SettingsWindow::makePermissionRow(PermissionRow& row) {
  auto made = std::make_shared<PermissionRowStack>();
  made->setOrientation(platform::StackView::Orientation::horizontal);
  made->setAlignment(platform::StackView::Alignment::centerY);
  made->setSpacing(4);
  for (const platform::ViewRef& view : {platform::ViewRef(row.label), platform::ViewRef(row.button),
                                        platform::ViewRef(row.badge)}) {
    made->addArrangedSubview(view);
  }
  made->setTranslatesAutoresizingMaskIntoConstraints(false);
  LayoutConstraint::activate({platform::widthAnchor(*made).equalToConstant(rowWidth() - 28)});
  return made;
}

// One image view moves between the looks as replies arrive, so each case sets the symbol, the tint
// and the spoken label together; leaving one out would keep it from the previous look.
void SettingsWindow::setBadge(platform::ImageView& badge, BadgeLook look) {
  switch (look) {
    case BadgeLook::granted:
      (void)badge.setSymbol("checkmark.circle.fill", 11, platform::FontWeight::semibold);
      badge.setContentTintColor(platform::DynamicColor::withProvider(
          [](const platform::Appearance&) { return platform::Color::rgb255(52, 199, 89); }, "systemGreen"));
      badge.setAccessibilityLabel("Kivo has access");
      break;
    case BadgeLook::missing:
      (void)badge.setSymbol("exclamationmark.triangle.fill", 11, platform::FontWeight::semibold);
      badge.setContentTintColor(platform::DynamicColor::systemRed());
      badge.setAccessibilityLabel("Kivo does not have access");
      break;
    case BadgeLook::pending:
      (void)badge.setSymbol("questionmark.circle.fill", 11, platform::FontWeight::semibold);
      badge.setContentTintColor(platform::DynamicColor::secondaryLabel());
      badge.setAccessibilityLabel("Kivo has not checked yet");
      break;
  }
}

void SettingsWindow::buildFeaturesPage() {
  featuresPage_ = addPage("Features", "puzzlepiece.extension");
  stylePage(*featuresPage_);
  std::weak_ptr<bool> alive = alive_;
  access_.button->onAction = [this, alive](platform::Control&) {
    if (!alive.lock()) return;
    (void)ask(Message::requestAccessibility);
    // The bus answers at once: the row and the features that need it show the new state.
    refreshStatus();
  };
  // The reply is shown as a window switcher status because that is the module whose replies carry
  // the Screen Recording grant; applyPermissionRows takes it from there.
  screenRecording_.button->onAction = [this, alive](platform::Control&) {
    if (alive.lock()) applyStatus(KivoModule::windowSwitcher, ask(Message::requestScreenRecording));
  };
  fullDiskAccess_.button->onAction = [](platform::Control&) {
    // Linux grants no such permission; the desktop has no pane to open for it.
  };
  // The answer to the request is not shown. The badge follows the next focus timer status, for
  // instance when the program becomes active again.
  notifications_.button->onAction = [this, alive](platform::Control&) {
    if (alive.lock()) (void)ask(Message::requestNotifications);
  };

  featuresPage_->addView(makePageTitle("Permissions", rowWidth()));
  auto permissions = featuresPage_->addGroup();
  permissions->addWideRow(stack(platform::StackView::Orientation::vertical, platform::StackView::Alignment::leading,
                                {makePermissionRow(access_), accessStatus_}));
  // Screen Recording and Full Disk Access have no rows: Linux has neither permission, and Kivo
  // reports both granted.
  if (shows(KivoModule::focusTimer)) permissions->addWideRow(makePermissionRow(notifications_));
  featuresPage_->addView(std::make_shared<SeparatorView>(rowWidth()));

  segmentControl_ = std::make_shared<platform::SegmentedControl>();
  segmentControl_->setSegmentCount(2);
  segmentControl_->setLabel("Search", 0);
  segmentControl_->setLabel("Utility", 1);
  segmentControl_->setIdentifier("kivo.featuresSegment");
  segmentControl_->setAccessibilityIdentifier("kivo.featuresSegment");
  segmentControl_->setSelectedSegment(0);
  segmentControl_->onAction = [this, alive](platform::Control&) {
    if (!alive.lock()) return;
    int index = segmentControl_->selectedSegment();
    // The selected index is looked up in allFeaturesSegments, so the two labels above must follow
    // that list's order. The range check covers a control with nothing selected.
    if (index >= 0 && index < static_cast<int>(allFeaturesSegments.size())) {
      selectFeaturesSegment(allFeaturesSegments[static_cast<std::size_t>(index)], true);
    }
  };
  featuresPage_->addView(segmentControl_);
  addSegmentBox(FeaturesSegment::search);
  addSegmentBox(FeaturesSegment::utility);
  fitContentSize();
  // Only pages marked madeWithFeaturesTab are made now; the others are made by openFeaturePage the
  // first time they open. This has to come after featuresPage_ is set, since installOverlay does
  // nothing without it.
  for (const auto& pageEntry : featurePageEntries()) {
    if (!pageEntry.madeWithFeaturesTab) continue;
    auto page = pageEntry.make(pageContext(pageEntry));
    if (!page) continue;
    pages_[pageEntry.module] = page;
    installOverlay(page);
  }
}

// Adds the group of one segment with the rows that shows() lets through. A segment with no such
// rows gets no group and no entry in segmentBoxes_, which showFeaturesSegment copes with because
// it walks the groups that exist.
void SettingsWindow::addSegmentBox(FeaturesSegment segment) {
  std::vector<const FeatureRow*> kept;
  for (const auto& row : featureRows()) {
    if (row.segment == segment && shows(row.module)) kept.push_back(&row);
  }
  if (kept.empty()) return;
  auto box = featuresPage_->addGroup();
  box->setHidden(segment != featuresSegment_);
  segmentBoxes_[segment] = box;
  std::weak_ptr<bool> alive = alive_;
  for (const FeatureRow* row : kept) {
    // The controls were made in the constructor; here they get their actions and their place. The
    // actions capture the module by value and look the row up again when they run.
    auto& controls = rows_[row->module];
    KivoModule module = row->module;
    controls.toggle->onAction = [this, alive, module](platform::Control&) {
      if (alive.lock()) featureToggled(module);
    };
    std::vector<platform::ViewRef> views;
    if (controls.button) {
      controls.button->onAction = [this, alive, module](platform::Control&) {
        if (alive.lock()) openFeaturePage(module);
      };
      views.push_back(controls.button);
    }
    views.push_back(controls.toggle);
    auto line = stack(platform::StackView::Orientation::horizontal, platform::StackView::Alignment::centerY, views);
    box->addSpacedRow(row->title, stack(platform::StackView::Orientation::vertical,
                                        platform::StackView::Alignment::trailing, {line}),
                      false);
  }
}

// Shows one segment and, when sendIt is true, tells Kivo to remember it. A click and
// openDestination send; loadState does not, as its value came from Kivo in the first place.
void SettingsWindow::selectFeaturesSegment(FeaturesSegment segment, bool sendIt) {
  FeaturesSegment previous = featuresSegment_;
  featuresSegment_ = segment;
  auto position = std::find(allFeaturesSegments.begin(), allFeaturesSegments.end(), segment);
  segmentControl_->setSelectedSegment(
      position == allFeaturesSegments.end() ? 0 : static_cast<int>(position - allFeaturesSegments.begin()));
  // Choosing the segment already shown neither animates nor sends, but still sets the groups'
  // visibility and refits. A window loaded on its initial segment takes this path.
  if (previous == segment) {
    showFeaturesSegment(segment);
    return;
  }
  settingsRoot().animateResize([this, segment] { showFeaturesSegment(segment); });
  if (sendIt && client_) {
    SettingsRequest request;
    request.featuresSegment = segment;
    (void)send(Message::setFeaturesSegment, request);
  }
}

void SettingsWindow::showFeaturesSegment(FeaturesSegment segment) {
  for (auto& [each, box] : segmentBoxes_) box->setHidden(each != segment);
  fitContentSize();
}

// The pointer belongs to rows_; null means the module has no row. featureButton below also gives
// null for a row that has no button.
SquareSwitch* SettingsWindow::featureSwitch(KivoModule module) const {
  auto found = rows_.find(module);
  return found == rows_.end() ? nullptr : found->second.toggle.get();
}

platform::Button* SettingsWindow::featureButton(KivoModule module) const {
  auto found = rows_.find(module);
  return found == rows_.end() ? nullptr : found->second.button.get();
}

// Sends a change made on the Appearance tab and tells the tour when the panel's real width may
// have moved. Say A is saved: previewing B sets previewedOtherWidth_. Saving B then reports a
// change because the saved width differs, while saving A again also reports one, because the panel
// has to come back from the preview. Saving A without such a preview reports nothing.
void SettingsWindow::sendAppearance(Message message, const SettingsRequest& request) {
  if (!client_) return;
  auto reply = client_->send(message, request);
  // A lost save would leave Kivo's panel on the previewed layout, so an unanswered save is
  // tried once more; what that second try answers changes nothing here.
  if (message == Message::setPanelLayout && !reply) (void)client_->send(message, request);
  // Messages that carry no layout have nothing to do with the width and end here.
  if (!request.panelLayout) return;
  PanelWidth width = request.panelLayout->width;
  if (message == Message::setPanelLayout) {
    if (!savedPanelWidth_ || *savedPanelWidth_ != width) {
      savedPanelWidth_ = width;
      previewedOtherWidth_ = false;
      if (onPanelWidthChanged) onPanelWidthChanged();
    } else {
      savedPanelWidth_ = width;
      if (previewedOtherWidth_) {
        previewedOtherWidth_ = false;
        if (onPanelWidthChanged) onPanelWidthChanged();
      }
    }
  } else if (message == Message::previewPanelLayout) {
    // An unknown saved width counts as a different one, so the save that follows a preview is
    // reported either way.
    if (!savedPanelWidth_ || *savedPanelWidth_ != width) previewedOtherWidth_ = true;
  }
}

// Null until the page has been made, which for many modules is not before its first opening;
// callers must be ready for that.
FeaturePage* SettingsWindow::featurePage(KivoModule module) const {
  auto found = pages_.find(module);
  return found == pages_.end() ? nullptr : found->second.get();
}

// --- Filling and refreshing ---

void SettingsWindow::loadState() {
  // One reply fills the shortcut, segment, layout and switches; login and the features are asked
  // about separately below. If there is no reply, each control still gets a defined look.
  auto state = ask(Message::state);
  applyShortcutReply(state);
  // The false keeps a segment that Kivo itself just reported from being sent back to it.
  selectFeaturesSegment(state && state->featuresSegment ? *state->featuresSegment : FeaturesSegment::search, false);
  savedPanelWidth_ = state && state->panelLayout ? std::optional<PanelWidth>(state->panelLayout->width) : std::nullopt;
  appearanceTab_->apply(state ? state->panelLayout : std::nullopt);
  applyLoginStatus(ask(Message::loginStatus));
  if (state) {
    // A reply without this value counts as off, while no reply at all is passed on as nullopt, so
    // the switch can tell the two apart.
    controlKeysSwitch_->apply(state->controlKeyNavigation.value_or(false));
  } else {
    controlKeysSwitch_->apply(std::nullopt);
  }
  menuBarIconSwitch_->apply(state ? state->menuBarIcon : std::nullopt);
  std::optional<IdleListOrder> order = state ? state->idleListOrder : std::nullopt;
  // Without an order the menu lists the default choice but is disabled, so the placeholder cannot
  // be mistaken for a setting that can be changed.
  PopUpChoices::setIdleOrderChoices(*idleOrderPopUp_, order.value_or(IdleListOrder::mostUsed));
  idleOrderPopUp_->setEnabled(order.has_value());
  refreshStatus();
  // This comes last: openDestination reads the current segment and whether the feature's button is
  // visible, and both are settled by the steps above. Run earlier, it would find the buttons still
  // hidden and open no page.
  openPendingDestination();
}

void SettingsWindow::refreshStatus() {
  // Kivo is asked in this order: window management and its Accessibility row first, as the rows
  // whose permissions the others depend on.
  static constexpr KivoModule order[] = {
      KivoModule::windowManagement, KivoModule::appSearch,    KivoModule::webSearch,      KivoModule::fileSearch,
      KivoModule::caffeine,         KivoModule::focusTimer,   KivoModule::snippets,       KivoModule::clipboardHistory,
      KivoModule::menuSearch,       KivoModule::instantSend,  KivoModule::folderBrowsing, KivoModule::windowSwitcher,
      KivoModule::systemSettings,   KivoModule::calculator,   KivoModule::appleShortcuts, KivoModule::screenshots,
      KivoModule::bookmarks,        KivoModule::emoji,        KivoModule::nightLight};
  for (KivoModule module : order) {
    const FeatureRow* row = featureRow(module);
    if (!row) continue;
    // These three are asked about even when shows() rejects them. The window management reply, for
    // one, also fills the Accessibility row, which is on the page regardless.
    bool always = module == KivoModule::windowManagement || module == KivoModule::appSearch ||
                  module == KivoModule::fileSearch;
    if (!always && !shows(module)) continue;
    applyStatus(module, ask(row->statusMessage));
  }
  statistics_->apply(ask(Message::usageStatistics));
}

void SettingsWindow::applicationDidBecomeActive() {
  refreshStatus();
  openPendingDestination();
}

void SettingsWindow::openPendingDestination() {
  if (!client_) return;
  auto reply = ask(Message::pendingSettingsDestination);
  if (!reply || !reply->destination) return;
  openDestination(*reply->destination);
}

// Goes to the tab or feature page that Kivo asked for. General, Statistics and Appearance just
// select their tab; Features also closes an open page so that the plain list is seen. Other
// destinations name a feature.
void SettingsWindow::openDestination(SettingsDestination destination) {
  switch (destination) {
    case SettingsDestination::general: (void)selectTab("General"); return;
    case SettingsDestination::statistics: (void)selectTab("Statistics"); return;
    case SettingsDestination::appearance: (void)selectTab("Appearance"); return;
    case SettingsDestination::features:
      (void)selectTab("Features");
      if (shownOverlay_) hideOverlay(*shownOverlay_, true);
      return;
    default: break;
  }
  (void)selectTab("Features");
  // The destination's raw value is read as a module's raw value, so the two enumerations must
  // agree for feature destinations. One that matches no module, a module not shown, or one without
  // a button ends at the plain feature list.
  auto module = kivoModuleFromRawValue(rawValue(destination));
  platform::Button* button = module && shows(*module) ? featureButton(*module) : nullptr;
  if (!button) {
    if (shownOverlay_) hideOverlay(*shownOverlay_, true);
    return;
  }
  const FeatureRow* row = featureRow(*module);
  if (row && row->segment != featuresSegment_) selectFeaturesSegment(row->segment, true);
  // A hidden button means that the page is not available at the moment, in most cases because the
  // feature is off; the list with the feature's row is shown instead.
  if (button->isHidden()) {
    if (shownOverlay_) hideOverlay(*shownOverlay_, true);
    return;
  }
  // A page that is already open is left alone, so it is not asked for, filled and opened a second
  // time.
  if (auto* page = featurePage(*module); page && page == shownOverlay_) return;
  // Clicking the button takes the same way as the user does, through openFeaturePage with its
  // checks.
  button->performClick();
}

// Titles are compared exactly, and false means that no tab has this one. The layout is brought up
// to date before returning, so callers can measure the new tab at once.
bool SettingsWindow::selectTab(const std::string& title) {
  auto titles = tabTitles();
  auto found = std::find(titles.begin(), titles.end(), title);
  if (found == titles.end()) return false;
  settingsPages().setSelectedTabViewItemIndex(static_cast<int>(found - titles.begin()));
  layoutIfNeeded();
  return true;
}

std::vector<std::string> SettingsWindow::tabTitles() const {
  std::vector<std::string> titles;
  for (const auto& item : settingsPages().tabViewItems()) titles.push_back(item->label);
  return titles;
}

std::string SettingsWindow::selectedTabTitle() const {
  auto* item = settingsPages().selectedTabViewItem();
  return item ? item->label : std::string();
}

// Takes the typed characters as a tab number starting at 1: "2" selects index 1. A leading plus is
// dropped because from_chars does not accept one. The whole text has to be a number, so "2a", an
// empty text, a number too large for an int, and 0 or a number above the tab count all give false
// and leave the key to others.
bool SettingsWindow::selectTabByNumber(const std::string& characters) {
  std::string_view text = characters;
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  int count = static_cast<int>(settingsPages().tabViewItems().size());
  if (number < 1 || number > count) return false;
  settingsPages().setSelectedTabViewItemIndex(number - 1);
  return true;
}

// --- General actions ---

std::string SettingsWindow::loginFromBuildFolderText(const std::string& folder) {
  return "Kivo starts at login from its build folder " + folder +
         ", which make clean or moving the folder takes away. Run make install, then switch this off and on.";
}

// An entry that still awaits approval counts as on, with the badge and a note saying why it has no
// effect yet. Without a reply the switch shows off, and the badge and note are hidden.
void SettingsWindow::applyLoginStatus(const std::optional<SettingsReply>& reply) {
  bool requiresApproval = reply && reply->requiresApproval.value_or(false);
  bool on = reply && (reply->isEnabled.value_or(false) || requiresApproval);
  // The enabled state is read before apply and put back after it, so that this method decides the
  // switch's position and nothing else about it.
  bool enabled = loginSwitch_->isEnabled();
  loginSwitch_->apply(on);
  loginSwitch_->setEnabled(enabled);
  loginBadge_->setHidden(!requiresApproval);
  std::string note = requiresApproval ? loginWarningText : "";
  if (on && !requiresApproval) {
    // The entry is the desktop's own file: read here, it says which program the next login starts.
    platform::AutostartLoginItem entry(platform::AutostartLoginItem::defaultFolder(),
                                       std::string(SettingsBridge::bundleIdentifier), "Kivo");
    if (auto program = entry.entryProgram(); program && platform::AutostartLoginItem::isInBuildFolder(*program)) {
      std::string folder = program->string();
      // Cuts the path back to the folder that holds the bundle. For
      // /home/me/kivo/build/Kivo.app/Contents/MacOS/Kivo the text up to and including ".app" is
      // kept, and its parent is /home/me/kivo/build. A program outside a bundle keeps its full
      // path.
      if (auto at = folder.find(".app/"); at != std::string::npos) {
        folder = std::filesystem::path(folder.substr(0, at + 4)).parent_path().string();
      }
      std::string home = platform::Folders::home().string();
      // The slash is part of the comparison so that /home/me2/kivo is not shortened for the home
      // /home/me. The example above becomes ~/kivo/build.
      if (!home.empty() && folder.starts_with(home + "/")) folder = "~" + folder.substr(home.size());
      note = loginFromBuildFolderText(folder);
    }
  }
  loginWarning_->setHidden(note.empty());
  loginWarning_->setText(note);
}

// Sends the switch's new position and then shows what came back: no client or no reply gives it no
// value, a reply with a value sets that value, and for a reply without one absentShowsOff picks
// between off and no value.
void SettingsWindow::sendSwitch(SquareSwitch& toggle, Message message, bool absentShowsOff) {
  if (!client_) {
    toggle.apply(std::nullopt);
    return;
  }
  SettingsRequest request;
  request.isEnabled = toggle.isOn();
  auto reply = send(message, request);
  if (!reply) {
    toggle.apply(std::nullopt);
  } else if (!reply->isEnabled && absentShowsOff) {
    toggle.apply(false);
  } else {
    toggle.apply(reply->isEnabled);
  }
}

void SettingsWindow::idleOrderChanged() {
  auto* item = idleOrderPopUp_->selectedItem();
  // The pointer form of any_cast gives null for an item that holds something else, where the
  // reference form would throw.
  const auto* order = item ? std::any_cast<IdleListOrder>(&item->representedObject()) : nullptr;
  if (order == nullptr) return;
  if (!client_) {
    PopUpChoices::setIdleOrderChoices(*idleOrderPopUp_, IdleListOrder::mostUsed);
    idleOrderPopUp_->setEnabled(false);
    return;
  }
  SettingsRequest request;
  // The order is copied into the request before the choices are set up again below, as the pointer
  // leads into the currently selected item.
  request.idleListOrder = *order;
  auto reply = send(Message::setIdleListOrder, request);
  std::optional<IdleListOrder> shown = reply ? reply->idleListOrder : std::nullopt;
  PopUpChoices::setIdleOrderChoices(*idleOrderPopUp_, shown.value_or(IdleListOrder::mostUsed));
  idleOrderPopUp_->setEnabled(shown.has_value());
}

// --- Shortcuts ---

void SettingsWindow::recordingChanged(bool isRecording) {
  // Mirrored: Kivo's hot keys go first and come back last.
  if (isRecording) {
    (void)ask(Message::suspendHotKey);
    SystemHotKeys::setPaused(SystemHotKeys::pauseMode, true);
  } else {
    SystemHotKeys::setPaused(SystemHotKeys::restoreMode, false);
    (void)ask(Message::resumeHotKey);
  }
}

// Asks Kivo to take the chord and tells the recorder whether it did. True requires a reply that
// says registered; onShortcutRecorded is called in that case alone.
bool SettingsWindow::recordShortcut(Shortcut shortcut) {
  if (!client_) return false;
  SettingsRequest request;
  request.shortcut = shortcut;
  auto reply = send(Message::applyShortcut, request);
  // This must run before the warning below: it sets the general text for a taken chord, which is
  // then replaced by the one naming both chords. The other way round the general text would win.
  applyShortcutReply(reply);
  // Kivo kept another chord because another program holds this one: the recorder shows the
  // chord still in force, and the warning names the one that is taken.
  if (reply && reply->isTaken.value_or(false) && reply->shortcut && *reply->shortcut != shortcut) {
    warning_->setText(refusedWarningText(shortcut, *reply->shortcut));
  }
  if (reply && reply->registered.value_or(false)) {
    if (onShortcutRecorded) onShortcutRecorded(shortcut);
    return true;
  }
  return false;
}

std::string SettingsWindow::refusedWarningText(Shortcut refused, Shortcut kept) {
  auto name = [](Shortcut chord) { return shortcutModifierPrefix(chord.modifiers) + keyName(chord.keyCode); };
  return "Another app is using " + name(refused) + ". Kivo keeps " + name(kept) + ".";
}

// Shared by loadState and recordShortcut. Without a reply the recorder keeps the chord it shows
// and the warning is hidden.
void SettingsWindow::applyShortcutReply(const std::optional<SettingsReply>& reply) {
  if (reply && reply->shortcut) recorder_->setShortcut(*reply->shortcut);
  bool taken = reply && reply->isTaken.value_or(false);
  warning_->setHidden(!taken);
  warning_->setText(taken ? takenWarningText : "");
}

// Records a chord for one feature and returns whether Kivo now holds exactly that chord. The row
// is updated first, whatever the outcome, so an unanswered request also shows there.
bool SettingsWindow::recordFeatureShortcut(Shortcut shortcut, Message message, KivoModule module) {
  if (!client_) return false;
  SettingsRequest request;
  request.shortcut = shortcut;
  auto reply = send(message, request);
  applyStatus(module, reply);
  if (!reply) return false;
  // Each of these modules reports its chord in a field of its own. For a module not listed, kept
  // stays empty and the result is false, so a new feature with a shortcut needs a case here.
  std::optional<Shortcut> kept;
  switch (module) {
    case KivoModule::clipboardHistory: kept = reply->clipboardHistoryShortcut; break;
    case KivoModule::menuSearch: kept = reply->menuSearchShortcut; break;
    case KivoModule::instantSend: kept = reply->instantSendShortcut; break;
    case KivoModule::windowSwitcher: kept = reply->windowSwitcherShortcut; break;
    default: break;
  }
  return kept && *kept == shortcut;
}

void SettingsWindow::stopRecording() {
  for (RecorderField* field : recorderFields()) {
    if (field->isRecording()) field->endRecording();
  }
}

// The General recorder and those of the pages made so far. The pointers are not owned and are
// meant for immediate use, as the list grows when more pages are made.
std::vector<RecorderField*> SettingsWindow::recorderFields() {
  std::vector<RecorderField*> fields = {recorder_.get()};
  for (auto& [module, page] : pages_) {
    for (RecorderField* field : page->recorderFields()) fields.push_back(field);
  }
  return fields;
}

// --- Feature rows ---

void SettingsWindow::featureToggled(KivoModule module) {
  const FeatureRow* row = featureRow(module);
  SquareSwitch* toggle = featureSwitch(module);
  if (!row || !toggle) return;
  // Without a client the reply stays empty and applyStatus shows the row as unanswered, so the
  // switch does not keep a position that Kivo never received.
  std::optional<SettingsReply> reply;
  if (client_) {
    SettingsRequest request;
    request.isEnabled = toggle->isOn();
    reply = send(row->setMessage, request);
  }
  applyStatus(module, reply);
}

void SettingsWindow::applyPlainSwitch(KivoModule module, const std::optional<SettingsReply>& reply) {
  if (auto* toggle = featureSwitch(module)) {
    toggle->apply(reply ? std::optional<bool>(reply->isEnabled.value_or(false)) : std::nullopt);
  }
}

void SettingsWindow::applyStatus(KivoModule module, const std::optional<SettingsReply>& reply) {
  // A "Settings" button is taller than the switch beside it, so a row grows when its feature is
  // switched on: the window follows at once, not only when the segment is chosen again.
  auto shape = featuresTabShape();
  showStatus(module, reply);
  if (featuresTabShape() != shape) fitContentSize();
}

// A fingerprint of what decides the tab's height: which buttons are visible, whether the status
// note is, and its text, since a longer note wraps onto more lines. applyStatus compares it before
// and after an update and refits only on a difference. Anything new that changes a row's height
// belongs in here.
std::vector<std::string> SettingsWindow::featuresTabShape() const {
  std::vector<std::string> shape;
  auto shown = [&shape](const platform::View* view) { shape.push_back(view && !view->isHidden() ? "1" : "0"); };
  for (const auto& [module, controls] : rows_) shown(controls.button.get());
  for (const PermissionRow* row : {&access_, &screenRecording_, &fullDiskAccess_, &notifications_}) {
    shown(row->button.get());
  }
  shown(accessStatus_.get());
  if (accessStatus_) shape.push_back(accessStatus_->text());
  return shape;
}

// Puts a module's reply on screen. Window management and the two plain switches have their own
// handling; the rest get a switch, a button, a refreshed page and permission rows.
void SettingsWindow::showStatus(KivoModule module, const std::optional<SettingsReply>& reply) {
  if (module == KivoModule::windowManagement) {
    applyWindowManagementStatus(reply);
    return;
  }
  if (module == KivoModule::systemSettings || module == KivoModule::appleShortcuts) {
    applyPlainSwitch(module, reply);
    return;
  }
  const FeatureRow* row = featureRow(module);
  auto found = rows_.find(module);
  if (!row || found == rows_.end()) return;
  auto& controls = found->second;
  bool on = isOn(reply, module);
  // No reply leaves the switch off and disabled. With one, the reply weighs the row's needs and
  // whether the feature is already on.
  bool enabled = reply && reply->allowsEnabling(on, row->needs);
  controls.toggle->apply(on);
  controls.toggle->setEnabled(enabled);
  bool folders = module == KivoModule::folderBrowsing;
  // Folder browsing keeps its button whenever Kivo has answered, on or off; other features show
  // theirs only while on. The check for closing the page below uses the same condition.
  if (controls.button) controls.button->setHidden(folders ? !reply.has_value() : !on);
  FeaturePage* page = featurePage(module);
  // presents() is asked rather than comparing pointers, so that a page the feature's own page has
  // opened is closed too when the feature goes off. New contents are applied only when the
  // feature's page itself is the one shown.
  if (page && page->presents(shownOverlay_)) {
    if (!(folders ? reply.has_value() : on)) {
      hideOverlay(*shownOverlay_, true);
    } else if (page == shownOverlay_) {
      page->apply(reply, false);
    }
  }
  applyPermissionRows(module, reply);
}

void SettingsWindow::retryBookmarks(const std::optional<SettingsReply>& reply) {
  // Kivo counts a browser's bookmarks in the background: a readable browser still without a
  // count is asked about once more a little later, and again only after an answer without one.
  bool counting = reply && reply->isEnabled.value_or(false) && reply->bookmarks &&
                  std::any_of(reply->bookmarks->begin(), reply->bookmarks->end(), [](const BookmarkSource& source) {
                    return source.isEnabled && source.isReadable && !source.count;
                  });
  if (!counting) {
    // Once no count is outstanding the flag is cleared, so a browser that lacks a count later gets
    // a retry of its own.
    hasRetriedBookmarks_ = false;
    return;
  }
  if (hasRetriedBookmarks_) return;
  // Set before the wait, because the retry's answer comes back through applyStatus to this method.
  // Without the flag, a count that never arrives would make it ask again and again.
  hasRetriedBookmarks_ = true;
  std::weak_ptr<bool> alive = alive_;
  platform::mainQueue().after(bookmarksRetryDelay, [this, alive] {
    if (alive.lock() && shows(KivoModule::bookmarks)) applyStatus(KivoModule::bookmarks, ask(Message::bookmarksStatus));
  });
}

void SettingsWindow::applyPermissionRows(KivoModule module, const std::optional<SettingsReply>& reply) {
  // A missing value counts as not granted. The button is offered only when Kivo answered, since a
  // request would otherwise go nowhere.
  auto grantRow = [this, &reply](PermissionRow& row, std::optional<bool> granted) {
    if (granted.value_or(false)) {
      setBadge(*row.badge, BadgeLook::granted);
      row.button->setHidden(true);
    } else {
      setBadge(*row.badge, BadgeLook::missing);
      row.button->setHidden(!reply.has_value());
    }
  };
  if (module == KivoModule::windowSwitcher) grantRow(screenRecording_, reply ? reply->hasScreenRecording : std::nullopt);
  if (module == KivoModule::bookmarks) {
    grantRow(fullDiskAccess_, reply ? reply->hasFullDiskAccess : std::nullopt);
    retryBookmarks(reply);
  }
  if (module == KivoModule::focusTimer) {
    std::optional<bool> authorized = reply ? reply->focusNotificationAuthorized : std::nullopt;
    // An absent value means that the authorization is not known yet, so the badge shows pending
    // instead of missing. Kivo is asked once more after 250 milliseconds; the flag is not cleared
    // here, so this does not turn into polling.
    if (!authorized) {
      setBadge(*notifications_.badge, BadgeLook::pending);
      notifications_.button->setHidden(true);
      if (!hasRetriedFocusAuthorization_) {
        hasRetriedFocusAuthorization_ = true;
        std::weak_ptr<bool> alive = alive_;
        platform::mainQueue().after(std::chrono::milliseconds(250), [this, alive] {
          if (alive.lock() && shows(KivoModule::focusTimer)) {
            applyStatus(KivoModule::focusTimer, ask(Message::focusTimerStatus));
          }
        });
      }
    } else {
      setBadge(*notifications_.badge, *authorized ? BadgeLook::granted : BadgeLook::missing);
      notifications_.button->setHidden(*authorized);
    }
  }
}

// Fills both the window management row and the Accessibility row. Without a reply the note says
// that Kivo is not responding, and the buttons and the open page go away, as none of them could do
// anything.
void SettingsWindow::applyWindowManagementStatus(const std::optional<SettingsReply>& reply) {
  auto& controls = rows_[KivoModule::windowManagement];
  FeaturePage* page = featurePage(KivoModule::windowManagement);
  auto closePage = [&] {
    // Only window management's own page is closed; another feature's page may be showing and must
    // stay.
    if (page && page == shownOverlay_) hideOverlay(*page, true);
  };
  if (!reply) {
    controls.toggle->apply(std::nullopt);
    accessStatus_->setHidden(false);
    accessStatus_->setText(notRespondingText);
    access_.button->setHidden(true);
    setBadge(*access_.badge, BadgeLook::missing);
    if (controls.button) controls.button->setHidden(true);
    closePage();
    return;
  }
  bool access = reply->hasAccessibility.value_or(false);
  bool enabled = reply->isEnabled.value_or(false);
  // Moving windows needs no permission on X11: the switch follows the setting alone, while the
  // Accessibility row shows the accessibility bus.
  controls.toggle->apply(enabled);
  controls.toggle->setEnabled(true);
  accessStatus_->setHidden(true);
  accessStatus_->setText("");
  access_.button->setHidden(access);
  setBadge(*access_.badge, access ? BadgeLook::granted : BadgeLook::missing);
  bool showsButton = enabled;
  if (controls.button) controls.button->setHidden(!showsButton);
  if (!showsButton) closePage();
}

// --- Feature pages ---

FeaturePageContext SettingsWindow::pageContext(const FeaturePageEntry& pageEntry) {
  // The context gives a page access to the window without a pointer to it. Its functions check the
  // token first, so a page that outlives the window gets no reply, false or nothing.
  std::weak_ptr<bool> alive = alive_;
  FeaturePageContext context;
  // With a floor 600 wide, a wide page gets 560, while an ordinary one gets rowWidth(), here 472.
  context.sectionWidth = pageEntry.wide ? firstPage().contentFloor().width - 40 : rowWidth();
  context.header = makePageTitle(pageEntry.title, context.sectionWidth);
  KivoModule module = pageEntry.module;
  context.send = [this, alive](Message message, const SettingsRequest& request) -> std::optional<SettingsReply> {
    if (!alive.lock()) return std::nullopt;
    return send(message, request);
  };
  context.showStatus = [this, alive, module](const std::optional<SettingsReply>& reply) {
    if (alive.lock()) applyStatus(module, reply);
  };
  context.recordingChanged = [this, alive](bool on) {
    if (alive.lock()) recordingChanged(on);
  };
  context.recordShortcut = [this, alive, module](Shortcut shortcut, Message message) {
    return alive.lock() ? recordFeatureShortcut(shortcut, message, module) : false;
  };
  context.makeSectionHeader = makeSectionHeader;
  context.openPage = [this, alive](KivoModule other) {
    if (alive.lock()) openFeaturePage(other);
  };
  // Lets a page put another over the tab. Installing one that is already known does nothing, so
  // the same page can be presented repeatedly; showOverlay then takes the previous page away.
  context.presentPage = [this, alive](std::shared_ptr<SlidingPage> page) {
    if (!alive.lock() || !page) return;
    installOverlay(page);
    showOverlay(*page);
  };
  return context;
}

void SettingsWindow::openFeaturePage(KivoModule module) {
  const FeaturePageEntry* pageEntry = featurePageEntry(module);
  if (!pageEntry || !featuresPage_) return;
  std::optional<SettingsReply> reply;
  bool always = pageEntry->opening == PageOpening::always;
  if (!always) {
    // A page that opens only while its feature is on asks first, shows the answer on the row
    // (the feature may have gone off meanwhile), and is made only when it is to open.
    reply = ask(pageEntry->status);
    applyStatus(module, reply);
    if (reply) {
      const FeatureRow* row = featureRow(module);
      std::optional<bool> flag = row ? row->value(*reply) : reply->isEnabled;
      // The two kinds differ when the reply lacks the value: closedWhenOff still opens,
      // closedUnlessOn does not. If Kivo did not answer at all, neither check runs and the page
      // opens with an empty reply.
      if (pageEntry->opening == PageOpening::closedWhenOff && flag == false) return;
      if (pageEntry->opening == PageOpening::closedUnlessOn && flag != true) return;
    }
  }
  auto made = pages_.find(module);
  std::shared_ptr<FeaturePage> page = made == pages_.end() ? nullptr : made->second;
  // A page is made once and kept in pages_, so later openings reuse it and only apply a fresh
  // reply.
  if (!page) {
    page = pageEntry->make(pageContext(*pageEntry));
    if (!page) return;
    pages_[module] = page;
    installOverlay(page);
  }
  if (always) reply = ask(pageEntry->status);
  // The contents go in before the page is shown, because showOverlay measures the page to decide
  // how tall the tab must be.
  page->apply(reply, true);
  showOverlay(*page);
}

// The result points into the overlays_ vector and may dangle after installOverlay adds an entry.
// Look it up again instead of keeping it, as glide does in every frame.
SettingsWindow::Overlay* SettingsWindow::overlay(const SlidingPage& page) {
  for (auto& entry : overlays_) {
    if (entry.page.get() == &page) return &entry;
  }
  return nullptr;
}

void SettingsWindow::installOverlay(const std::shared_ptr<SlidingPage>& page) {
  if (!featuresPage_ || overlay(*page)) return;
  page->setTranslatesAutoresizingMaskIntoConstraints(false);
  featuresPage_->addSubview(page);
  Overlay entry;
  entry.page = page;
  // The page starts one edge inset above the tab and is taller by the same amount, so the bottoms
  // line up. With an inset of 10 and a tab 500 tall it spans -10 to 500.
  entry.top = platform::topAnchor(*page).equalTo(platform::topAnchor(*featuresPage_), -SlidingPage::edgeInset);
  entry.height = platform::heightAnchor(*page).equalTo(platform::heightAnchor(*featuresPage_), SlidingPage::edgeInset);
  LayoutConstraint::activate({platform::leadingAnchor(*page).equalTo(platform::leadingAnchor(*featuresPage_)),
                              platform::trailingAnchor(*page).equalTo(platform::trailingAnchor(*featuresPage_)),
                              entry.height, entry.top});
  std::weak_ptr<bool> alive = alive_;
  page->onDone = [this, alive](SlidingPage& done) {
    if (alive.lock()) hideOverlay(done, true);
  };
  overlays_.push_back(entry);
  // A new page is parked below the tab at once; without this it would cover the features from the
  // moment it is installed.
  hideOverlay(*page, false);
}

// Moves the page's top from one constant to another over glideDuration. The position is written to
// entry->presented in every frame, so a glide in the other direction can start where this one was
// interrupted.
void SettingsWindow::glide(SlidingPage& page, double from, double to, bool showing, std::uint64_t token) {
  Overlay* entry = overlay(page);
  if (!entry) return;
  entry->presented = from;
  entry->top->setConstant(from);
  page.setGlideOffset(from - to);
  double start = platform::mediaTime();
  std::weak_ptr<bool> alive = alive_;
  // Held weakly so that a running animation does not keep the page alive; the animation ends by
  // returning false once the page is gone.
  std::weak_ptr<platform::View> weakPage = page.weak_from_this();
  platform::AnimationDriver::add([this, alive, weakPage, from, to, showing, token, start](double now) {
    auto held = weakPage.lock();
    if (!alive.lock() || !held) return false;
    auto& glided = static_cast<SlidingPage&>(*held);
    Overlay* current = overlay(glided);
    if (!current) return false;
    // A showing glide ends when a newer one has taken the token or the page is no longer the shown
    // one. A leaving glide ends as soon as its page is shown again, which also keeps it from
    // hiding that page when it finishes.
    bool stillShowing = shownOverlay_ == &glided;
    // A newer glide of this page takes over from where this one stands.
    if (showing ? (pageGlide_ != token || !stillShowing) : stillShowing) return false;
    double t = std::clamp((now - start) / glideDuration, 0.0, 1.0);
    auto curve = showing ? platform::TimingFunction::easeOut() : platform::TimingFunction::easeIn();
    double value = from + (to - from) * curve.evaluate(t);
    current->presented = value;
    current->top->setConstant(value);
    // The offset is the distance left to the target and is cleared on the last frame, when t
    // reaches 1.
    glided.setGlideOffset(t < 1 ? std::optional<double>(value - to) : std::nullopt);
    if (t < 1) return true;
    if (showing) {
      glided.setDrawsEdge(false);
    } else {
      glided.setHidden(true);
      current->height->setActive(false);
      // Another page may have been shown while this one was leaving; the tab then keeps the height
      // fitted to that page.
      if (!shownOverlay_) fitOverlay(nullptr);
    }
    return false;
  });
}

// Order matters here: the previous page goes without animation, which may give the tab its own
// height back, and only then is the tab fitted to the new page.
void SettingsWindow::showOverlay(SlidingPage& page) {
  Overlay* entry = overlay(page);
  if (!entry) return;
  if (shownOverlay_ && shownOverlay_ != &page) hideOverlay(*shownOverlay_, false);
  shownOverlay_ = &page;
  entry->height->setActive(true);
  page.setLeaving(false);
  page.setHidden(false);
  fitOverlay(&page);
  // A page that was still leaving comes back from where it stands rather than from the bottom. The
  // raised token stops an earlier showing glide, so two never move the page at once.
  double from = entry->presented;
  double to = -SlidingPage::edgeInset;
  std::uint64_t token = ++pageGlide_;
  // Less than half a point from its place, the page is set there directly, with the same final
  // state as a glide would leave.
  if (std::abs(from - to) > 0.5) {
    glide(page, from, to, true, token);
  } else {
    entry->top->setConstant(to);
    entry->presented = to;
    page.setDrawsEdge(false);
  }
  // The page takes the keyboard, so that Escape reaches its Done.
  makeFirstResponder(&page);
}

void SettingsWindow::hideOverlay(SlidingPage& page, bool animated) {
  Overlay* entry = overlay(page);
  if (!entry) return;
  // Cleared before the glide starts, since a leaving glide stops as soon as it finds its page
  // still marked as shown.
  if (shownOverlay_ == &page) shownOverlay_ = nullptr;
  page.setDrawsEdge(true);
  // The larger of the actual and the needed height puts the page fully below the tab, even before
  // the first layout, when the bounds may still be empty.
  double hiddenTop = std::max(featuresPage_->bounds().size.height, featuresPage_->fittingSize().height);
  page.setLeaving(true);
  if (animated) {
    glide(page, entry->presented, hiddenTop, false, pageGlide_);
    return;
  }
  // The steps from here leave the state that an animated departure reaches at the end of its
  // glide: height constraint released, page hidden, tab refitted if no page shows.
  entry->height->setActive(false);
  entry->top->setConstant(hiddenTop);
  entry->presented = hiddenTop;
  page.setGlideOffset(std::nullopt);
  page.setHidden(true);
  if (!shownOverlay_) fitOverlay(nullptr);
}

void SettingsWindow::fitOverlay(SlidingPage* page) {
  // The page is exactly as tall as the Features tab (plus its top inset); one that needs more
  // would lose its footer below the window. While it shows, the tab is given the height the
  // page needs, and the window grows with it (as far as the screen lets it, see setFrame);
  // once no page shows, the tab has its own again.
  if (!featuresPage_) return;
  platform::Size floor = settingsPages().contentFloor();
  // The inset is taken off because the page reaches above the tab by that much: a page that needs
  // 620 with an inset of 10 asks for 610, and a floor of 500 is raised to that. A smaller page
  // leaves the floor unchanged.
  if (page) floor.height = std::max(floor.height, page->fittingSize().height - SlidingPage::edgeInset);
  // Nothing to do when the height already fits; this also spares a resize each time a page is
  // parked.
  if (floor == featuresPage_->contentFloor()) return;
  featuresPage_->setContentFloor(floor);
  fitContentSize();
  layoutIfNeeded();
}

void SettingsWindow::setFrame(platform::Rect frame, bool display) {
  // Growing never takes the window past the screen's visible frame: it grows at most to the
  // screen's height, keeping its top edge, and a window that stood on the screen moves up
  // rather than let its bottom edge go below. What the window cannot show of a page is cut at
  // its bottom edge, as the page does not scroll.
  platform::Rect before = this->frame();
  // Only growth is limited; moving or shrinking the window passes through unchanged, as does a
  // window that is on no screen.
  if (frame.height() > before.height()) {
    if (auto screen = platform::Screen::containing(before)) {
      platform::Rect visible = screen->visibleFrame;
      if (frame.height() > visible.height()) {
        // The origin is the bottom edge and y grows upwards, so the top stays put by measuring
        // down from maxY. On a visible frame 1000 tall, a frame from -400 to 800 becomes -200 to
        // 800.
        frame.origin.y = frame.maxY() - visible.height();
        frame.size.height = visible.height();
      }
      // A window from 300 to 800 that grows to 900 downwards would start at -100; on a visible
      // frame starting at 0 it is moved up to 0. One that already reached below the screen before
      // is left where the user put it.
      if (frame.minY() < visible.minY() && before.minY() >= visible.minY()) {
        frame.origin.y = std::min(visible.minY(), visible.maxY() - frame.height());
      }
    }
  }
  qor::QorSettingsWindow::setFrame(frame, display);
}

// --- Window behaviour ---

void SettingsWindow::cancelOperation() {
  // An open page is closed first, through its own Done; a second cancel then closes the window.
  if (shownOverlay_) {
    shownOverlay_->doneTapped();
    return;
  }
  if (onClose) onClose();
}

void SettingsWindow::close() {
  // Recording and text editing are ended while the window is still open, before the base class
  // closes it.
  stopRecording();
  endEditingFor(nullptr);
  QorSettingsWindow::close();
}

bool SettingsWindow::keyEquivalent(const platform::Event& event) {
  // Command on the platform; inside our own windows Control serves as well, as Linux users
  // press it.
  std::uint64_t chord = event.modifierFlags & (platform::ModifierFlag::shift | platform::ModifierFlag::control |
                                               platform::ModifierFlag::option | platform::ModifierFlag::command |
                                               platform::ModifierFlag::function);
  // The modifiers must be exactly Command or exactly Control, so Control-Shift-W is not taken.
  // Caps Lock is not in the mask, and the characters are lowered below, so it does not get in the
  // way.
  if (chord != platform::ModifierFlag::command && chord != platform::ModifierFlag::control) return false;
  std::string characters = event.charactersIgnoringModifiers;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes of non-ASCII characters can be.
  for (char& c : characters) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (characters == "w" || characters == "q") {
    if (onClose) onClose();
    return true;
  }
  return selectTabByNumber(characters);
}

// True when text is being edited and the click lies outside the control that holds the editor. The
// first responder is the text view itself, so the nearest control above it is the one measured; a
// text view in no control counts as clicked outside.
bool SettingsWindow::clickOutsideEditedControl(const platform::Event& event) const {
  auto* editor = dynamic_cast<platform::View*>(firstResponder());
  if (!editor || !dynamic_cast<platform::TextView*>(editor)) return false;
  for (platform::View* view = editor->superview(); view; view = view->superview()) {
    if (dynamic_cast<platform::Control*>(view)) {
      platform::Point local = view->convertPointFromView(event.locationInWindow, nullptr);
      return !view->bounds().contains(local);
    }
  }
  return true;
}

void SettingsWindow::sendEvent(const platform::Event& event) {
  if (event.type == platform::Event::Type::keyDown) {
    // While a chord is being recorded, the window's own key equivalents are passed over, so
    // Control-W can be recorded instead of closing the window.
    bool recording = false;
    for (RecorderField* field : recorderFields()) recording = recording || field->isRecording();
    if (!recording && keyEquivalent(event)) return;
  }
  // Editing ends before the click is passed on, and the click still reaches its target.
  if (event.type == platform::Event::Type::leftMouseDown && clickOutsideEditedControl(event)) endEditingFor(nullptr);
  QorSettingsWindow::sendEvent(event);
}

void SettingsWindow::resignKeyWindow() {
  QorSettingsWindow::resignKeyWindow();
  // Remembered only if the program stays active. When it loses activation as well,
  // applicationDidBecomeActive asks for the pending destination on return, and asking here too
  // would be a second request.
  lostKeyWhileActive_ = isApplicationActive && isApplicationActive();
  // A recorder without the keyboard could not finish, and the hot keys would stay suspended for as
  // long as it waited.
  stopRecording();
}

void SettingsWindow::becomeKeyWindow() {
  QorSettingsWindow::becomeKeyWindow();
  if (lostKeyWhileActive_) {
    lostKeyWhileActive_ = false;
    openPendingDestination();
  }
}

}  // namespace kivo
