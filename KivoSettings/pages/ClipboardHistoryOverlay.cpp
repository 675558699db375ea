/*
 * Shows the clipboard history settings for editing and works on its own copy of them, settings_.
 * An edit changes that copy first, then the views that depend on it, and then hands the copy to
 * onChange; apply goes the other way and replaces the copy with what the reply holds. The list of
 * ignored apps is rebuilt from the copy rather than patched in place, and the rebuild also
 * refreshes the footer and "Add App…" buttons. Until a reply says that the history is enabled,
 * isLive_ stays false and the controls are disabled. Callbacks that can outlive the page hold a
 * weak reference to alive_ and check it before they touch the page.
 */
#include "KivoSettings/pages/ClipboardHistoryOverlay.h"

#include <algorithm>
#include <set>

#include "KivoSettings/controls/ShortcutPage.h"
#include "KivoSettings/pages/PathLineField.h"
#include "core/clipboard/ClipboardKeyItem.h"
#include "core/search/AppNames.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Languages.h"
#include "platform/system/DesktopEntries.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/Workspace.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"

namespace kivo {

namespace {

using platform::LayoutConstraint;
// Joined with an app's identifier, this names that app's Remove button. removeTapped cuts the same
// prefix off again to learn which app is meant, so both sides must use this constant.
constexpr const char* removePrefix = "kivo.clipboardOverlay.remove.";

std::shared_ptr<platform::TextField> smallNote(const std::string& text) {
  auto label = platform::TextField::label(text);
  label->setFont(platform::Font::system(11));
  label->setTextColor(platform::DynamicColor::secondaryLabel());
  return label;
}

// The switch has no default, so a compiler can warn when a lifetime is added without a title. The
// empty string after it only serves a value that matches none of the cases.
const char* lifetimeTitle(ClipLifetime lifetime) {
  switch (lifetime) {
    case ClipLifetime::day: return "1 day";
    case ClipLifetime::week: return "1 week";
    case ClipLifetime::month: return "1 month";
    case ClipLifetime::threeMonths: return "3 months";
  }
  return "";
}

// Both pointers refer to string literals, which live as long as the program, so nothing here owns
// or frees text.
struct GroupText {
  const char* title;
  const char* note;
};

GroupText groupText(ClipGroup group) {
  switch (group) {
    case ClipGroup::text: return {"Keep text", "Text, links and colors. At most 16\u00a0MB, oldest first."};
    case ClipGroup::images: return {"Keep images", "At most 256\u00a0MB, oldest first."};
    case ClipGroup::files: return {"Keep files", "References to files, not the files themselves."};
  }
  return {"", ""};
}

// Trims spaces and tabs at both ends; line breaks stay.
std::string trimmedBlanks(const std::string& text) {
  // Text of nothing but blanks has no first character to keep and gives an empty string; without
  // this return, substr would be given npos as its start and throw. Otherwise " \tclips " has its
  // first kept character at 2 and its last at 6, so 6 - 2 + 1 = 5 characters remain: "clips".
  auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

// Builds the views, wires the footer buttons and ends with a first rebuildRows on default
// settings. As isLive_ is still false at that point, the page starts disabled and waits for apply.
ClipboardHistoryOverlay::ClipboardHistoryOverlay(
    platform::ViewRef header, double sectionWidth,
    const std::function<platform::ViewRef(const std::string&, double)>& makeSectionHeader)
    : FeaturePage("kivo.clipboardOverlay", "kivo.clipboardOverlay.done", std::move(header), sectionWidth),
      listBox_(std::make_shared<ListBoxView>()),
      panelBox_(std::make_shared<ListBoxView>()),
      listHeader_(std::make_shared<platform::View>()),
      scrollView_(std::make_shared<platform::ScrollView>()),
      rowsStack_(std::make_shared<FlippedStackView>()),
      emptyLabel_(smallNote(emptyText)),
      addButton_(std::make_shared<platform::Button>("Add App\u2026")),
      restoreButton_(std::make_shared<platform::Button>("Restore Defaults")),
      clearButton_(std::make_shared<platform::Button>("Clear History\u2026")),
      recorder_(std::make_shared<ShortcutRecorderView>()),
      shortcutNote_(platform::TextField::label(explanation)),
      aliasField_(std::make_shared<platform::TextField>()) {
  identify(*listBox_, "kivo.clipboardOverlay.list");
  identify(*panelBox_, "kivo.clipboardOverlay.panelBox");
  identify(*addButton_, "kivo.clipboardOverlay.add");
  identify(*emptyLabel_, "kivo.clipboardOverlay.empty");
  identify(*restoreButton_, "kivo.clipboardOverlay.restore");
  identify(*clearButton_, "kivo.clipboardOverlay.clear");
  identify(*recorder_, "kivo.clipboardOverlay.recorder");
  identify(*shortcutNote_, "kivo.clipboardOverlay.shortcutNote");
  // controlTextDidEndEditing compares against this same identifier; if only one of the two is
  // changed, edits of the alias are silently dropped.
  identify(*aliasField_, "kivo.clipboardOverlay.alias");
  identify(*listHeader_, "kivo.clipboardOverlay.listHeader");
  buildListBox();

  // The list header: "Ignored Apps" and what it means.
  auto section = makeSectionHeader ? makeSectionHeader("Ignored Apps", sectionWidth) : platform::TextField::label("Ignored Apps");
  auto listExplanation = smallNote("Kivo never saves what you copy in these apps.");
  identify(*listExplanation, "kivo.clipboardOverlay.listExplanation");
  listHeader_->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The cast gives both elements one pointer type, which a braced list in a range loop needs.
  for (auto& view : {section, std::static_pointer_cast<platform::View>(listExplanation)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    listHeader_->addSubview(view);
  }
  // The header's explanation sits right under the section title; both are pinned to the header
  // itself, since the layout solves a view only against its superview.
  double titleHeight = section->fittingSize().height;
  // The title gets a fixed height and the explanation starts 2 points under it: a title 20 points
  // high puts the explanation at 22. Pinning the explanation's bottom to the header's is what
  // gives the header its own height.
  LayoutConstraint::activate({platform::topAnchor(*section).equalTo(platform::topAnchor(*listHeader_)),
                              platform::leadingAnchor(*section).equalTo(platform::leadingAnchor(*listHeader_)),
                              platform::trailingAnchor(*section).equalTo(platform::trailingAnchor(*listHeader_)),
                              platform::heightAnchor(*section).equalToConstant(titleHeight),
                              platform::topAnchor(*listExplanation).equalTo(platform::topAnchor(*listHeader_), titleHeight + 2),
                              platform::leadingAnchor(*listExplanation).equalTo(platform::leadingAnchor(*listHeader_), 14),
                              platform::bottomAnchor(*listExplanation).equalTo(platform::bottomAnchor(*listHeader_))});

  buildPanelBox();

  // The actions capture this together with a weak reference. The buttons are shared and may live
  // longer than the page, and then the reference has expired and the action does nothing.
  std::weak_ptr<bool> alive = alive_;
  restoreButton_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) restoreTapped();
  };
  restoreButton_->setEnabled(false);
  clearButton_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) clearTapped();
  };
  // The order in this list is the order in which the views are added to the page: the settings
  // box, the list's header, then the list itself.
  for (auto& view : {std::static_pointer_cast<platform::View>(panelBox_), listHeader_,
                     std::static_pointer_cast<platform::View>(listBox_)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    content().addView(view);
    LayoutConstraint::activate({platform::widthAnchor(*view).equalToConstant(sectionWidth)});
  }
  setFooter(restoreButton_, clearButton_);
  // Must come after buildListBox, which prepares the stack and the empty text that this call fills
  // and shows or hides.
  rebuildRows();
}

// The alias field holds this page as its delegate and is shared, so it could outlast the page;
// clearing the delegate keeps it from calling into a destroyed object.
ClipboardHistoryOverlay::~ClipboardHistoryOverlay() {
  *alive_ = false;
  aliasField_->setDelegate(nullptr);
}

// Lays out the box of ignored apps from top to bottom with fixed distances. The scroll view's 135
// points hold three rows of the 45 points that makeAppRow gives each, so changing the row height
// calls for changing this number wherever it occurs here.
void ClipboardHistoryOverlay::buildListBox() {
  rowsStack_->setOrientation(platform::StackView::Orientation::vertical);
  rowsStack_->setAlignment(platform::StackView::Alignment::leading);
  rowsStack_->setSpacing(0);
  setUpListScroller(*scrollView_, rowsStack_);
  emptyLabel_->setHidden(true);
  std::weak_ptr<bool> alive = alive_;
  addButton_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) addTapped();
  };
  for (auto& view : {std::static_pointer_cast<platform::View>(scrollView_), std::static_pointer_cast<platform::View>(emptyLabel_),
                     std::static_pointer_cast<platform::View>(addButton_)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    listBox_->addSubview(view);
  }
  // The button's natural height completes the box's height: with a button of 24 points the box is
  // 9 + 135 + 9 + 24 + 9 = 186 points high.
  double addHeight = addButton_->fittingSize().height;
  LayoutConstraint::activate(
      {platform::leadingAnchor(*scrollView_).equalTo(platform::leadingAnchor(*listBox_), 14),
       platform::trailingAnchor(*scrollView_).equalTo(platform::trailingAnchor(*listBox_)),
       platform::topAnchor(*scrollView_).equalTo(platform::topAnchor(*listBox_), 9),
       platform::heightAnchor(*scrollView_).equalToConstant(135),
       platform::centerXAnchor(*emptyLabel_).equalTo(platform::centerXAnchor(*listBox_)),
       // The empty text centred on the scroll view: 9 + 135 / 2 from the box's top.
       platform::centerYAnchor(*emptyLabel_).equalTo(platform::topAnchor(*listBox_), 9 + 135.0 / 2),
       platform::topAnchor(*addButton_).equalTo(platform::topAnchor(*listBox_), 9 + 135 + 9),
       platform::leadingAnchor(*addButton_).equalTo(platform::leadingAnchor(*listBox_), 14),
       platform::heightAnchor(*listBox_).equalToConstant(9 + 135 + 9 + addHeight + 9)});
}

// Fills the upper box with the shortcut, the alias and one pop-up for each clip group. The pop-ups
// are stored in popUps_, which apply, lifetimeChanged and restoreDefaults rely on, so this has to
// run before any of them.
void ClipboardHistoryOverlay::buildPanelBox() {
  std::weak_ptr<bool> alive = alive_;
  recorder_->onRecord = [this, alive](Shortcut shortcut) {
    // With the page gone or no handler installed, the answer is false; otherwise the handler
    // decides whether the shortcut is accepted.
    if (alive.expired() || !onRecord) return false;
    return onRecord(shortcut);
  };
  recorder_->onRecordingChanged = [this, alive](bool recording) {
    if (!alive.expired() && onRecordingChanged) onRecordingChanged(recording);
  };
  recorder_->setTranslatesAutoresizingMaskIntoConstraints(false);
  LayoutConstraint::activate({platform::widthAnchor(*recorder_).equalToConstant(110)});

  aliasField_->setPlaceholderString("None");
  aliasField_->setFont(platform::Font::system(12));
  aliasField_->setBezelStyle(platform::TextField::BezelStyle::rounded);
  aliasField_->setAlignment(platform::TextAlignment::center);
  aliasField_->setTruncation(platform::TextTruncation::tail);
  aliasField_->setDelegate(this);
  // The holder has the recorder's width of 110, so the two controls line up. The field sits 1
  // point inside it on each side, which leaves it 108 points wide.
  auto aliasHolder = std::make_shared<platform::View>();
  aliasHolder->setTranslatesAutoresizingMaskIntoConstraints(false);
  aliasField_->setTranslatesAutoresizingMaskIntoConstraints(false);
  aliasHolder->addSubview(aliasField_);
  LayoutConstraint::activate({platform::widthAnchor(*aliasHolder).equalToConstant(110),
                              platform::leadingAnchor(*aliasField_).equalTo(platform::leadingAnchor(*aliasHolder), 1),
                              platform::trailingAnchor(*aliasField_).equalTo(platform::trailingAnchor(*aliasHolder), -1),
                              platform::topAnchor(*aliasField_).equalTo(platform::topAnchor(*aliasHolder), 1),
                              platform::bottomAnchor(*aliasField_).equalTo(platform::bottomAnchor(*aliasHolder), -1)});

  std::vector<platform::ViewRef> rows;
  rows.push_back(makeSettingRow("Shortcut", shortcutNote_, recorder_, sectionWidth()));
  rows.push_back(
      makeSettingRow("Alias", platform::TextField::label("Type this in the panel to find your history."), aliasHolder, sectionWidth()));
  for (ClipGroup group : allClipGroups) {
    auto popUp = std::make_shared<platform::PopUpButton>();
    identify(*popUp, "kivo.clipboardOverlay.lifetime." + std::to_string(rawValue(group)));
    for (ClipLifetime lifetime : allClipLifetimes) {
      popUp->addItemWithTitle(lifetimeTitle(lifetime));
      // The item just added is the last one, at count - 1. Its tag carries the lifetime's raw
      // value, and the page selects and reads items by that tag, so titles and item order can
      // change without changing what is stored.
      popUp->itemAtIndex(static_cast<int>(popUp->numberOfItems()) - 1)->setTag(static_cast<int>(rawValue(lifetime)));
    }
    popUp->onAction = [this, alive, group](platform::Control&) {
      if (!alive.expired()) lifetimeChanged(group);
    };
    popUps_[group] = popUp;
    GroupText text = groupText(group);
    rows.push_back(makeSettingRow(text.title, platform::TextField::label(text.note), popUp, sectionWidth()));
  }
  if (ClipboardKeyItem::isKeptInFile()) {
    // Where no keyring keeps the history's key it is in a file of Kivo's own: the person should
    // know that the clips are only as safe as that file.
    auto note = platform::TextField::label("Not sealed: no keyring keeps it, so it is in a file only you can read.");
    identify(*note, "kivo.clipboardOverlay.keyNote");
    // This row has nothing to operate, so an empty view 1 point wide fills the place where the
    // other rows have their control.
    auto none = std::make_shared<platform::View>();
    none->setTranslatesAutoresizingMaskIntoConstraints(false);
    LayoutConstraint::activate({platform::widthAnchor(*none).equalToConstant(1)});
    rows.push_back(makeSettingRow("History key", note, none, sectionWidth()));
  }
  panelBox_->setRows(rows);
}

// Replaces the page's state with the reply's. Without a reply, or without clipboard settings in
// it, the defaults are shown; the controls are enabled only if the reply says outright that the
// history is on, so an absent value counts as off.
void ClipboardHistoryOverlay::apply(const std::optional<SettingsReply>& reply, bool scrollToTop) {
  isLive_ = reply && reply->clipboardHistoryEnabled == true;
  settings_ = reply && reply->clipboardHistory ? *reply->clipboardHistory : ClipboardHistorySettings{};
  // A reply without a shortcut leaves the recorder showing the one it had.
  if (reply && reply->clipboardHistoryShortcut) recorder_->setShortcut(reply->clipboardHistoryShortcut);
  recorder_->setEnabled(isLive_);
  aliasField_->setEnabled(isLive_);
  // While the person is typing in the field it has an editor, and a reply arriving then must not
  // overwrite the half-typed alias.
  if (!aliasField_->currentEditor()) aliasField_->setStringValue(settings_.alias);

  std::string note = explanation;
  // If both flags are set, the message about Kivo's own launcher wins, since it is tested first.
  if (reply && reply->clipboardHistoryShortcutIsShadowed == true) {
    note = ShortcutPage::ownerName(ShortcutOwner::launcher) + " is using this shortcut. Choose another.";
  } else if (reply && reply->clipboardHistoryShortcutIsTaken == true) {
    note = "Another app is using this shortcut. Choose another.";
  }
  shortcutNote_->setStringValue(note);
  // The text itself tells whether there is a conflict: anything other than the standard
  // explanation is shown in red.
  shortcutNote_->setTextColor(note == explanation ? platform::DynamicColor::secondaryLabel()
                                                  : platform::DynamicColor::systemRed());
  for (auto& [group, popUp] : popUps_) {
    popUp->selectItemWithTag(static_cast<int>(rawValue(settings_.lifetime(group))));
    popUp->setEnabled(isLive_);
  }
  // Has to follow the assignments to settings_ and isLive_, because the new rows and the buttons'
  // enabled state are read from them.
  rebuildRows();
  if (scrollToTop) scrollView_->scrollToBeginningOfDocument();
}

// Throws away the rows and makes them anew from settings_.ignoredApps, keeping that order.
// Afterwards shownApps_, removeButtons_ and the rows in the stack describe the same apps in the
// same order, which removeTapped needs to find the neighbouring button.
void ClipboardHistoryOverlay::rebuildRows() {
  // The views are held in a local variable because the loop takes them out of the stack while
  // walking over them.
  auto rows = rowsStack_->arrangedSubviews();
  for (auto& row : rows) {
    rowsStack_->removeArrangedSubview(row.get());
    row->removeFromSuperview();
  }
  removeButtons_.clear();
  auto& workspace = platform::SystemPlatform::get<platform::Workspace>();
  shownApps_.clear();
  std::vector<std::pair<std::string, std::filesystem::path>> found;
  for (const auto& identifier : settings_.ignoredApps) {
    // An identifier without an installed app stays in the settings but gets no row.
    if (auto path = workspace.urlForApplication(identifier)) {
      // An identifier listed twice gets a single row, so that a Remove button's identifier stays
      // unique within the list.
      if (std::find(shownApps_.begin(), shownApps_.end(), identifier) != shownApps_.end()) continue;
      shownApps_.push_back(identifier);
      found.emplace_back(identifier, *path);
    }
  }
  // Drops cached icons of apps that no longer have a row. The icons of the remaining apps survive,
  // so a rebuild does not load them again.
  std::erase_if(icons_, [&](const auto& entry) {
    return std::find(shownApps_.begin(), shownApps_.end(), entry.first) == shownApps_.end();
  });
  for (const auto& [identifier, path] : found) rowsStack_->addArrangedSubview(makeAppRow(identifier, path));
  emptyLabel_->setHidden(!shownApps_.empty());
  updateButtons();
}

// Builds one row and registers its Remove button in removeButtons_. The identifier serves as the
// icon's cache key, the second line of text and the end of the button's identifier.
platform::ViewRef ClipboardHistoryOverlay::makeAppRow(const std::string& identifier, const std::filesystem::path& path) {
  auto icon = std::make_shared<platform::ImageView>();
  icon->setImageScaling(platform::ImageView::Scaling::proportionallyUpOrDown);
  icon->setTranslatesAutoresizingMaskIntoConstraints(false);
  LayoutConstraint::activate({platform::widthAnchor(*icon).equalToConstant(20), platform::heightAnchor(*icon).equalToConstant(20)});
  auto cached = icons_.find(identifier);
  if (cached == icons_.end()) {
    // When no icon can be had, nothing is cached: the row appears without an image and the next
    // rebuild asks again.
    if (auto image = platform::SystemPlatform::get<platform::Workspace>().iconForFile(path)) {
      cached = icons_.emplace(identifier, *image).first;
    }
  }
  if (cached != icons_.end()) icon->setImage(cached->second);

  auto remove = std::make_shared<SingleClickButton>("Remove");
  identify(*remove, removePrefix + identifier);
  remove->setEnabled(isLive_);
  std::weak_ptr<bool> alive = alive_;
  remove->onAction = [this, alive](platform::Control& sender) {
    if (!alive.expired()) removeTapped(static_cast<platform::Button&>(sender));
  };
  removeButtons_.push_back(remove);

  // The row pins its three parts to itself (icon and names leading, Remove trailing), each
  // centred vertically, so Remove lines up whatever the names' widths.
  auto row = std::make_shared<platform::View>();
  row->setTranslatesAutoresizingMaskIntoConstraints(false);
  platform::ViewRef texts = makeTextStack(AppNames::shownName(path.string(), platform::Languages::preferred()), identifier);
  for (auto& view : {std::static_pointer_cast<platform::View>(icon), texts, std::static_pointer_cast<platform::View>(remove)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    row->addSubview(view);
  }
  // The texts may grow only up to 8 points before the button. With a button 70 points wide they
  // start at 9 + 20 + 8 = 37 from the left and must end at least 18 + 70 + 8 = 96 from the right.
  double removeWidth = remove->fittingSize().width;
  // The scroll view starts 14 points inside the box, so a row is that much narrower than the
  // section.
  double rowWidth = sectionWidth() - 14;
  LayoutConstraint::activate(
      {platform::heightAnchor(*row).equalToConstant(45), platform::widthAnchor(*row).equalToConstant(rowWidth),
       platform::leadingAnchor(*icon).equalTo(platform::leadingAnchor(*row), 9),
       platform::centerYAnchor(*icon).equalTo(platform::centerYAnchor(*row)),
       platform::leadingAnchor(*texts).equalTo(platform::leadingAnchor(*row), 9 + 20 + 8),
       platform::trailingAnchor(*texts).lessThanOrEqualTo(platform::trailingAnchor(*row), -(18 + removeWidth + 8)),
       platform::centerYAnchor(*texts).equalTo(platform::centerYAnchor(*row)),
       platform::trailingAnchor(*remove).equalTo(platform::trailingAnchor(*row), -18),
       platform::centerYAnchor(*remove).equalTo(platform::centerYAnchor(*row))});
  return row;
}

// Returns null for an app without a row, for instance one that is ignored but not installed. The
// pointer is valid only until the next rebuildRows, which replaces the buttons.
platform::Button* ClipboardHistoryOverlay::removeButton(const std::string& identifier) {
  for (auto& button : removeButtons_) {
    if (button->identifier() == removePrefix + identifier) return button.get();
  }
  return nullptr;
}

// Call this after a change to settings_ or isLive_; rebuildRows already does. "Restore Defaults"
// is enabled only while the settings differ from the defaults, so typing the first alias turns it
// on and deleting it again can turn it off.
void ClipboardHistoryOverlay::updateButtons() {
  addButton_->setEnabled(isLive_);
  clearButton_->setEnabled(isLive_);
  restoreButton_->setEnabled(isLive_ && settings_ != ClipboardHistorySettings{});
}

void ClipboardHistoryOverlay::lifetimeChanged(ClipGroup group) {
  auto& popUp = *popUps_.at(group);
  // Without a selected item there is no tag that stands for a choice.
  if (popUp.indexOfSelectedItem() < 0) return;
  auto lifetime = clipLifetimeFromRawValue(popUp.selectedTag());
  // An unknown raw value is ignored, and choosing the lifetime already in force sends no change.
  if (!lifetime || *lifetime == settings_.lifetime(group)) return;
  settings_.lifetimes[group] = *lifetime;
  updateButtons();
  if (onChange) onChange(settings_);
}

void ClipboardHistoryOverlay::addTapped() {
  if (!window() || !chooseApps) return;
  std::weak_ptr<bool> alive = alive_;
  // The answer may come after the page has been destroyed, so the callback checks alive before
  // using this.
  chooseApps([this, alive](std::vector<std::filesystem::path> paths) {
    if (alive.expired()) return;
    std::vector<std::string> identifiers;
    for (const auto& path : paths) {
      // A desktop entry is known by its desktop file id; a chosen file that is neither an entry
      // nor a bundle, or a bundle without an identifier, is skipped.
      if (path.extension() == ".desktop") {
        identifiers.push_back(platform::DesktopEntries::idFor(path, platform::Languages::processEnvironment())
                                  .value_or(path.filename().string()));
        continue;
      }
      auto bundle = platform::Bundle::open(path);
      if (!bundle) continue;
      if (auto identifier = bundle->identifier()) identifiers.push_back(*identifier);
    }
    // Repeated picks and apps already ignored need no filtering above, since addIgnoredApps sorts
    // them out.
    addIgnoredApps(identifiers);
  });
}

// Appends the new identifiers in the order given. The set starts with the apps already ignored and
// grows along the way, so it catches repeats within the argument too: with a and b ignored, adding
// b, c, c appends only one c.
void ClipboardHistoryOverlay::addIgnoredApps(const std::vector<std::string>& identifiers) {
  std::set<std::string> known(settings_.ignoredApps.begin(), settings_.ignoredApps.end());
  std::vector<std::string> added;
  for (const auto& identifier : identifiers) {
    if (known.insert(identifier).second) added.push_back(identifier);
  }
  // When nothing is new, the rows stay as they are and onChange is not called.
  if (added.empty()) return;
  settings_.ignoredApps.insert(settings_.ignoredApps.end(), added.begin(), added.end());
  rebuildRows();
  if (onChange) onChange(settings_);
}

// Removes the app named by the button's identifier, then puts the keyboard focus back in the list
// if the pressed button had it.
void ClipboardHistoryOverlay::removeTapped(platform::Button& sender) {
  const std::string& id = sender.identifier();
  if (!id.starts_with(removePrefix)) return;
  // A copy, taken before the rebuild: rebuildRows lets go of the old buttons, so neither sender
  // nor its identifier may be used after that.
  std::string identifier = id.substr(std::string_view(removePrefix).size());
  auto shownAt = std::find(shownApps_.begin(), shownApps_.end(), identifier);
  std::optional<std::size_t> index;
  if (shownAt != shownApps_.end()) index = static_cast<std::size_t>(shownAt - shownApps_.begin());
  // Must be asked before the rebuild, while the pressed button is still in the window.
  bool hadFocus = window() && window()->firstResponder() == &sender;
  // Erases every occurrence, so an identifier stored twice does not bring its row back.
  std::erase(settings_.ignoredApps, identifier);
  rebuildRows();
  if (onChange) onChange(settings_);
  if (!hadFocus || !window()) return;
  // The keyboard stays where the person was: on the Remove button now in that place, or on
  // "Add App…" once the list is empty.
  if (shownApps_.empty()) {
    window()->makeFirstResponder(addButton_.get());
  } else if (index) {
    // After the removal the next app has moved into the old position, and the minimum covers the
    // last row. Of a, b, c, removing b at 1 focuses c, now at 1; removing c at 2 gives min(2, 1) =
    // 1 and focuses b.
    std::size_t next = std::min(*index, shownApps_.size() - 1);
    if (auto* button = removeButton(shownApps_[next])) window()->makeFirstResponder(button);
  }
}

void ClipboardHistoryOverlay::restoreTapped() {
  auto* host = window();
  if (!host) return;
  // Nothing is changed here; the reset happens in the callback. It captures a bare this, which is
  // why alive_ is passed along with it.
  confirmRestoreDefaults("Go back to the default ignored apps, keep everything for a month and remove your alias?",
                         "This can\u2019t be undone. Your clipboard history is not deleted.", *host, alive_,
                         [this] { restoreDefaults(); });
}

// Resets settings_ and brings the pop-ups, the alias and the rows in line with it, since none of
// them follows settings_ by itself. The shortcut is left alone. With the defaults already in place
// it returns without calling onChange.
void ClipboardHistoryOverlay::restoreDefaults() {
  if (settings_ == ClipboardHistorySettings{}) return;
  settings_ = ClipboardHistorySettings{};
  for (auto& [group, popUp] : popUps_) popUp->selectItemWithTag(static_cast<int>(rawValue(settings_.lifetime(group))));
  aliasField_->setStringValue(settings_.alias);
  rebuildRows();
  if (onChange) onChange(settings_);
}

void ClipboardHistoryOverlay::clearTapped() {
  auto* host = window();
  if (!host) return;
  auto alert = std::make_shared<platform::Alert>();
  alert->setAlertStyle(platform::Alert::Style::warning);
  alert->setMessageText("Delete your whole clipboard history?");
  alert->setInformativeText("Everything Kivo has kept, including images, is deleted. This can\u2019t be undone.");
  // Added first, so this is the button that firstButtonReturn stands for below. Swapping the two
  // would make Cancel delete the history.
  alert->addButtonWithTitle("Clear History")->setHasDestructiveAction(true);
  alert->addButtonWithTitle("Cancel");
  std::weak_ptr<bool> alive = alive_;
  (void)alert->beginSheetModal(*host, [this, alive, alert](int response) {
    if (response == platform::Alert::firstButtonReturn && !alive.expired() && onClear) onClear();
  });
}

// Takes the alias over when editing ends, not with each keystroke.
void ClipboardHistoryOverlay::controlTextDidEndEditing(platform::TextField& field) {
  if (field.identifier() != "kivo.clipboardOverlay.alias") return;
  std::string alias = trimmedBlanks(field.stringValue());
  // The trimmed text goes back into the field even if the alias is unchanged, so the field shows
  // what is stored: " clips " becomes "clips".
  field.setStringValue(alias);
  if (alias == settings_.alias) return;
  settings_.alias = alias;
  updateButtons();
  if (onChange) onChange(settings_);
}

}  // namespace kivo
