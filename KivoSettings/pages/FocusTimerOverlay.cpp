/*
 * Builds and runs the page for editing focus entries, three switches and the record of finished
 * periods. An edit goes from a control to a handler that changes presets_ and calls changed, which
 * passes the list to onPresetsChange; the switches and history buttons have callbacks of their
 * own. make connects these to Kivo, and the answers for the switches and Clear come back through
 * apply, which updates the stored state and redraws from it. Rows know their entry only by the
 * index in their identifiers, so reloadRows must follow any change in the list's length or order.
 */
#include "KivoSettings/pages/FocusTimerOverlay.h"

#include <algorithm>
#include <cmath>

#include "KivoSettings/controls/PopUpChoices.h"
#include "QorApp/QorSettingsGroup.h"
#include "platform/ui/ClipView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"

namespace kivo {

namespace {

using Message = SettingsBridge::Message;

// Seconds offered by the two break menus: 3 to 15 minutes, and 10 to 30 for the long break.
// fillOptional adds the choice of none, and an entry's own value when it is not listed here.
const std::vector<std::int64_t> breakDurations = {180, 300, 600, 900};
const std::vector<std::int64_t> longBreakDurations = {600, 900, 1200, 1800};
constexpr double rowHeight = 32;
// Four and a half rows of 32.
constexpr double listHeight = 144;

// The text wraps at `width`, so its height, and that of the row it stands in, is right only if the
// row gives it the same width.
std::shared_ptr<WrappingLabel> makeText(const std::string& text, double size, bool secondary, double width) {
  auto label = std::make_shared<WrappingLabel>(text);
  label->setFont(platform::Font::system(size));
  label->setTextColor(secondary ? platform::DynamicColor::secondaryLabel() : platform::DynamicColor::label());
  label->setPreferredMaxLayoutWidth(width);
  return label;
}

// A row of texts stacked at the leading edge (spacing 2) and one control at the trailing edge,
// centred on the texts or level with their top.
class TextsAndControlRow final : public platform::View {
 public:
  TextsAndControlRow(std::vector<platform::ViewRef> texts, platform::ViewRef control, double width, bool topAligned)
      : texts_(std::move(texts)), control_(std::move(control)), width_(width), topAligned_(topAligned) {
    for (auto& text : texts_) addSubview(text);
    addSubview(control_);
    setTranslatesAutoresizingMaskIntoConstraints(false);
    platform::LayoutConstraint::activate({platform::widthAnchor(*this).equalToConstant(width)});
  }
  bool isFlipped() const override { return true; }
  platform::Size intrinsicContentSize() const override {
    // The taller side sets the height. Hidden texts do not count, so showing or hiding one changes
    // the row's height.
    return {width_, std::max(textsHeight(), control_->fittingSize().height)};
  }
  void layout() override {
    double height = bounds().size.height;
    platform::Size controlSize = control_->fittingSize();
    // Keeps a gap of at least 4 before the control; build takes off the same 4 when it wraps the
    // labels.
    double textWidth = bounds().size.width - controlSize.width - 4;
    double y = topAligned_ ? 0 : (height - textsHeight()) / 2;
    for (auto& text : texts_) {
      if (text->isHidden()) continue;
      double h = text->intrinsicContentSize().height;
      // Each view gets its own width up to the limit, not the whole column, so a button placed
      // among the texts is not stretched.
      text->setFrame({0, y, std::min(textWidth, std::max(text->intrinsicContentSize().width, 0.0)), h});
      y += h + 2;
    }
    double controlY = topAligned_ ? 0 : (height - controlSize.height) / 2;
    control_->setFrame({bounds().size.width - controlSize.width, controlY, controlSize.width, controlSize.height});
  }

 private:
  double textsHeight() const {
    double total = 0;
    int shown = 0;
    for (const auto& text : texts_) {
      if (text->isHidden()) continue;
      total += text->intrinsicContentSize().height;
      ++shown;
    }
    // Gaps of 2 stand only between shown texts: three texts add 4, one or none adds 0.
    return total + 2 * std::max(0, shown - 1);
  }
  std::vector<platform::ViewRef> texts_;
  platform::ViewRef control_;
  double width_;
  bool topAligned_;
};

// One entry: the name takes the room the pop-ups and Remove leave (9 in, 18 short of the end).
class EntryRow final : public platform::View {
 public:
  // The first view is the name and must be there, as layout reads index 0. The others end up at
  // the trailing edge in the order given.
  explicit EntryRow(std::vector<platform::ViewRef> views) : views_(std::move(views)) {
    for (auto& view : views_) addSubview(view);
  }
  bool isFlipped() const override { return true; }
  platform::Size intrinsicContentSize() const override { return {platform::View::noIntrinsicMetric, rowHeight}; }
  void layout() override {
    double right = bounds().size.width - 18;
    // The name keeps a readable width; when the controls would leave it less, they give up
    // room in proportion to their own widths.
    constexpr double nameFloor = 90;
    // In a row 400 wide, right is 382 and room is 382 - 9 - 90 = 283. Five controls of 60 need 330
    // with their gaps, so scale is about 0.86 and each becomes 51 wide. Had they needed 283 or
    // less, scale would stay 1.
    double controls = 0;
    for (std::size_t i = 1; i < views_.size(); ++i) controls += views_[i]->intrinsicContentSize().width + 6;
    double room = right - 9 - nameFloor;
    double scale = controls > room && controls > 0 ? std::max(0.0, room) / controls : 1.0;
    // Runs from the last view down to index 1, moving `right` leftwards, so that the name can take
    // what remains. The test uses the value before the decrement, so the body never sees index 0.
    for (std::size_t i = views_.size(); i-- > 1;) {
      platform::Size size = views_[i]->intrinsicContentSize();
      size.width = std::floor(size.width * scale);
      right -= size.width;
      views_[i]->setFrame({right, (rowHeight - size.height) / 2, size.width, size.height});
      right -= 6;
    }
    platform::Size nameSize = views_[0]->intrinsicContentSize();
    views_[0]->setFrame({9, (rowHeight - nameSize.height) / 2, std::max(0.0, right - 9), nameSize.height});
  }

 private:
  std::vector<platform::ViewRef> views_;
};

// Fills a menu whose first item means no value. A current value outside the list is added at the
// end so that it can be shown: with 180, 300, 600 and 900 offered, a current 240 becomes item 5
// and is selected. An absent current value is found at item 0.
void fillOptional(platform::PopUpButton& button, const std::vector<std::int64_t>& values,
                  std::optional<std::int64_t> current, const std::string& prefix, const std::string& none) {
  std::vector<std::optional<std::int64_t>> items = {std::nullopt};
  for (auto value : values) items.push_back(value);
  if (std::find(items.begin(), items.end(), current) == items.end()) items.push_back(current);
  button.removeAllItems();
  for (const auto& item : items) {
    button.addItemWithTitle(item ? prefix + PopUpChoices::durationText(*item) : none);
    // Stored as std::int64_t, the exact type selectedValue asks for. The first item gets no
    // object, which is how it reads back as no value.
    if (item) button.itemAtIndex(static_cast<int>(button.numberOfItems()) - 1)->setRepresentedObject(*item);
  }
  auto found = std::find(items.begin(), items.end(), current);
  button.selectItemAtIndex(found == items.end() ? 0 : static_cast<int>(found - items.begin()));
}

// Gives nullopt both when nothing is selected and for an item without a number. breakChanged and
// longBreakChanged store that as no break, while workChanged and roundsChanged ignore it. The cast
// matches std::int64_t alone, so an item holding a plain int would read as no value too.
std::optional<std::int64_t> selectedValue(const platform::PopUpButton& button) {
  auto* item = button.selectedItem();
  if (!item) return std::nullopt;
  if (const auto* value = std::any_cast<std::int64_t>(&item->representedObject())) return *value;
  return std::nullopt;
}

}  // namespace

FocusTimerOverlay::FocusTimerOverlay(platform::ViewRef header, double sectionWidth)
    : FeaturePage("kivo.focusOverlay", "kivo.focusOverlay.done", std::move(header), sectionWidth),
      listBox_(std::make_shared<ListBoxView>()),
      scrollView_(std::make_shared<platform::ScrollView>()),
      rowsStack_(std::make_shared<FlippedStackView>()),
      emptyLabel_(platform::TextField::label("No entries. Add one to start a focus timer from the panel.")),
      addButton_(std::make_shared<platform::Button>("Add")),
      menuBarSwitch_(std::make_shared<SquareSwitch>()),
      soundSwitch_(std::make_shared<SquareSwitch>()),
      notificationSwitch_(std::make_shared<SquareSwitch>()),
      notificationStatus_(makeText("Kivo cannot send notifications until they are allowed in Settings.", 11,
                                   true, sectionWidth - 28 - SquareSwitch::naturalSize.width - 4)),
      notificationButton_(std::make_shared<platform::Button>("Allow Notifications\u2026")),
      historyLabel_(platform::TextField::label("No finished periods yet.")),
      showHistoryButton_(std::make_shared<platform::Button>("Show\u2026")),
      clearButton_(std::make_shared<platform::Button>("Clear")) {
  // Must come after the initialisers: build arranges the controls made there, and the reloadRows
  // it ends with reads the state members.
  build();
}

// Connects a new page to Kivo. The closures are stored in the page, so those that need it hold a
// weak pointer; a strong one would form a cycle and the page would never be freed.
std::shared_ptr<FocusTimerOverlay> FocusTimerOverlay::make(const FeaturePageContext& context) {
  auto page = std::make_shared<FocusTimerOverlay>(context.header, context.sectionWidth);
  std::weak_ptr<FocusTimerOverlay> weak = page;
  auto send = context.send;
  // Makes the callback for one switch. The answer goes to apply without scrolling, so the list
  // keeps its place. A missing answer is passed on too, and turns the switches and entry controls
  // off.
  auto sendFlag = [send, weak](Message message) {
    return [send, weak, message](bool on) {
      SettingsRequest request;
      request.isEnabled = on;
      auto reply = send(message, request);
      if (auto held = weak.lock()) held->apply(reply, false);
    };
  };
  page->onPresetsChange = [send](FocusSettings settings) {
    SettingsRequest request;
    request.focusTimer = std::move(settings);
    // Kivo's answer is not shown: the page keeps showing its own copy of the list.
    (void)send(Message::setFocusTimerPresets, request);
  };
  page->onMenuBarChange = sendFlag(Message::setFocusTimerMenuBar);
  page->onSoundChange = sendFlag(Message::setFocusTimerSound);
  page->onNotificationChange = sendFlag(Message::setFocusTimerNotification);
  // A count in the reply reaches the label and the two history buttons through apply.
  page->onClearHistory = [send, weak] {
    auto reply = send(Message::clearFocusHistory, SettingsRequest{});
    if (auto held = weak.lock()) held->apply(reply, false);
  };
  page->onShowHistory = [send, weak, present = context.presentPage] {
    // Holds the page, and with it the history page it owns, until the closure is done.
    auto held = weak.lock();
    if (!held) return;
    auto& history = held->historyOverlay();
    auto reply = send(Message::focusHistoryList, SettingsRequest{});
    // Without an answer the page keeps the periods it showed last.
    if (reply && reply->focusHistory) history.sessions = reply->focusHistory->sessions;
    history.reloadRows();
    // The history page is reused, so without this it would open where it was last scrolled to.
    history.scrollView().contentView().scrollToPoint({0, 0});
    history.scrollView().reflectScrolledClipView();
    // shared_from_this needs a shared_ptr owner, which historyOverlay provides. Without a
    // presentPage function the rows are still refreshed, but nothing is presented.
    if (present) present(std::static_pointer_cast<SlidingPage>(history.shared_from_this()));
  };
  // The answer is dropped, so the line and button about notifications change only at a later
  // apply.
  page->onOpenNotificationSettings = [send] { (void)send(Message::requestNotifications, SettingsRequest{}); };
  return page;
}

// Made on first use. historyOverlay_ is null until then, which is why `presents` rejects a null
// page before comparing the two.
FocusHistoryOverlay& FocusTimerOverlay::historyOverlay() {
  if (!historyOverlay_) {
    historyOverlay_ =
        std::make_shared<FocusHistoryOverlay>(makePageTitle("Focus timer history", sectionWidth()), sectionWidth());
  }
  return *historyOverlay_;
}

// Zero and one have wording of their own; 2 gives "2 finished periods recorded."
std::string FocusTimerOverlay::historyText(std::int64_t count) {
  if (count == 0) return "No finished periods yet.";
  if (count == 1) return "1 finished period recorded.";
  return std::to_string(count) + " finished periods recorded.";
}

void FocusTimerOverlay::build() {
  double width = sectionWidth();
  std::weak_ptr<bool> alive = alive_;
  // Wraps a method as a control's action. The controls are shared and could outlive the page, so
  // the method runs only while alive_ still exists. A weak pointer to the page itself would be
  // empty here, because build runs in the constructor, before a shared_ptr owns the page.
  auto action = [this, alive](void (FocusTimerOverlay::*method)()) {
    return [this, alive, method](platform::Control&) {
      if (alive.lock()) (this->*method)();
    };
  };
  identify(*listBox_, "kivo.focusOverlay.list");
  identify(*emptyLabel_, "kivo.focusOverlay.empty");
  identify(*addButton_, "kivo.focusOverlay.add");
  identify(*menuBarSwitch_, "kivo.focusOverlay.menuBar");
  identify(*soundSwitch_, "kivo.focusOverlay.sound");
  identify(*notificationSwitch_, "kivo.focusOverlay.notification");
  identify(*notificationStatus_, "kivo.focusOverlay.notificationStatus");
  identify(*notificationButton_, "kivo.focusOverlay.notificationButton");
  identify(*historyLabel_, "kivo.focusOverlay.history");
  identify(*clearButton_, "kivo.focusOverlay.clear");
  identify(*showHistoryButton_, "kivo.focusOverlay.showHistory");

  // The entry list: a scroller of rows over the Add button, inside the box.
  listBox_->setTranslatesAutoresizingMaskIntoConstraints(false);
  scrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  setUpListScroller(*scrollView_, rowsStack_);
  rowsStack_->setOrientation(platform::StackView::Orientation::vertical);
  rowsStack_->setAlignment(platform::StackView::Alignment::width);
  rowsStack_->setSpacing(0);
  setUpEmptyLabel(*emptyLabel_);
  emptyLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addButton_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addButton_->onAction = action(&FocusTimerOverlay::addTapped);
  listBox_->addSubview(scrollView_);
  listBox_->addSubview(emptyLabel_);
  listBox_->addSubview(addButton_);
  platform::LayoutConstraint::activate({
      platform::widthAnchor(*listBox_).equalToConstant(width),
      // The box holds no stack that would give it a height: it is the list, the Add button and
      // the insets around them.
      platform::heightAnchor(*listBox_).equalToConstant(9 + listHeight + 9 + platform::Button::height + 9),
      platform::topAnchor(*scrollView_).equalTo(platform::topAnchor(*listBox_), 9),
      platform::leadingAnchor(*scrollView_).equalTo(platform::leadingAnchor(*listBox_), 14),
      platform::trailingAnchor(*scrollView_).equalTo(platform::trailingAnchor(*listBox_)),
      platform::heightAnchor(*scrollView_).equalToConstant(listHeight),
      platform::centerXAnchor(*emptyLabel_).equalTo(platform::centerXAnchor(*listBox_)),
      platform::centerYAnchor(*emptyLabel_).equalTo(platform::centerYAnchor(*scrollView_)),
      platform::topAnchor(*addButton_).equalTo(platform::bottomAnchor(*scrollView_), 9),
      platform::leadingAnchor(*addButton_).equalTo(platform::leadingAnchor(*listBox_), 14),
      platform::bottomAnchor(*addButton_).equalTo(platform::bottomAnchor(*listBox_), -9),
  });
  content().addView(listBox_);

  double rowWidth = width - 28;
  // The room a row leaves beside a switch. The constructor wraps notificationStatus_ with the same
  // sum, so the two must change together.
  double textWidth = rowWidth - SquareSwitch::naturalSize.width - 4;
  auto switches = content().addGroup();
  switches->setTranslatesAutoresizingMaskIntoConstraints(false);
  platform::LayoutConstraint::activate({platform::widthAnchor(*switches).equalToConstant(width)});
  menuBarSwitch_->onAction = action(&FocusTimerOverlay::menuBarToggledAction);
  soundSwitch_->onAction = action(&FocusTimerOverlay::soundToggledAction);
  notificationSwitch_->onAction = action(&FocusTimerOverlay::notificationToggledAction);
  switches->addWideRow(std::make_shared<TextsAndControlRow>(
      std::vector<platform::ViewRef>{
          makeText("Show the clock in the tray", 13, false, textWidth),
          makeText("The time left appears while a period is running. Click it to open the panel.", 11, true,
                   textWidth)},
      menuBarSwitch_, rowWidth, false));
  switches->addWideRow(std::make_shared<TextsAndControlRow>(
      std::vector<platform::ViewRef>{
          makeText("Play a sound when a period ends", 13, false, textWidth),
          makeText("The system sound Glass. It does not play when you stop a timer yourself.", 11, true, textWidth)},
      soundSwitch_, rowWidth, false));
  // Both stay hidden until refreshNotificationStatus shows them. They are in the row from the
  // start, and hidden views take no space there.
  notificationStatus_->setHidden(true);
  notificationButton_->setHidden(true);
  notificationButton_->onAction = action(&FocusTimerOverlay::openNotificationSettingsAction);
  // Aligned at the top, unlike the other rows, so that the switch stays level with the title when
  // the two hidden views appear below it.
  switches->addWideRow(std::make_shared<TextsAndControlRow>(
      std::vector<platform::ViewRef>{
          makeText("Send a notification when a period ends", 13, false, textWidth),
          makeText("A silent banner naming the entry and what comes next.", 11, true, textWidth), notificationStatus_,
          notificationButton_},
      notificationSwitch_, rowWidth, true));

  auto history = content().addGroup();
  history->setTranslatesAutoresizingMaskIntoConstraints(false);
  platform::LayoutConstraint::activate({platform::widthAnchor(*history).equalToConstant(width)});
  showHistoryButton_->onAction = action(&FocusTimerOverlay::showHistoryAction);
  clearButton_->onAction = action(&FocusTimerOverlay::clearAction);
  // A row takes a single control, so the two buttons share one stack.
  auto buttons = std::make_shared<platform::StackView>();
  buttons->setSpacing(4);
  buttons->addArrangedSubview(showHistoryButton_);
  buttons->addArrangedSubview(clearButton_);
  history->addWideRow(std::make_shared<TextsAndControlRow>(std::vector<platform::ViewRef>{historyLabel_}, buttons,
                                                           rowWidth, false));
  // Off until apply gets a reply and the count is above zero.
  showHistoryButton_->setEnabled(false);
  clearButton_->setEnabled(false);
  moveDoneToEnd();
  // presets_ is empty and isLive_ is false at this point, so this shows the empty label and turns
  // Add off.
  reloadRows();
}

// This handler and those down to clearAction store nothing: a switch's new value enters the page's
// state only when apply reads it from a reply. A callback that was not set is skipped.
void FocusTimerOverlay::menuBarToggledAction() {
  if (onMenuBarChange) onMenuBarChange(menuBarSwitch_->isOn());
}
void FocusTimerOverlay::soundToggledAction() {
  if (onSoundChange) onSoundChange(soundSwitch_->isOn());
}
void FocusTimerOverlay::notificationToggledAction() {
  if (onNotificationChange) onNotificationChange(notificationSwitch_->isOn());
}
void FocusTimerOverlay::openNotificationSettingsAction() {
  if (onOpenNotificationSettings) onOpenNotificationSettings();
}
void FocusTimerOverlay::showHistoryAction() {
  if (onShowHistory) onShowHistory();
}
void FocusTimerOverlay::clearAction() {
  if (onClearHistory) onClearHistory();
}

// The handler gets the button itself and finds the entry through its identifier, so one method
// serves the same menu in every row. The cast holds because this closure is put on pop-up buttons
// only.
std::shared_ptr<platform::PopUpButton> FocusTimerOverlay::makePopUp(
    const std::string& identifier, void (FocusTimerOverlay::*method)(platform::PopUpButton&)) {
  auto button = std::make_shared<platform::PopUpButton>();
  identify(*button, identifier);
  button->setFont(platform::Font::system(11));
  // Fixed when the row is made, so a change of isLive_ reaches the menu only through reloadRows.
  button->setEnabled(isLive_);
  std::weak_ptr<bool> alive = alive_;
  button->onAction = [this, alive, method](platform::Control& sender) {
    if (alive.lock()) (this->*method)(static_cast<platform::PopUpButton&>(sender));
  };
  return button;
}

// Builds the controls of one entry. The index goes into each identifier, where rowIndex finds it
// again. The order of the views matters: EntryRow gives the first one the spare width and sets the
// rest at the trailing edge.
platform::ViewRef FocusTimerOverlay::makeRow(std::size_t index) {
  const FocusPreset& preset = presets_[index];
  std::string n = std::to_string(index);
  auto name = std::make_shared<platform::TextField>(preset.name);
  identify(*name, "kivo.focusOverlay.name." + n);
  name->setFont(platform::Font::system(13));
  name->setTruncation(platform::TextTruncation::tail);
  // A finished edit of the name comes back through controlTextDidEndEditing.
  name->setDelegate(this);
  name->setEnabled(isLive_);
  auto work = makePopUp("kivo.focusOverlay.work." + n, &FocusTimerOverlay::workChanged);
  // The items set here and for the rounds must carry std::int64_t values as well, or selectedValue
  // finds none and the handlers ignore the choice.
  PopUpChoices::setWorkChoices(*work, PopUpChoices::workDurations, preset.workSeconds);
  auto pause = makePopUp("kivo.focusOverlay.break." + n, &FocusTimerOverlay::breakChanged);
  fillOptional(*pause, breakDurations, preset.breakSeconds, "Break ", "No break");
  auto longPause = makePopUp("kivo.focusOverlay.longBreak." + n, &FocusTimerOverlay::longBreakChanged);
  fillOptional(*longPause, longBreakDurations, preset.longBreakSeconds, "Long ", "No long break");
  auto rounds = makePopUp("kivo.focusOverlay.rounds." + n, &FocusTimerOverlay::roundsChanged);
  // Fewer than one round is shown as 1; the number in presets_ is not changed by this.
  PopUpChoices::setRoundChoices(*rounds, PopUpChoices::rounds, std::max<std::int64_t>(preset.rounds, 1));
  auto remove = std::make_shared<platform::Button>("Remove");
  identify(*remove, "kivo.focusOverlay.remove." + n);
  remove->setEnabled(isLive_);
  std::weak_ptr<bool> alive = alive_;
  remove->onAction = [this, alive](platform::Control& sender) {
    if (alive.lock()) removeTapped(sender);
  };
  return std::make_shared<EntryRow>(std::vector<platform::ViewRef>{name, work, pause, longPause, rounds, remove});
}

// Replaces all rows, so that the indices in the identifiers match presets_ and the controls take
// on isLive_. A name still being typed would be lost with its field, which is why addTapped and
// removeTapped end editing first.
void FocusTimerOverlay::reloadRows() {
  // A copy is walked because the removals change the stack's own list.
  for (auto view : std::vector<platform::ViewRef>(rowsStack_->arrangedSubviews())) {
    rowsStack_->removeArrangedSubview(view.get());
    view->removeFromSuperview();
  }
  for (std::size_t i = 0; i < presets_.size(); ++i) rowsStack_->addArrangedSubview(makeRow(i));
  double width = std::max(0.0, sectionWidth() - 14);
  // Four entries make 128 and fit in the visible 144; a fifth makes 160 and the list scrolls.
  rowsStack_->setFrame({0, 0, width, rowHeight * static_cast<double>(presets_.size())});
  rowsStack_->setNeedsLayout(true);
  emptyLabel_->setHidden(!presets_.empty());
  addButton_->setEnabled(isLive_);
}

// Compares the whole identifier, so the row ending in ".1" is not taken for the one ending in
// ".12". An index past the end of presets_ gives nullopt, and the handlers then do nothing.
std::optional<std::size_t> FocusTimerOverlay::rowIndex(const std::string& prefix, const platform::View& sender) const {
  for (std::size_t i = 0; i < presets_.size(); ++i) {
    if (sender.identifier() == prefix + std::to_string(i)) return i;
  }
  return std::nullopt;
}

// Without a window the page is not on screen, and the call does nothing.
void FocusTimerOverlay::endEditing() {
  // A name being typed is committed (and sent) before the list changes shape.
  if (auto* shown = window()) shown->endEditingFor(nullptr);
}

// Hands over the list as it stands, so it must run after presets_ has been changed.
void FocusTimerOverlay::changed() {
  if (onPresetsChange) onPresetsChange(FocusSettings{presets_});
}

// The order matters: an open name is committed while its row still exists, then the entry is added
// at the end, shown and sent. An unfinished name therefore causes two sends, its own first.
void FocusTimerOverlay::addTapped() {
  if (!isLive_) return;
  endEditing();
  presets_.push_back(FocusPreset{"New entry", 1500, 300, std::nullopt, 4});
  reloadRows();
  changed();
}

// The index is read before anything changes, as reloadRows takes the sender's row away. It stays
// right across endEditing, because committing a name moves no entry.
void FocusTimerOverlay::removeTapped(const platform::View& sender) {
  auto index = rowIndex("kivo.focusOverlay.remove.", sender);
  if (!index) return;
  endEditing();
  presets_.erase(presets_.begin() + static_cast<std::ptrdiff_t>(*index));
  reloadRows();
  changed();
}

// An unchanged text is not sent, so just passing through a field causes no request. The rows need
// no rebuild, since the field already shows the new name and no index has moved.
void FocusTimerOverlay::controlTextDidEndEditing(platform::TextField& field) {
  auto index = rowIndex("kivo.focusOverlay.name.", field);
  if (!index) return;
  const std::string& text = field.stringValue();
  if (text == presets_[*index].name) return;
  presets_[*index].name = text;
  changed();
}

// A work time is required, so a selection without a number leaves the entry as it was.
void FocusTimerOverlay::workChanged(platform::PopUpButton& sender) {
  auto index = rowIndex("kivo.focusOverlay.work.", sender);
  auto value = selectedValue(sender);
  if (!index || !value) return;
  presets_[*index].workSeconds = *value;
  changed();
}

// No value is a real choice here: "No break" clears breakSeconds, while the 5 minute item stores
// 300.
void FocusTimerOverlay::breakChanged(platform::PopUpButton& sender) {
  auto index = rowIndex("kivo.focusOverlay.break.", sender);
  if (!index) return;
  presets_[*index].breakSeconds = selectedValue(sender);
  changed();
}

// Works as breakChanged does, with nullopt standing for no long break.
void FocusTimerOverlay::longBreakChanged(platform::PopUpButton& sender) {
  auto index = rowIndex("kivo.focusOverlay.longBreak.", sender);
  if (!index) return;
  presets_[*index].longBreakSeconds = selectedValue(sender);
  changed();
}

// As with the work time, only a number carried by the menu item replaces the stored one.
void FocusTimerOverlay::roundsChanged(platform::PopUpButton& sender) {
  auto index = rowIndex("kivo.focusOverlay.rounds.", sender);
  auto value = selectedValue(sender);
  if (!index || !value) return;
  presets_[*index].rounds = *value;
  changed();
}

// Takes in an answer from Kivo and redraws the page from the stored state. nullopt means there was
// no answer: the last known values stay on show, but the entry controls, switches and history
// buttons are turned off.
void FocusTimerOverlay::apply(const std::optional<SettingsReply>& reply, bool scrollToTop) {
  isLive_ = reply && reply->isEnabled == true;
  if (reply) {
    // A field missing from the reply keeps its old value, so an answer about one switch does not
    // reset the others. An entry list in the reply replaces the page's own copy.
    if (reply->focusTimer) presets_ = reply->focusTimer->presets;
    if (reply->focusHistoryCount) historyCount_ = *reply->focusHistoryCount;
    if (reply->focusTimerMenuBar) showsMenuBarItem_ = *reply->focusTimerMenuBar;
    if (reply->focusTimerSound) playsSound_ = *reply->focusTimerSound;
    if (reply->focusTimerNotification) sendsNotification_ = *reply->focusTimerNotification;
    if (reply->focusNotificationAuthorized) isAuthorized_ = *reply->focusNotificationAuthorized;
  }
  // Each switch is set from the stored value, not from what the user just clicked. If the sound is
  // switched off while playsSound_ is true and no answer comes, the switch is handed true again.
  for (auto [toggle, on] : {std::pair{menuBarSwitch_.get(), showsMenuBarItem_}, std::pair{soundSwitch_.get(), playsSound_},
                            std::pair{notificationSwitch_.get(), sendsNotification_}}) {
    // Read before setEnabled, so that a redraw is asked for only when the enabled state changes.
    bool wasEnabled = toggle->isEnabled();
    toggle->apply(on);
    toggle->setEnabled(isLive_);
    if (wasEnabled != isLive_) toggle->setNeedsDisplay();
  }
  // Needs a reply as well as a count: with 3 periods known and no answer, the label still says 3
  // but both buttons are off.
  bool hasHistory = reply && historyCount_ > 0;
  clearButton_->setEnabled(hasHistory);
  showHistoryButton_->setEnabled(hasHistory);
  historyLabel_->setStringValue(historyText(historyCount_));
  refreshNotificationStatus();
  // Comes after isLive_ and presets_ are updated, since the new rows read both.
  reloadRows();
  if (scrollToTop) {
    scrollView_->contentView().scrollToPoint({0, 0});
    scrollView_->reflectScrolledClipView();
  }
}

void FocusTimerOverlay::refreshNotificationStatus() {
  // Only a known refusal counts. An isAuthorized_ without a value is not equal to false, so
  // nothing is shown before Kivo has reported it.
  bool shows = sendsNotification_ && isAuthorized_ == false;
  notificationStatus_->setHidden(!shows);
  notificationButton_->setHidden(!shows);
  // The row's height depends on which of its views are hidden, so the page has to be laid out
  // again.
  setNeedsLayout(true);
}

}  // namespace kivo
