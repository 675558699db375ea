/*
 * Shows finished focus sessions as a scrolling list of two-line rows in a box of fixed size. The
 * constructor builds the box, the scroller and the label for an empty list once; the rows come
 * from `sessions` and exist only after reloadRows, which throws the old ones away and makes one
 * per session. Nothing watches `sessions`, so a caller must set it first and then call reloadRows.
 * A note that is not blank becomes the row's title; makeRow and detailText both decide this with
 * trimmedNote, so the two lines agree.
 */
#include "KivoSettings/pages/FocusHistoryOverlay.h"

#include "platform/foundation/Dates.h"
#include "platform/ui/LayoutConstraint.h"

namespace kivo {

namespace {

// Strips spaces and tabs from both ends but leaves line breaks: "  plan " gives first 2 and last
// 5, so four characters from index 2. A note of blanks alone returns empty, and after that check
// the search for `last` cannot fail.
std::string trimmedNote(const std::string& note) {
  auto first = note.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  auto last = note.find_last_not_of(" \t");
  return note.substr(first, last - first + 1);
}

// The title over the detail, both cut at the end when too long, centred in the row's height.
class HistoryRow final : public platform::View {
 public:
  HistoryRow(std::shared_ptr<platform::TextField> title, std::shared_ptr<platform::TextField> detail)
      : title_(std::move(title)), detail_(std::move(detail)) {
    addSubview(title_);
    addSubview(detail_);
  }
  bool isFlipped() const override { return true; }
  platform::Size intrinsicContentSize() const override {
    return {platform::View::noIntrinsicMetric, FocusHistoryOverlay::rowHeight};
  }
  void layout() override {
    double width = std::max(0.0, bounds().size.width - 18);
    double titleHeight = title_->intrinsicContentSize().height;
    double detailHeight = detail_->intrinsicContentSize().height;
    // In a row 45 high, with a title of 16 and a detail of 14, top is (45 - 16 - 1 - 14) / 2 = 7,
    // so the detail starts at 24.
    double top = (bounds().size.height - titleHeight - 1 - detailHeight) / 2;
    title_->setFrame({0, top, width, titleHeight});
    detail_->setFrame({0, top + titleHeight + 1, width, detailHeight});
  }

 private:
  std::shared_ptr<platform::TextField> title_;
  std::shared_ptr<platform::TextField> detail_;
};

}  // namespace

FocusHistoryOverlay::FocusHistoryOverlay(platform::ViewRef header, double sectionWidth)
    : SlidingPage("kivo.focusHistoryOverlay", "kivo.focusHistoryOverlay.done", std::move(header), sectionWidth),
      listBox_(std::make_shared<ListBoxView>()),
      scrollView_(std::make_shared<platform::ScrollView>()),
      rowsStack_(std::make_shared<FlippedStackView>()),
      emptyLabel_(platform::TextField::label("No finished periods yet.")) {
  identify(*listBox_, "kivo.focusHistoryOverlay.list");
  identify(*emptyLabel_, "kivo.focusHistoryOverlay.empty");
  listBox_->setTranslatesAutoresizingMaskIntoConstraints(false);
  scrollView_->setTranslatesAutoresizingMaskIntoConstraints(false);
  setUpListScroller(*scrollView_, rowsStack_);
  rowsStack_->setOrientation(platform::StackView::Orientation::vertical);
  rowsStack_->setAlignment(platform::StackView::Alignment::width);
  rowsStack_->setSpacing(0);
  setUpEmptyLabel(*emptyLabel_);
  emptyLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  listBox_->addSubview(scrollView_);
  listBox_->addSubview(emptyLabel_);
  // The box comes to 9 + 382.5 + 9 = 400.5 high. rowsStack_ has no constraint here; reloadRows
  // sets its frame.
  platform::LayoutConstraint::activate({
      platform::widthAnchor(*listBox_).equalToConstant(sectionWidth),
      platform::heightAnchor(*listBox_).equalToConstant(9 + listHeight + 9),
      platform::topAnchor(*scrollView_).equalTo(platform::topAnchor(*listBox_), 9),
      platform::leadingAnchor(*scrollView_).equalTo(platform::leadingAnchor(*listBox_), 14),
      platform::trailingAnchor(*scrollView_).equalTo(platform::trailingAnchor(*listBox_)),
      platform::heightAnchor(*scrollView_).equalToConstant(listHeight),
      platform::centerXAnchor(*emptyLabel_).equalTo(platform::centerXAnchor(*listBox_)),
      // On the scroller's middle, given against the box: the layout solves a view only
      // against its superview, never against a sibling.
      platform::centerYAnchor(*emptyLabel_).equalTo(platform::topAnchor(*listBox_), 9 + listHeight / 2),
  });
  content().addView(listBox_);
  moveDoneToEnd();
}

std::string FocusHistoryOverlay::detailText(const FocusSession& session) {
  std::vector<std::string> parts = {
      platform::Dates::format(session.endedAt, platform::Dates::Style::shortStyle, platform::Dates::Style::shortStyle)};
  // With a blank note the entry's name is left out, as makeRow already uses it for the title.
  if (!trimmedNote(session.note).empty()) parts.push_back(session.preset);
  // A negative time counts as zero.
  parts.push_back(FocusTimer::countdown(std::max<std::int64_t>(session.workedSeconds, 0)));
  if (!session.completed) parts.push_back("Stopped");
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += " \u00B7 ";
    text += part;
  }
  return text;
}

platform::ViewRef FocusHistoryOverlay::makeRow(const FocusSession& session, std::size_t index) {
  std::string note = trimmedNote(session.note);
  auto title = platform::TextField::label(note.empty() ? session.preset : note);
  identify(*title, "kivo.focusHistoryOverlay.name." + std::to_string(index));
  title->setFont(platform::Font::system(13));
  title->setTruncation(platform::TextTruncation::tail);
  auto detail = platform::TextField::label(detailText(session));
  identify(*detail, "kivo.focusHistoryOverlay.detail." + std::to_string(index));
  detail->setFont(platform::Font::system(11));
  detail->setTextColor(platform::DynamicColor::secondaryLabel());
  detail->setTruncation(platform::TextTruncation::tail);
  return std::make_shared<HistoryRow>(title, detail);
}

void FocusHistoryOverlay::reloadRows() {
  // Walks a copy, since the removals change the stack's own list; the copy also keeps each view
  // alive until both calls are done.
  for (auto view : std::vector<platform::ViewRef>(rowsStack_->arrangedSubviews())) {
    rowsStack_->removeArrangedSubview(view.get());
    view->removeFromSuperview();
  }
  for (std::size_t i = 0; i < sessions.size(); ++i) rowsStack_->addArrangedSubview(makeRow(sessions[i], i));
  // The stack's height decides how far the list scrolls: the visible 382.5 holds eight and a half
  // rows, so nine sessions (405) overflow it. The 14 taken off the width is the scroller's leading
  // inset.
  rowsStack_->setFrame({0, 0, std::max(0.0, sectionWidth() - 14), rowHeight * static_cast<double>(sessions.size())});
  rowsStack_->setNeedsLayout(true);
  emptyLabel_->setHidden(!sessions.empty());
}

}  // namespace kivo
