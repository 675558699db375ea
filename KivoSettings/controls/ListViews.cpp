/*
 * Builds the shared parts of the settings lists: the bordered box, the table and its rows, column
 * headers, the warning badge, sheet fields, text popovers and confirmation sheets. A text row is
 * made in layers: ListRowView pins a content view, ListTextRowView fills it with name, detail and
 * badge, and TextRowStack sets their frames. User actions leave through callbacks given by the
 * page, so nothing here changes settings itself. Many constraints are gathered first and activated
 * once their views are in place.
 */
#include "KivoSettings/controls/ListViews.h"

#include "KivoSettings/controls/SettingsColors.h"
#include "KivoSettings/controls/WrappingLabel.h"
#include "platform/foundation/VirtualKeys.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Event.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/ViewController.h"

namespace kivo {

using platform::LayoutConstraint;

// The same text names the view for lookups such as findSubview and for accessibility clients.
void identify(platform::View& view, const std::string& identifier) {
  view.setIdentifier(identifier);
  view.setAccessibilityIdentifier(identifier);
}

void setUpListScroller(platform::ScrollView& scroller, platform::ViewRef rows) {
  scroller.setDrawsBackground(false);
  scroller.setHasVerticalScroller(true);
  scroller.setAutohidesScrollers(true);
  scroller.setDocumentView(std::move(rows));
}

void setUpEmptyLabel(platform::TextField& label) {
  label.setFont(platform::Font::system(11));
  label.setTextColor(platform::DynamicColor::secondaryLabel());
  // Starts out of sight, so the caller has to show it when it is wanted.
  label.setHidden(true);
}

void HairlineView::draw(platform::GraphicsContext& context, const platform::Rect&) {
  // Resolved at each drawing, so the line takes up a changed appearance with its next redraw,
  // unlike the layer colours of ListBoxView.
  context.setFillColor(SettingsColors::groupBorder().resolved());
  context.fillRect(bounds());
}

ListBoxView::ListBoxView() {
  // Has to come before applyColors, which does nothing while the view has no layer.
  setWantsLayer(true);
  applyColors();
}

void ListBoxView::applyColors() {
  if (!layer()) return;
  // The layer keeps the resolved colours, not the dynamic ones, so this has to run again when the
  // appearance changes. Resolving inside this call picks the variants for the view's own
  // appearance.
  performWithEffectiveAppearance([&] {
    layer()->setCornerRadius(7);
    layer()->setBorderWidth(1);
    layer()->setBorderColor(SettingsColors::groupBorder().resolved());
    layer()->setBackgroundColor(SettingsColors::groupBackground().resolved());
  });
}

// Stacks the rows with a hairline between neighbours, so three rows give five arranged views. The
// top is left unpinned and the bottom only limited, so the caller has to fix the top, as setRows
// does, or place something above the stack.
std::shared_ptr<platform::StackView> ListBoxView::makeRowStack(const std::vector<platform::ViewRef>& rows) {
  auto stack = std::make_shared<platform::StackView>();
  stack->setOrientation(platform::StackView::Orientation::vertical);
  // Rows stretch across the box less 14 points on each side (the stack lays its views out at
  // the width it gives them, not by constraints of their own).
  stack->setAlignment(platform::StackView::Alignment::width);
  stack->setEdgeInsets({0, rowInset / 2, 0, rowInset / 2});
  stack->setSpacing(rowSpacing);
  stack->setTranslatesAutoresizingMaskIntoConstraints(false);
  std::vector<platform::ConstraintRef> constraints;
  bool first = true;
  for (const auto& row : rows) {
    if (!first) {
      auto hairline = std::make_shared<HairlineView>();
      hairline->setTranslatesAutoresizingMaskIntoConstraints(false);
      constraints.push_back(platform::widthAnchor(*hairline).equalTo(platform::widthAnchor(*this), -hairlineInset));
      stack->addArrangedSubview(hairline);
    }
    first = false;
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    constraints.push_back(platform::widthAnchor(*row).equalTo(platform::widthAnchor(*this), -rowInset));
    stack->addArrangedSubview(row);
  }
  // The constraints tie the rows and hairlines to the box, so they are activated only after this
  // has put them all in one view tree.
  addSubview(stack);
  constraints.push_back(platform::leadingAnchor(*stack).equalTo(platform::leadingAnchor(*this)));
  constraints.push_back(platform::trailingAnchor(*stack).equalTo(platform::trailingAnchor(*this)));
  // Only a limit: the rows may end higher up and leave room below them.
  constraints.push_back(platform::bottomAnchor(*stack).lessThanOrEqualTo(platform::bottomAnchor(*this), -verticalInset));
  LayoutConstraint::activate(constraints);
  return stack;
}

void ListBoxView::setRows(const std::vector<platform::ViewRef>& rows) {
  auto stack = makeRowStack(rows);
  // Pinning both ends makes the height of the box follow its rows, plus verticalInset above and
  // below.
  LayoutConstraint::activate({platform::topAnchor(*stack).equalTo(platform::topAnchor(*this), verticalInset),
                              platform::bottomAnchor(*stack).equalTo(platform::bottomAnchor(*this), -verticalInset)});
}

void SingleClickButton::mouseDown(const platform::Event& event) {
  // A double click arrives as two presses, with click counts 1 and 2. Dropping the second keeps
  // the action from running twice.
  if (event.clickCount > 1) return;
  platform::Button::mouseDown(event);
}

void ListTableView::keyDown(const platform::Event& event) {
  std::optional<char32_t> special = event.specialKey();
  // Return, Enter and the delete keys may arrive as plain control characters instead of special
  // keys; this brings both forms to one value. All five are single bytes, so looking at the first
  // byte is enough.
  if (!special && !event.characters.empty()) {
    char c = event.characters.front();
    if (c == '\r' || c == '\x03' || c == '\n' || c == '\x7f' || c == '\b') special = static_cast<char32_t>(c);
  }
  std::function<void(int)>* chosen = nullptr;
  if (special) {
    char32_t key = *special;
    if (key == U'\r' || key == 0x03 || key == U'\n') chosen = &onOpen;
    if (key == 0x7f || key == U'\b' || key == platform::SpecialKey::forwardDelete) chosen = &onDelete;
  }
  bool chord = (event.modifierFlags & (platform::ModifierFlag::control | platform::ModifierFlag::option |
                                       platform::ModifierFlag::command)) != 0;
  // With no callback set, or with Ctrl, Alt or Super held, the key goes on to the table view.
  // Shift does not count, so Shift+Return still opens. The selected row is passed on unchecked, so
  // the callback has to cope with there being no selection.
  if (chosen && *chosen && !chord) {
    (*chosen)(selectedRow());
    return;
  }
  platform::TableView::keyDown(event);
}

void ListTableView::syncRowCount(int count) {
  // Compares lengths only: a list whose elements changed but whose length did not needs a reload
  // from its owner.
  if (numberOfRows() != count) noteNumberOfRowsChanged();
}

ListRowView::ListRowView(platform::ViewRef content) {
  content->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(content);
  // The height is not tied to the row: the content keeps its own and sits centred.
  LayoutConstraint::activate({platform::leadingAnchor(*content).equalTo(platform::leadingAnchor(*this)),
                              platform::trailingAnchor(*content).equalTo(platform::trailingAnchor(*this)),
                              platform::centerYAnchor(*content).equalTo(platform::centerYAnchor(*this))});
}

namespace {

std::shared_ptr<platform::TextField> rowLabel(bool secondary) {
  auto label = platform::TextField::label("");
  label->setFont(platform::Font::system(13));
  label->setTruncation(platform::TextTruncation::tail);
  if (secondary) label->setTextColor(platform::DynamicColor::secondaryLabel());
  return label;
}

}  // namespace

namespace {

// The text row's stack: the badge at the trailing edge (its place kept while it is hidden), the
// detail just before it at its natural width (at most two fifths of the row), and the name in all
// the room left, truncating, so that the details of every row line up in one column.
class TextRowStack final : public platform::StackView {
 public:
  void layout() override {
    platform::StackView::layout();
    const auto& views = arrangedSubviews();
    // The places below are by index, name, detail, badge, so any other number of views keeps the
    // frames the base class gave them.
    if (views.size() != 3) return;
    platform::Rect b = bounds();
    auto place = [&](platform::View& view, double x, double width) {
      double height = view.fittingSize().height;
      view.setFrame({x, (b.size.height - height) / 2, std::max(0.0, width), height});
    };
    // Works from the right edge inward. In a row 400 wide with insets 9 and 23, spacing 6, a badge
    // of 16 and a detail that would like 200, the badge starts at 361, the detail is cut to 160
    // and starts at 195, and the name gets 195 - 12 - 9 = 174 from 9 on.
    double x = b.size.width - edgeInsets().right;
    double badgeWidth = views[2]->fittingSize().width;
    x -= badgeWidth;
    place(*views[2], x, badgeWidth);
    x -= spacing();
    double detailWidth = std::min(views[1]->fittingSize().width, b.size.width * 0.4);
    x -= detailWidth;
    place(*views[1], x, detailWidth);
    double nameLeft = edgeInsets().left;
    place(*views[0], nameLeft, x - 12 - nameLeft);
  }
};

}  // namespace

ListTextRowView::ListTextRowView(std::string identifier, std::function<void()> badgeAction, double rowHeight)
    : ListTextRowView(std::make_shared<TextRowStack>(), rowLabel(false), rowLabel(true),
                      makeBadgeButton(std::move(badgeAction))) {
  setIdentifier(std::move(identifier));
  // The stack was made in the delegating call and has no name here, but ListRowView added it as
  // the first subview. The cast relies on that, so nothing may be inserted before it.
  auto* stack = static_cast<platform::StackView*>(subviews().front().get());
  LayoutConstraint::activate({platform::heightAnchor(*stack).equalToConstant(rowHeight)});
}

ListTextRowView::ListTextRowView(std::shared_ptr<platform::StackView> stack, std::shared_ptr<platform::TextField> name,
                                 std::shared_ptr<platform::TextField> detail, std::shared_ptr<platform::Button> badge)
    : ListRowView(stack), name_(std::move(name)), detail_(std::move(detail)), badge_(std::move(badge)) {
  // The stack was copied, not moved, into the base class, since it is still needed here.
  stack->setOrientation(platform::StackView::Orientation::horizontal);
  stack->setAlignment(platform::StackView::Alignment::centerY);
  stack->setSpacing(6);
  // The highlight of ListSelectionRowView stops 14 points short of the right edge. In a row of the
  // same width the badge therefore ends 23 - 14 = 9 points inside it, matching the 9 on the left.
  stack->setEdgeInsets({0, 9, 0, 23});
  stack->addArrangedSubview(name_);
  stack->addArrangedSubview(detail_);
  stack->addArrangedSubview(badge_);
  // The same 12 is written out in TextRowStack::layout, so the two have to change together.
  stack->setCustomSpacing(12, name_.get());
  setTextField(name_);
}

std::shared_ptr<ListSelectionRowView> ListSelectionRowView::dequeue(platform::TableView& table) {
  // A reused view of another type fails the cast and is passed over for a new one.
  if (auto reused = std::dynamic_pointer_cast<ListSelectionRowView>(table.makeView(reuseIdentifier))) return reused;
  auto made = std::make_shared<ListSelectionRowView>();
  // Without this identifier the table could not find the view again under reuseIdentifier.
  made->setIdentifier(reuseIdentifier);
  return made;
}

void ListSelectionRowView::drawSelection(platform::GraphicsContext& context, const platform::Rect&) {
  platform::Rect b = bounds();
  // A row 300 wide gets a highlight 286 wide; max keeps the width from going negative in rows
  // narrower than 14.
  platform::Rect r{b.minX(), b.minY(), std::max(0.0, b.size.width - 14), b.size.height};
  context.setFillColor((isEmphasized() ? platform::DynamicColor::selectedContentBackground()
                                       : platform::DynamicColor::unemphasizedSelectedContentBackground())
                           .resolved());
  context.fill(platform::Path::roundedRect(r, 6, 6));
}

std::shared_ptr<platform::TextField> makeColumnHeader(const std::string& text) {
  auto label = platform::TextField::label(text);
  label->setFont(platform::Font::system(13, platform::FontWeight::medium));
  label->setTextColor(platform::DynamicColor::secondaryLabel());
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  return label;
}

std::shared_ptr<platform::Button> makeBadgeButton(std::function<void()> action) {
  // The warning triangle alone, without a bezel; the row's page tints it.
  auto button = std::make_shared<platform::Button>();
  button->setBordered(false);
  (void)button->setSymbol("exclamationmark.triangle.fill", 11, platform::FontWeight::semibold);
  // The button shows only a symbol, so a screen reader needs these words.
  button->setAccessibilityLabel("Kivo does not have access");
  button->setTranslatesAutoresizingMaskIntoConstraints(false);
  LayoutConstraint::activate({platform::widthAnchor(*button).equalToConstant(16)});
  button->onAction = [action = std::move(action)](platform::Control&) {
    // Calling an empty std::function throws, so a badge made without an action simply does
    // nothing.
    if (action) action();
  };
  return button;
}

namespace {

// The one delegate of every entry-sheet field and text view: Escape ends the sheet it sits in.
class SheetEscape final : public platform::TextFieldDelegate, public platform::TextViewDelegate {
 public:
  static SheetEscape& shared() {
    // The fields are given a bare pointer to this object, so it has to outlive them. It lives
    // until the program ends and holds no state, so any number of fields can share it.
    static SheetEscape escape;
    return escape;
  }
  bool doCommandBySelector(platform::TextField& field, platform::TextView&, std::string_view command) override {
    if (command != "cancelOperation:") return false;
    platform::Window* window = field.window();
    platform::Window* parent = window ? window->sheetParent() : nullptr;
    // In a window that is not a sheet, false leaves Escape to the usual handling.
    if (!parent) return false;
    // The sheet ends with the response of its first button, so its completion handler sees Escape
    // and a click on that button alike.
    parent->endSheet(*window, platform::Alert::firstButtonReturn);
    return true;
  }
  bool textViewDoCommandBySelector(platform::TextView& view, std::string_view command) override {
    if (command != "cancelOperation:") return false;
    platform::Window* window = view.window();
    platform::Window* parent = window ? window->sheetParent() : nullptr;
    if (!parent) return false;
    parent->endSheet(*window, platform::Alert::firstButtonReturn);
    return true;
  }
};

}  // namespace

std::shared_ptr<platform::TextField> makeSheetField(const std::string& text, const std::string& placeholder) {
  auto field = std::make_shared<platform::TextField>(text);
  field->setPlaceholderString(placeholder);
  field->setFont(platform::Font::system(13));
  field->setTruncation(platform::TextTruncation::tail);
  field->setTranslatesAutoresizingMaskIntoConstraints(false);
  field->setDelegate(&SheetEscape::shared());
  return field;
}

void setSheetEscape(platform::TextView& view) { view.setDelegate(&SheetEscape::shared()); }

std::shared_ptr<platform::Popover> makeTextPopover(const std::string& text) {
  auto label = std::make_shared<WrappingLabel>(text);
  label->setFont(platform::Font::system(13));
  label->setTextColor(platform::DynamicColor::label());
  // Has to be set before the size is asked for, since the wrapping decides the height. A text of
  // 200 by 32 then gets a box of 224 by 56, with 12 points free on each side.
  label->setPreferredMaxLayoutWidth(260);
  platform::Size fit = label->intrinsicContentSize();
  auto box = std::make_shared<platform::View>(platform::Rect{0, 0, fit.width + 24, fit.height + 24});
  label->setFrame({12, 12, fit.width, fit.height});
  box->addSubview(label);
  auto controller = std::make_shared<platform::ViewController>();
  controller->setView(box);
  controller->setPreferredContentSize(box->frame().size);
  auto popover = std::make_shared<platform::Popover>();
  popover->setBehavior(platform::Popover::Behavior::transient);
  popover->setContentViewController(controller);
  return popover;
}

void showTextPopover(const std::string& text, platform::View& anchor, std::shared_ptr<platform::Popover>& held) {
  // The caller's pointer keeps the popover alive. Closing the old one before replacing it leaves
  // at most one open for each holder.
  if (held) held->close();
  held = makeTextPopover(text);
  // Both cases mean the lower edge of the anchor: y grows downward in a flipped view and upward in
  // others.
  held->show(anchor.bounds(), anchor, anchor.isFlipped() ? platform::RectEdge::maxY : platform::RectEdge::minY);
}

// Looks exactly one level down, inside the stacks that the given stack arranges. Views placed
// directly in it, or nested deeper, are not found, and the first match wins.
platform::View* findSubview(platform::StackView& stack, const std::string& identifier) {
  for (const auto& view : stack.arrangedSubviews()) {
    auto* inner = dynamic_cast<platform::StackView*>(view.get());
    if (!inner) continue;
    for (const auto& candidate : inner->arrangedSubviews()) {
      if (candidate->identifier() == identifier) return candidate.get();
    }
  }
  return nullptr;
}

void confirmDelete(const std::string& name, platform::Window& window, std::function<void()> action) {
  auto alert = std::make_shared<platform::Alert>();
  alert->setMessageText("Delete \u201C" + name + "\u201D?");
  // Has to be added first: the handler takes firstButtonReturn as consent, so with the buttons
  // swapped Cancel would delete.
  alert->addButtonWithTitle("Delete")->setHasDestructiveAction(true);
  alert->addButtonWithTitle("Cancel");
  (void)alert->beginSheetModal(window, [alert, action = std::move(action)](int response) {
    // The handler holds the alert, which would otherwise lose its local owner when this function
    // returns, before the user has answered.
    if (response == platform::Alert::firstButtonReturn && action) action();
  });
}

void confirmRestoreDefaults(const std::string& message, const std::string& informative, platform::Window& window,
                            std::weak_ptr<bool> alive, std::function<void()> action) {
  auto alert = std::make_shared<platform::Alert>();
  alert->setAlertStyle(platform::Alert::Style::warning);
  alert->setMessageText(message);
  alert->setInformativeText(informative);
  alert->addButtonWithTitle("Restore Defaults")->setHasDestructiveAction(true);
  alert->addButtonWithTitle("Cancel");
  (void)alert->beginSheetModal(window, [alert, alive = std::move(alive), action = std::move(action)](int response) {
    // The answer may come after the page that asked is gone. Its token has then expired and the
    // action, which may refer to the page, is not run.
    if (response == platform::Alert::firstButtonReturn && !alive.expired() && action) action();
  });
}

}  // namespace kivo
