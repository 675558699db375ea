/*
 * Shows Kivo's bookmarks answer as a box of browser rows above a box with the two search settings.
 * apply splits a reply between applySources, which updates rows in place or rebuilds the browser
 * box, and applySearch, which fills the switch and keyword field. Changes by the user leave
 * through the on... callbacks without touching the stored state, which only the two apply methods
 * replace. The constructor runs both with no values, so the page starts out as not answered.
 */
#include "KivoSettings/pages/BookmarksOverlay.h"

#include <algorithm>

#include "core/sources/Bookmarks.h"
#include "platform/foundation/TextServices.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

namespace kivo {

namespace {

using platform::LayoutConstraint;

// toggled cuts this prefix off a switch's identifier to get the browser's bundle identifier back,
// so both places must use the same text.
constexpr const char* switchPrefix = "kivo.bookmarksOverlay.switch.";
constexpr const char* countPrefix = "kivo.bookmarksOverlay.count.";
constexpr double rowHeight = 24;

// A browser's row: its name takes the room the count or buttons and the switch leave, so the
// switch stands at the trailing edge (our stack view lays every view out at its own width).
class BrowserRowStack final : public platform::StackView {
 public:
  BrowserRowStack() {
    setOrientation(Orientation::horizontal);
    setAlignment(Alignment::centerY);
    setSpacing(4);
    setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  // The fixed height keeps rows equal, whether they hold a count, a button or a notice.
  platform::Size fittingSize() const override { return {platform::StackView::fittingSize().width, rowHeight}; }
  void layout() override {
    const auto& views = arrangedSubviews();
    platform::Rect b = bounds();
    double fixed = 0;
    // Starts at 1 because the first view gets what is left over. Each later visible view brings
    // its own width and one gap.
    for (std::size_t i = 1; i < views.size(); ++i) {
      if (!views[i]->isHidden()) fixed += views[i]->fittingSize().width + spacing();
    }
    double at = b.minX();
    for (std::size_t i = 0; i < views.size(); ++i) {
      auto& view = *views[i];
      if (view.isHidden()) continue;
      platform::Size fit = view.fittingSize();
      // In a row 300 wide with a count of 90, a switch of 36 and gaps of 4, fixed is 134 and the
      // name gets 166. The count then starts at 170 and the switch at 264, ending at 300. When the
      // others need more than the row has, the name shrinks to 0 rather than going negative.
      double width = i == 0 ? std::max(0.0, b.width() - fixed) : fit.width;
      double height = std::min(fit.height, std::max(b.height(), fit.height));
      view.setFrame({at, b.minY() + (b.height() - height) / 2, width, height});
      at += width + spacing();
    }
  }
};

std::string countText(std::int64_t count) {
  return count == 1 ? "1 bookmark" : std::to_string(count) + " bookmarks";
}

}  // namespace

BookmarksOverlay::BookmarksOverlay(platform::ViewRef header, double sectionWidth)
    : FeaturePage("kivo.bookmarksOverlay", "kivo.bookmarksOverlay.done", std::move(header), sectionWidth),
      holder_(std::make_shared<platform::View>()),
      searchBox_(std::make_shared<ListBoxView>()),
      inListSwitch_(std::make_shared<SquareSwitch>()),
      keywordField_(std::make_shared<platform::TextField>()),
      keywordNote_(platform::TextField::label(keywordHint)),
      keyword_(Bookmarks::defaultKeyword) {
  // A default that the owner may replace; openSystemSettings calls whatever is installed.
  onOpenSystemSettings = openFullDiskAccess;
  identify(*searchBox_, "kivo.bookmarksOverlay.searchBox");
  identify(*inListSwitch_, "kivo.bookmarksOverlay.inList");
  identify(*keywordField_, "kivo.bookmarksOverlay.keyword");
  identify(*keywordNote_, "kivo.bookmarksOverlay.keywordNote");
  holder_->setTranslatesAutoresizingMaskIntoConstraints(false);
  searchBox_->setTranslatesAutoresizingMaskIntoConstraints(false);
  LayoutConstraint::activate({platform::widthAnchor(*holder_).equalToConstant(sectionWidth),
                              platform::widthAnchor(*searchBox_).equalToConstant(sectionWidth)});
  content().addView(holder_);
  content().addView(searchBox_);
  moveDoneToEnd();
  buildSearchBox();
  // box_ is still null here, which is what lets this first call build the notice although sources_
  // is already none.
  applySources(std::nullopt);
  applySearch(std::nullopt, std::nullopt);
}

BookmarksOverlay::~BookmarksOverlay() {
  *alive_ = false;
  // The field holds a plain pointer to this page as its delegate and may outlive it in the view
  // tree.
  keywordField_->setDelegate(nullptr);
}

void BookmarksOverlay::openFullDiskAccess() {}

void BookmarksOverlay::buildSearchBox() {
  std::weak_ptr<bool> alive = alive_;
  inListSwitch_->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) inListToggled();
  };
  keywordField_->setPlaceholderString("None");
  keywordField_->setFont(platform::Font::system(12));
  keywordField_->setBezelStyle(platform::TextField::BezelStyle::rounded);
  keywordField_->setAlignment(platform::TextAlignment::center);
  keywordField_->setTruncation(platform::TextTruncation::tail);
  keywordField_->setDelegate(this);
  auto container = std::make_shared<platform::View>();
  container->setTranslatesAutoresizingMaskIntoConstraints(false);
  keywordField_->setTranslatesAutoresizingMaskIntoConstraints(false);
  container->addSubview(keywordField_);
  // The one-point inset on each side leaves the field 110 wide inside the 112 container.
  LayoutConstraint::activate({platform::widthAnchor(*container).equalToConstant(112),
                              platform::leadingAnchor(*keywordField_).equalTo(platform::leadingAnchor(*container), 1),
                              platform::trailingAnchor(*keywordField_).equalTo(platform::trailingAnchor(*container), -1),
                              platform::topAnchor(*keywordField_).equalTo(platform::topAnchor(*container), 1),
                              platform::bottomAnchor(*keywordField_).equalTo(platform::bottomAnchor(*container), -1)});
  // keywordNote_ is the Alias row's detail text, so changing its string later shows the hint or
  // the rejection in that row.
  searchBox_->setRows({makeSettingRow("Show bookmarks in default search",
                                      platform::TextField::label("Matching bookmarks appear with apps."), inListSwitch_,
                                      sectionWidth()),
                       makeSettingRow("Alias", keywordNote_, container, sectionWidth())});
}

// No reply and a reply that lacks a field are treated alike: the missing part is passed on as
// none.
void BookmarksOverlay::apply(const std::optional<SettingsReply>& reply, bool) {
  applySources(reply ? reply->bookmarks : std::nullopt);
  applySearch(reply ? reply->bookmarksInList : std::nullopt, reply ? reply->bookmarksKeyword : std::nullopt);
}

void BookmarksOverlay::applySources(const std::optional<std::vector<BookmarkSource>>& sources) {
  if (box_) {
    // An answer that repeats what is shown changes nothing.
    if (sources ? sources_ && *sources_ == *sources : !sources_) return;
  }
  // Must be worked out before sources_ is overwritten. Order, identifiers and names have to match;
  // the switch state, access and count may differ, as updateRow can change those within a row.
  bool sameBrowsers = box_ && sources && sources_ && sources_->size() == sources->size() &&
                      std::ranges::equal(*sources_, *sources, [](const BookmarkSource& a, const BookmarkSource& b) {
                        return a.bundleIdentifier == b.bundleIdentifier && a.name == b.name;
                      });
  sources_ = sources;
  if (sameBrowsers) {
    for (const auto& source : *sources_) updateRow(source);
    return;
  }
  // Both describe the box about to be replaced. Clearing the label makes notice() return none once
  // browsers are listed.
  rows_.clear();
  noticeLabel_.reset();
  std::vector<platform::ViewRef> rowViews;
  if (!sources_) {
    rowViews.push_back(makeNotice(notRespondingText));
  } else if (sources_->empty()) {
    rowViews.push_back(makeNotice(noBrowserText));
  } else {
    for (const auto& source : *sources_) rowViews.push_back(makeRow(source));
  }
  rebuildBox(rowViews);
}

void BookmarksOverlay::rebuildBox(const std::vector<platform::ViewRef>& rowViews) {
  if (box_) {
    // boxConstraints_ still ties the old box to the holder, so it is released before the list is
    // refilled for the new one.
    LayoutConstraint::deactivate(boxConstraints_);
    box_->removeFromSuperview();
  }
  box_ = std::make_shared<ListBoxView>();
  box_->setTranslatesAutoresizingMaskIntoConstraints(false);
  box_->setRows(rowViews);
  // The box goes inside holder_, which keeps its place in the content, so a rebuilt box stays
  // above the search box.
  holder_->addSubview(box_);
  boxConstraints_ = {platform::leadingAnchor(*box_).equalTo(platform::leadingAnchor(*holder_)),
                     platform::trailingAnchor(*box_).equalTo(platform::trailingAnchor(*holder_)),
                     platform::topAnchor(*box_).equalTo(platform::topAnchor(*holder_)),
                     platform::bottomAnchor(*box_).equalTo(platform::bottomAnchor(*holder_))};
  LayoutConstraint::activate(boxConstraints_);
  ++boxBuilds_;
  holder_->invalidateIntrinsicContentSize();
  setNeedsLayout();
}

platform::ViewRef BookmarksOverlay::makeRow(const BookmarkSource& source) {
  auto name = platform::TextField::label(source.name);
  name->setFont(platform::Font::system(13));
  name->setTruncation(platform::TextTruncation::tail);
  auto toggle = std::make_shared<SquareSwitch>();
  identify(*toggle, switchPrefix + source.bundleIdentifier);
  std::weak_ptr<bool> alive = alive_;
  toggle->onAction = [this, alive](platform::Control& sender) {
    if (!alive.expired()) toggled(static_cast<SquareSwitch&>(sender));
  };
  toggle->apply(source.isEnabled);
  auto trailing = trailingViews(source);
  auto stack = std::make_shared<BrowserRowStack>();
  // The order matters: BrowserRowStack stretches the first view, and updateRow expects the
  // trailing views to start at index 1, with the switch last.
  stack->addArrangedSubview(name);
  for (const auto& view : trailing) stack->addArrangedSubview(view);
  stack->addArrangedSubview(toggle);
  // Rows are keyed by bundle identifier, so it must be unique among the sources for updateRow to
  // reach each row.
  rows_[source.bundleIdentifier] = {stack, toggle, trailing};
  return stack;
}

// Picks what stands between name and switch. A browser that is off shows nothing; a readable one
// shows its count, if known; an unreadable one shows the settings button and badge, but only if
// Full Disk Access is what it needs.
std::vector<platform::ViewRef> BookmarksOverlay::trailingViews(const BookmarkSource& source) {
  if (!source.isEnabled) return {};
  if (source.isReadable) {
    if (!source.count) return {};
    auto count = platform::TextField::label(countText(*source.count));
    identify(*count, countPrefix + source.name);
    count->setFont(platform::Font::system(13));
    count->setTextColor(platform::DynamicColor::secondaryLabel());
    return {count};
  }
  if (!source.needsFullDiskAccess) return {};
  auto button = std::make_shared<platform::Button>("Open Settings\u2026");
  identify(*button, "kivo.bookmarksOverlay.openSystemSettings");
  std::weak_ptr<bool> alive = alive_;
  button->onAction = [this, alive](platform::Control&) {
    if (!alive.expired()) openSystemSettings();
  };
  auto badge = platform::ImageView::withSymbol("exclamationmark.triangle.fill", 11, platform::FontWeight::semibold);
  std::vector<platform::ViewRef> views{button};
  // The symbol may be unavailable; the button then stands alone.
  if (badge) {
    identify(*badge, "kivo.bookmarksOverlay.badge");
    badge->setContentTintColor(platform::DynamicColor::systemRed());
    badge->setAccessibilityLabel("Kivo does not have Full Disk Access");
    views.push_back(badge);
  }
  return views;
}

void BookmarksOverlay::updateRow(const BookmarkSource& source) {
  auto found = rows_.find(source.bundleIdentifier);
  if (found == rows_.end()) return;
  Row& row = found->second;
  row.toggle->apply(source.isEnabled);
  row.toggle->moveKnob(source.isEnabled ? 1 : 0, false);
  // The old views leave both the arranged list and the view tree before new ones are made, so a
  // count can give way to a button without the two sharing the row.
  for (const auto& view : row.trailing) {
    row.stack->removeArrangedSubview(view.get());
    view->removeFromSuperview();
  }
  row.trailing = trailingViews(source);
  // Index 0 is the name, so a button and badge go in at 1 and 2, pushing the switch to 3.
  for (std::size_t i = 0; i < row.trailing.size(); ++i) row.stack->insertArrangedSubview(row.trailing[i], i + 1);
  row.stack->setNeedsLayout();
}

platform::ViewRef BookmarksOverlay::makeNotice(const std::string& text) {
  noticeLabel_ = platform::TextField::label(text);
  identify(*noticeLabel_, "kivo.bookmarksOverlay.notice");
  noticeLabel_->setFont(platform::Font::system(13));
  noticeLabel_->setTextColor(platform::DynamicColor::secondaryLabel());
  // As the only view in the stack, the label gets the full row width.
  auto stack = std::make_shared<BrowserRowStack>();
  stack->addArrangedSubview(noticeLabel_);
  return stack;
}

std::optional<std::string> BookmarksOverlay::notice() const {
  if (!noticeLabel_) return std::nullopt;
  return noticeLabel_->stringValue();
}

void BookmarksOverlay::applySearch(std::optional<bool> showsInList, std::optional<std::string> keyword) {
  bool wasLive = isSearchLive_;
  // Both values are needed for the controls to be enabled. A single one is still stored, and a
  // missing one leaves the last known value on show, disabled.
  isSearchLive_ = showsInList.has_value() && keyword.has_value();
  if (showsInList) showsInList_ = *showsInList;
  if (keyword) keyword_ = *keyword;
  // Compares with the switch itself, not with the previous answer: if the user turned it on and
  // Kivo still answers off, it goes back to off.
  if (!inListSwitch_->hasAppliedState() || inListSwitch_->isOn() != showsInList_) {
    inListSwitch_->apply(showsInList_);
    inListSwitch_->moveKnob(showsInList_ ? 1 : 0, false);
  }
  inListSwitch_->setEnabled(isSearchLive_);
  if (wasLive != isSearchLive_) inListSwitch_->setNeedsDisplay(true);
  keywordField_->setEnabled(isSearchLive_);
  // What the person is typing stays as it is until they finish.
  if (!keywordField_->currentEditor()) {
    keywordField_->setStringValue(keyword_);
    keywordNote_->setStringValue(keywordHint);
  }
}

void BookmarksOverlay::toggled(SquareSwitch& sender) {
  const std::string& id = sender.identifier();
  if (!id.starts_with(switchPrefix)) return;
  // The prefix is a plain character pointer, so its length is taken through a string_view. What
  // remains is the bundle identifier.
  if (onToggle) onToggle(id.substr(std::string_view(switchPrefix).size()), sender.isOn());
}

void BookmarksOverlay::inListToggled() {
  if (onInListChange) onInListChange(inListSwitch_->isOn());
}

void BookmarksOverlay::openSystemSettings() {
  if (onOpenSystemSettings) onOpenSystemSettings();
}

void BookmarksOverlay::controlTextDidEndEditing(platform::TextField& field) {
  if (&field == keywordField_.get()) commitKeyword();
}

void BookmarksOverlay::commitKeyword() {
  std::string text = platform::TextServices::trimmingWhitespaceAndNewlines(keywordField_->stringValue());
  // A rejected text stays in the field for correction and is not reported. The next applySearch
  // outside editing puts the stored keyword and the hint back.
  if (!Bookmarks::isValidKeyword(text)) {
    keywordNote_->setStringValue(keywordRejected);
    return;
  }
  // Writes the trimmed form back, so " bm " is shown as "bm", the same text that is reported.
  keywordField_->setStringValue(text);
  keywordNote_->setStringValue(keywordHint);
  // Ending an edit without a change reports nothing. keyword_ is not updated here; it changes when
  // applySearch receives a keyword.
  if (text != keyword_ && onKeywordChange) onKeywordChange(text);
}

}  // namespace kivo
