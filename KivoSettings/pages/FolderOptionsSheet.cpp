// The file search page's options sheet for one folder row: subfolder depth, kind of files and
// skipped names, written into every rule the row stands for.

#include <algorithm>
#include <memory>

#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/controls/PopUpChoices.h"
#include "KivoSettings/pages/DisclosureButton.h"
#include "KivoSettings/pages/FileSearchOverlay.h"
#include "platform/foundation/TextServices.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/Workspace.h"

namespace kivo {

namespace {

using platform::LayoutConstraint;

constexpr double sheetInset = 20;
// Width of the skip field, and with it the least width of the grid's second column.
constexpr double skipWidth = 220;

// The sheet's window: Escape anywhere in it, the skip field included, answers Cancel.
class OptionsWindow final : public platform::Window, public platform::TextFieldDelegate {
 public:
  // Starts with an empty frame; makeOptionsSheet gives the window its size once the content can be
  // measured.
  OptionsWindow() : platform::Window({0, 0, 0, 0}, platform::WindowStyle::titled | platform::WindowStyle::fullSizeContentView) {}
  // Weak because the view tree owns the button; once it is gone, Escape does nothing.
  std::weak_ptr<platform::Button> cancel;

  void cancelOperation() override {
    // Goes through the button's own action, so Escape and a click on Cancel end the sheet by the
    // same path and with the same answer.
    if (auto button = cancel.lock(); button && button->isEnabled()) button->performClick();
  }
  // While the skip field is being edited, Escape arrives here as a command of its text view. True
  // marks it as handled; false leaves every other command to the field.
  bool doCommandBySelector(platform::TextField&, platform::TextView&, std::string_view command) override {
    if (command != "cancelOperation:") return false;
    cancelOperation();
    return true;
  }
};

std::shared_ptr<platform::TextField> gridLabel(const std::string& text) {
  auto label = platform::TextField::label(text);
  label->setFont(platform::Font::system(13));
  return label;
}

// The names in the order a file browser lists them.
std::vector<std::string> sortedNames(const std::set<std::string>& names) {
  std::vector<std::string> sorted(names.begin(), names.end());
  // Names that compare as equal keep the order of the set, so the same rule gives the same text
  // each time.
  std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
    return platform::TextServices::localizedStandardCompare(a, b) < 0;
  });
  return sorted;
}

}  // namespace

// Makes a button that answers the sheet with its tag. The tag travels through endSheet to the
// handler in openOptions and from there to sheetEnded, which picks the action.
std::shared_ptr<platform::Button> FileSearchOverlay::makeSheetButton(const std::string& title, int tag) {
  auto button = std::make_shared<SingleClickButton>(title);
  button->setTranslatesAutoresizingMaskIntoConstraints(false);
  // Captures the tag alone and finds the sheet through the sender, so the button keeps neither the
  // window nor the page alive. In a window that is not attached as a sheet, a click does nothing.
  button->onAction = [tag](platform::Control& sender) {
    platform::Window* sheet = sender.window();
    platform::Window* parent = sheet ? sheet->sheetParent() : nullptr;
    if (!parent) return;
    // Commits what is being typed in the skip field before the sheet's answer is read.
    sheet->endEditingFor(nullptr);
    parent->endSheet(*sheet, tag);
  };
  return button;
}

// Builds the sheet for the row with this folder, or returns nothing if there is no such row. It
// only reads the page's rows and rules; changes are written later, by saveOptions.
std::optional<FileSearchOverlay::OptionsSheet> FileSearchOverlay::makeOptionsSheet(const std::string& folder) {
  auto found = std::find_if(rows_.begin(), rows_.end(), [&](const RowModel& row) { return row.folder == folder; });
  if (found == rows_.end()) return std::nullopt;
  const RowModel& row = *found;
  // A row can stand for several rules, but the controls show the values of this one. Saving then
  // gives all the covered rules the same options.
  const FileIndexRule& rule = representativeRule(row);
  const std::string home = ruleHome();

  auto window = std::make_shared<OptionsWindow>();
  OptionsSheet sheet;
  sheet.window = window;
  // A copy of the row as it is now. When the sheet ends, it is compared with the current rows to
  // tell whether the row is still there unchanged.
  sheet.model = row;
  sheet.subfolders = std::make_shared<platform::PopUpButton>();
  identify(*sheet.subfolders, "kivo.fileSearchOverlay.subfolders");
  PopUpChoices::setLevelChoices(*sheet.subfolders, PopUpChoices::levels, rule.subfolderLevels);
  sheet.kinds = std::make_shared<platform::PopUpButton>();
  identify(*sheet.kinds, "kivo.fileSearchOverlay.kinds");
  PopUpChoices::setKindChoices(*sheet.kinds,
                               std::vector<FileTypeCollection>(FileTypeCollections::allCases.begin(),
                                                               FileTypeCollections::allCases.end()),
                               rule.types);
  std::string skipText;
  // Joins the names with a comma and a space, none before the first: build and tmp become "build,
  // tmp". saveOptions turns the text back into a set with parseSkipNames.
  for (const auto& name : sortedNames(rule.skip)) skipText += (skipText.empty() ? "" : ", ") + name;
  sheet.skip = std::make_shared<platform::TextField>(skipText);
  identify(*sheet.skip, "kivo.fileSearchOverlay.skip");
  sheet.skip->setPlaceholderString("Names, separated by commas");
  sheet.skip->setFont(platform::Font::system(13));
  sheet.skip->setTruncation(platform::TextTruncation::tail);
  // The window is the field's delegate so that Escape reaches Cancel even while the field has the
  // keyboard.
  sheet.skip->setDelegate(window.get());

  // One control for the triangle and its word: a click on either turns it, and it is the one
  // element a screen reader or the keyboard meets.
  auto advanced = std::make_shared<DisclosureButton>("Advanced");
  identify(*advanced, "kivo.fileSearchOverlay.advanced");
  advanced->setAccessibilityLabel("Advanced");
  sheet.advanced = advanced;

  // Both pop-ups as wide as the wider of them; the second column holds the skip field too.
  double popUpWidth = std::max(sheet.subfolders->fittingSize().width, sheet.kinds->fittingSize().width);
  for (auto* popUp : {sheet.subfolders.get(), sheet.kinds.get()}) {
    popUp->setTranslatesAutoresizingMaskIntoConstraints(false);
    LayoutConstraint::activate({platform::widthAnchor(*popUp).equalToConstant(popUpWidth)});
  }
  sheet.skip->setTranslatesAutoresizingMaskIntoConstraints(false);
  LayoutConstraint::activate({platform::widthAnchor(*sheet.skip).equalToConstant(skipWidth)});

  auto grid = std::make_shared<platform::GridView>();
  grid->setColumnSpacing(8);
  grid->setRowSpacing(8);
  grid->setRowAlignment(platform::GridRowAlignment::firstBaseline);
  // The order of these four rows matters: the code below and setAdvancedShown address them by
  // index, 2 for Advanced and 3 for Skip.
  grid->addRow({gridLabel("Subfolders:"), sheet.subfolders});
  grid->addRow({gridLabel("Kinds:"), sheet.kinds});
  grid->addRow({advanced, nullptr});
  grid->addRow({gridLabel("Skip:"), sheet.skip});
  grid->column(0).setXPlacement(platform::GridPlacement::trailing);
  grid->column(1).setXPlacement(platform::GridPlacement::leading);
  // The grid keeps the width it has with every row shown, so opening Advanced only grows it.
  grid->column(1).setWidth(std::max(popUpWidth, skipWidth));
  // Advanced has no second view, so its two cells become one that spans the grid.
  grid->row(2).mergeCells(0, 2);
  // Column 0 places its cells at the trailing edge for the labels; this one cell, column 0 in row
  // 2, goes to the leading edge instead.
  grid->cell(0, 2).xPlacement = platform::GridPlacement::leading;
  sheet.grid = grid;
  // Measured while the Skip row is still shown; it is hidden further down, so the sheet's width is
  // the same with Advanced open or closed.
  double gridWidth = grid->fittingSize().width;

  auto icon = std::make_shared<platform::ImageView>();
  icon->setImageScaling(platform::ImageView::Scaling::proportionallyUpOrDown);
  icon->setImage(folderIcon(row.folder));
  icon->setTranslatesAutoresizingMaskIntoConstraints(false);
  LayoutConstraint::activate({platform::widthAnchor(*icon).equalToConstant(64), platform::heightAnchor(*icon).equalToConstant(64)});
  auto title = platform::TextField::label(displayName(row.folder, home));
  title->setFont(platform::Font::system(13, platform::FontWeight::bold));
  title->setTruncation(platform::TextTruncation::tail);
  title->setAlignment(platform::TextAlignment::center);
  auto path = platform::TextField::label(row.path);
  path->setFont(platform::Font::system(11));
  path->setTextColor(platform::DynamicColor::secondaryLabel());
  path->setTruncation(platform::TextTruncation::middle);
  path->setAlignment(platform::TextAlignment::center);

  // Icon, name and path above the grid, centred; name and path at most as wide as the grid.
  auto iconHolder = std::make_shared<platform::View>();
  // The stack stretches its views to its full width. The holder takes up that stretch, and the
  // icon stays 64 by 64 in its middle.
  iconHolder->addSubview(icon);
  LayoutConstraint::activate({platform::heightAnchor(*iconHolder).equalToConstant(64),
                              platform::topAnchor(*icon).equalTo(platform::topAnchor(*iconHolder)),
                              platform::centerXAnchor(*icon).equalTo(platform::centerXAnchor(*iconHolder))});
  auto stack = std::make_shared<platform::StackView>();
  stack->setOrientation(platform::StackView::Orientation::vertical);
  stack->setAlignment(platform::StackView::Alignment::width);
  for (const platform::ViewRef& view : {std::static_pointer_cast<platform::View>(iconHolder),
                                        std::static_pointer_cast<platform::View>(title),
                                        std::static_pointer_cast<platform::View>(path),
                                        std::static_pointer_cast<platform::View>(grid)}) {
    stack->addArrangedSubview(view);
  }
  stack->setCustomSpacing(10, iconHolder.get());
  stack->setCustomSpacing(2, title.get());
  stack->setCustomSpacing(16, path.get());
  stack->setTranslatesAutoresizingMaskIntoConstraints(false);

  auto cancel = makeSheetButton("Cancel", cancelAnswer);
  cancel->setKeyEquivalent("\x1b");
  identify(*cancel, "kivo.fileSearchOverlay.sheetCancel");
  auto save = makeSheetButton("Save", saveAnswer);
  save->setKeyEquivalent("\r");
  identify(*save, "kivo.fileSearchOverlay.sheetSave");
  auto remove = makeSheetButton("Remove", removeAnswer);
  identify(*remove, "kivo.fileSearchOverlay.sheetRemove");
  window->cancel = cancel;
  auto buttons = std::make_shared<platform::StackView>();
  buttons->setOrientation(platform::StackView::Orientation::horizontal);
  buttons->setSpacing(12);
  buttons->addArrangedSubview(cancel);
  buttons->addArrangedSubview(save);
  buttons->setTranslatesAutoresizingMaskIntoConstraints(false);

  // The content: the stack at the top, the buttons centred under it, Remove at the leading edge.
  auto contentView = std::make_shared<platform::View>();
  for (const platform::ViewRef& view : {std::static_pointer_cast<platform::View>(stack), std::static_pointer_cast<platform::View>(buttons),
                                        std::static_pointer_cast<platform::View>(remove)}) {
    contentView->addSubview(view);
  }
  double buttonsWidth = buttons->fittingSize().width;
  double removeWidth = remove->fittingSize().width;
  // Remove stays clear of the centred buttons: the sheet is wide enough for both.
  double innerWidth = std::max({gridWidth, buttonsWidth + 2 * (removeWidth + 12), 260.0});
  // Nothing ties the bottom of the stack to the buttons. The gap of 20 between them comes from the
  // content height, which is set below and again in setAdvancedShown.
  LayoutConstraint::activate(
      {platform::topAnchor(*stack).equalTo(platform::topAnchor(*contentView), sheetInset),
       platform::leadingAnchor(*stack).equalTo(platform::leadingAnchor(*contentView), sheetInset),
       platform::trailingAnchor(*stack).equalTo(platform::trailingAnchor(*contentView), -sheetInset),
       platform::bottomAnchor(*buttons).equalTo(platform::bottomAnchor(*contentView), -sheetInset),
       platform::centerXAnchor(*buttons).equalTo(platform::centerXAnchor(*contentView)),
       platform::leadingAnchor(*remove).equalTo(platform::leadingAnchor(*contentView), sheetInset),
       platform::bottomAnchor(*remove).equalTo(platform::bottomAnchor(*contentView), -sheetInset),
       platform::widthAnchor(*contentView).equalToConstant(innerWidth + 2 * sheetInset)});

  window->setContentView(contentView);
  window->setTitlebarAppearsTransparent(true);
  window->setTitleVisibility(platform::Window::TitleVisibility::hidden);
  // The shared pointers own the window, so closing it must not release it as well.
  window->setReleasedWhenClosed(false);

  // Closed unless the rule skips other names than its folder's default rule does.
  bool customSkips = rule.skip != FileIndexRule::forFolder(rule.folder, home).skip;
  advanced->setOpen(customSkips);
  grid->row(3).setHidden(!customSkips);
  // Weak because the button sits inside this grid: a strong reference in its handler would make
  // the two keep each other alive.
  std::weak_ptr<platform::GridView> weakGrid = grid;
  advanced->onToggle = [weakGrid](bool open) {
    if (auto held = weakGrid.lock()) setAdvancedShown(open, *held);
  };
  // Must follow the hiding of the Skip row, since the stack's height depends on it. The sum is top
  // inset, stack, gap of 20, button and bottom inset; setAdvancedShown uses the same one, and both
  // must change together.
  window->setContentSize({innerWidth + 2 * sheetInset, stack->fittingSize().height + 2 * sheetInset + 20 + platform::Button::height});
  contentView->setIdentifier("kivo.fileSearchOverlay.sheet");
  return sheet;
}

// Shows or hides the Skip row and fits the window's height to the result, keeping the content
// width. Without a window or content view it leaves the row as it is.
void FileSearchOverlay::setAdvancedShown(bool shown, platform::GridView& grid) {
  platform::Window* window = grid.window();
  if (!window || !window->contentView()) return;
  // The row changes first, so that the stack's fitting height below already counts or omits it.
  grid.row(3).setHidden(!shown);
  auto* stack = grid.superview();
  if (!stack) return;
  platform::Size content{window->contentView()->frame().size.width,
                         stack->fittingSize().height + 2 * sheetInset + 20 + platform::Button::height};
  platform::Rect current = window->frame();
  // Turns the content size into a frame size, because the frame is what gets moved and resized.
  platform::Rect next = window->frameRectForContentRect({{0, 0}, content});
  // The sheet grows and shrinks about its centre.
  next.origin = {current.midX() - next.size.width / 2, current.midY() - next.size.height / 2};
  // A window that is not on screen, or a user who asked for reduced motion, gets the new frame at
  // once.
  if (window->isVisible() && !platform::displayOptions().reduceMotion) {
    platform::AnimationContext::runAnimationGroup([&](platform::AnimationContext& group) {
      group.duration = 0.22;
      group.timingFunction = platform::TimingFunction::easeInEaseOut();
      window->animateFrame(next);
    });
  } else {
    window->setFrame(next, true);
  }
}

void FileSearchOverlay::openOptions(const std::string& folder) {
  auto* host = window();
  if (!isLive_ || !host) return;
  auto sheet = makeOptionsSheet(folder);
  if (!sheet) return;
  std::weak_ptr<bool> alive = alive_;
  // The handler shares ownership of the sheet, so the window, the controls and the row's copy are
  // still there when the answer arrives.
  auto held = std::make_shared<OptionsSheet>(std::move(*sheet));
  (void)host->beginSheet(held->window, [this, alive, held](int returnCode) {
    if (!alive.expired()) sheetEnded(returnCode, *held);
  });
}

void FileSearchOverlay::sheetEnded(int returnCode, const OptionsSheet& sheet) {
  // Cancel, like any code other than Remove and Save, changes nothing.
  if (returnCode == removeAnswer) {
    // The rows may have changed while the sheet was open; a row that no longer equals the copy is
    // left alone.
    if (std::find(rows_.begin(), rows_.end(), sheet.model) != rows_.end()) removeRow(sheet.model);
  } else if (returnCode == saveAnswer) {
    saveOptions(sheet);
  }
}

// Reads the controls and writes their values into each rule the row covers. It gives up without a
// change if the row is gone or altered, or if a pop-up has no usable selection.
void FileSearchOverlay::saveOptions(const OptionsSheet& sheet) {
  if (std::find(rows_.begin(), rows_.end(), sheet.model) == rows_.end()) return;
  auto* levelsItem = sheet.subfolders->selectedItem();
  auto* kindItem = sheet.kinds->selectedItem();
  if (!levelsItem || !kindItem) return;
  // The pointer form of any_cast gives null for another type instead of throwing, so the pop-up
  // items must carry exactly these types.
  const auto* levels = std::any_cast<std::int64_t>(&levelsItem->representedObject());
  const auto* kind = std::any_cast<FileTypeCollection>(&kindItem->representedObject());
  if (!levels || !kind) return;
  std::set<std::string> names = parseSkipNames(sheet.skip->stringValue());
  std::set<std::string> folders;
  for (const auto& rule : sheet.model.covers) folders.insert(rule.folder);
  std::vector<FileIndexRule> next = rules_;
  for (auto& rule : next) {
    // Only depth, kind and skipped names are replaced; folder, childRoot and the rule's place in
    // the list stay. If the row covers the first two of three rules, the third is copied
    // unchanged.
    if (folders.contains(rule.folder)) rule = FileIndexRule(rule.folder, *levels, *kind, names, rule.childRoot);
  }
  // Saving without a real change neither reloads the rows nor calls onChange.
  if (next == rules_) return;
  rules_ = std::move(next);
  // The page's own rules and rows are up to date before onChange runs.
  reloadRows();
  if (onChange) onChange(FileSearchRules{rules_});
}

}  // namespace kivo
