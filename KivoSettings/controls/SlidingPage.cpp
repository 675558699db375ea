/*
 * Lays out and paints a settings page, and builds the row pieces such pages are made of. The
 * constructor stacks header, rows and Done inside one content view, and Done, Escape and cancel
 * all end in `doneTapped`, which commits editing and then calls `onDone`. Done sits either in a
 * lazily made trailing stack or, after `setFooter`, in a footer; both are as wide as the section.
 * The page keeps a strip of `edgeInset` free above its content, and layout, `fittingSize` and
 * `draw` must agree on it, because the shadow of the top edge is painted there.
 */
#include "KivoSettings/controls/SlidingPage.h"

#include <algorithm>

#include "KivoSettings/controls/SettingsColors.h"
#include "QorApp/QorSettingsTabBar.h"
#include "QorApp/QorSettingsWave.h"
#include "design/QorWindowColors.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Path.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Window.h"

namespace kivo {

using platform::LayoutConstraint;

SlidingPage::SlidingPage(std::string identifier, std::string doneIdentifier, platform::ViewRef header,
                         double sectionWidth, const std::function<void(qor::QorSettingsContentView&)>& build)
    : content_(std::make_shared<qor::QorSettingsContentView>(nullptr, true)),
      doneButton_(std::make_shared<platform::Button>("Done")),
      sectionWidth_(sectionWidth) {
  // The parameter is moved from here, so the next line reads the stored name through
  // `this->identifier()`; the bare name would still mean the emptied parameter.
  setIdentifier(std::move(identifier));
  setAccessibilityIdentifier(this->identifier());
  content_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(content_);
  // Only the top is inset, by 7.5, which leaves the strip for the shadow; the other three edges
  // meet the page's own.
  LayoutConstraint::activate({platform::leadingAnchor(*content_).equalTo(platform::leadingAnchor(*this)),
                              platform::trailingAnchor(*content_).equalTo(platform::trailingAnchor(*this)),
                              platform::topAnchor(*content_).equalTo(platform::topAnchor(*this), edgeInset),
                              platform::bottomAnchor(*content_).equalTo(platform::bottomAnchor(*this))});
  content_->setGroupHorizontalInset(14);
  content_->setGroupBorderColor(SettingsColors::groupBorder());
  content_->setGroupBackgroundColor(SettingsColors::groupBackground());
  // Views are added in the order they appear: header, the rows from `build`, then Done. `build`
  // runs while this base is still being constructed, so a derived page's own members do not exist
  // yet and must not be used in it.
  if (header) content_->addView(header);
  if (build) build(*content_);
  doneButton_->setIdentifier(std::move(doneIdentifier));
  doneButton_->setAccessibilityIdentifier(doneButton_->identifier());
  // The character 0x1B is Escape, so the key presses Done and takes the same path as a click.
  doneButton_->setKeyEquivalent("\x1b");
  doneButton_->onAction = [this](platform::Control&) { doneTapped(); };
  content_->addView(std::static_pointer_cast<platform::View>(doneStack().shared_from_this()));
}

void SlidingPage::setDrawsEdge(bool on) {
  if (drawsEdge_ == on) return;
  drawsEdge_ = on;
  setNeedsDisplay();
}

// Hands out the one stack that carries Done, making it on the first call. The fixed section width
// gives the trailing alignment room to push the button to the far edge.
platform::StackView& SlidingPage::doneStack() {
  if (!doneStack_) {
    doneStack_ = makeTrailingStack(doneButton_);
    doneStack_->setTranslatesAutoresizingMaskIntoConstraints(false);
    LayoutConstraint::activate({platform::widthAnchor(*doneStack_).equalToConstant(sectionWidth_)});
  }
  return *doneStack_;
}

// For pages without a footer. The stack leaves both the arranged list and the view tree before it
// is added again, so it stands once in the content, after the later rows.
void SlidingPage::moveDoneToEnd() {
  auto stack = std::static_pointer_cast<platform::View>(doneStack().shared_from_this());
  content_->stack().removeArrangedSubview(stack.get());
  stack->removeFromSuperview();
  content_->addView(stack);
}

// `leading` must not be null, because the constraints below dereference it and it sets the
// footer's height; `trailing` may be null, and then only Done and `leading` are placed.
void SlidingPage::setFooter(platform::ViewRef leading, platform::ViewRef trailing) {
  // The old stack is taken out only if it was made, and the button is then detached from its old
  // parent so that the footer can become its superview.
  if (doneStack_) {
    content_->stack().removeArrangedSubview(doneStack_.get());
    doneStack_->removeFromSuperview();
  }
  doneButton_->removeFromSuperview();
  footer_ = std::make_shared<platform::View>();
  footer_->setTranslatesAutoresizingMaskIntoConstraints(false);
  for (auto& view : {leading, std::static_pointer_cast<platform::View>(doneButton_), trailing}) {
    if (!view) continue;
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    footer_->addSubview(view);
  }
  content_->addView(footer_);
  std::vector<platform::ConstraintRef> constraints = {
      platform::widthAnchor(*footer_).equalToConstant(sectionWidth_),
      platform::leadingAnchor(*leading).equalTo(platform::leadingAnchor(*footer_)),
      platform::topAnchor(*leading).equalTo(platform::topAnchor(*footer_)),
      platform::bottomAnchor(*leading).equalTo(platform::bottomAnchor(*footer_)),
      platform::centerXAnchor(*doneButton_).equalTo(platform::centerXAnchor(*footer_)),
      // The footer is exactly as tall as the leading control, so centring on the footer centres
      // on that control; the layout solves a view only against its superview, not its siblings.
      platform::centerYAnchor(*doneButton_).equalTo(platform::centerYAnchor(*footer_)),
  };
  // These constraints dereference `trailing`, so they are added only when it was given.
  if (trailing) {
    constraints.push_back(platform::trailingAnchor(*trailing).equalTo(platform::trailingAnchor(*footer_)));
    constraints.push_back(platform::centerYAnchor(*trailing).equalTo(platform::centerYAnchor(*footer_)));
  }
  LayoutConstraint::activate(constraints);
}

// Only stores the value: it neither moves the page nor asks for a redraw.
void SlidingPage::setGlideOffset(std::optional<double> offset) { glideOffset_ = offset; }

// The order matters: a handler of `onDone` that reads the page's values must find the edited field
// already committed. A page that is in no window skips the commit but still reports Done.
void SlidingPage::doneTapped() {
  // A field being edited commits its value before the page goes.
  if (auto* host = window()) host->endEditingFor(nullptr);
  if (onDone) onDone(*this);
}

void SlidingPage::layout() { View::layout(); }

platform::Size SlidingPage::fittingSize() const {
  platform::Size size = content_->fittingSize();
  return {size.width, size.height + edgeInset};
}

// Paints back to front: shadow, opaque body, then the optional edge line. The y axis points up
// here, so the page's top edge lies `edgeInset` below `maxY`; with bounds from 0 to 300 it is at
// 292.5.
void SlidingPage::draw(platform::GraphicsContext& context, const platform::Rect&) {
  platform::Rect b = bounds();
  double edge = b.maxY() - edgeInset;
  platform::Path body;
  body.moveTo({b.maxX(), edge});
  body.lineTo({b.minX(), edge});
  body.lineTo({b.minX(), b.minY()});
  body.lineTo({b.maxX(), b.minY()});
  body.close();
  // The shadow shows only above the top edge: below it the opaque body covers it. Its blur is
  // worked out for a strip along the edge, deeper than the blur reaches, rather than for the
  // whole page at every frame of a glide; the body is then filled over it without one.
  double reach = 4 * qor::QorSettingsWave::shadowBlur + 2 * qor::QorSettingsWave::shadowOffset + 8;
  // The strip hangs down from the edge by `reach`, but stops at the page's bottom, so on a page
  // shorter than that it is no deeper than the body that covers it.
  platform::Path strip;
  strip.moveTo({b.maxX(), edge});
  strip.lineTo({b.minX(), edge});
  strip.lineTo({b.minX(), std::max(b.minY(), edge - reach)});
  strip.lineTo({b.maxX(), std::max(b.minY(), edge - reach)});
  strip.close();
  qor::fillWithShadow(context, strip, platform::Color::clear(), qor::QorSettingsWave::shadowColor().resolved(),
                      qor::QorSettingsWave::shadowOffset, qor::QorSettingsWave::shadowBlur);
  context.setFillColor(qor::QorWindowColors::backdrop().resolved());
  context.fill(body);
  // Stroked last, since the body's fill would otherwise cover the half of the line that lies below
  // the edge.
  if (drawsEdge_) {
    platform::Path line;
    line.moveTo({b.maxX(), edge});
    line.lineTo({b.minX(), edge});
    context.setStrokeColor(qor::QorSettingsWave::lineColor().resolved());
    context.setLineWidth(qor::QorSettingsWave::lineWidth);
    context.stroke(line);
  }
}

// The label is pinned to the view's top and bottom, so the header gets its height from the text
// while its width stays fixed and the title stays centred.
platform::ViewRef makePageTitle(const std::string& text, double width) {
  auto label = platform::TextField::label(text);
  label->setFont(platform::Font::system(13, platform::FontWeight::semibold));
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  auto view = std::make_shared<platform::View>();
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  view->addSubview(label);
  LayoutConstraint::activate({platform::widthAnchor(*view).equalToConstant(width),
                              platform::centerXAnchor(*label).equalTo(platform::centerXAnchor(*view)),
                              platform::topAnchor(*label).equalTo(platform::topAnchor(*view)),
                              platform::bottomAnchor(*label).equalTo(platform::bottomAnchor(*view))});
  return view;
}

// Two stacks are nested because the vertical one aligns its rows at the trailing edge: when it is
// made wider than the control, the inner row moves to that edge whole.
std::shared_ptr<platform::StackView> makeTrailingStack(platform::ViewRef control) {
  auto row = std::make_shared<platform::StackView>();
  row->setOrientation(platform::StackView::Orientation::horizontal);
  row->setAlignment(platform::StackView::Alignment::centerY);
  row->setSpacing(4);
  row->addArrangedSubview(std::move(control));
  auto stack = std::make_shared<platform::StackView>();
  stack->setOrientation(platform::StackView::Orientation::vertical);
  stack->setAlignment(platform::StackView::Alignment::trailing);
  stack->setSpacing(4);
  stack->addArrangedSubview(row);
  return stack;
}

namespace {

// A setting's row: its texts at the leading edge and its control at the trailing edge, whatever
// width the row is given (the text stack takes up the room between them).
class SettingRowStack final : public platform::StackView {
 public:
  // Lets the ordinary stack layout run first, then changes only the last view's x, so its size and
  // vertical centring are kept. In a row 400 wide with a right inset of 14, a control 30 wide ends
  // up at 400 - 14 - 30 = 356.
  void layout() override {
    platform::StackView::layout();
    const auto& views = arrangedSubviews();
    // With fewer than two views there is no text and control pair to push apart.
    if (views.size() < 2) return;
    platform::View& control = *views.back();
    platform::Rect frame = control.frame();
    frame.origin.x = bounds().size.width - edgeInsets().right - frame.size.width;
    control.setFrame(frame);
  }
};

}  // namespace

std::shared_ptr<platform::StackView> makeSettingRow(const std::string& title, std::shared_ptr<platform::TextField> note,
                                                    platform::ViewRef control, double width) {
  auto titleLabel = platform::TextField::label(title);
  titleLabel->setFont(platform::Font::system(13));
  note->setFont(platform::Font::system(11));
  note->setTextColor(platform::DynamicColor::secondaryLabel());
  note->setWraps(true);
  note->setMaximumNumberOfLines(2);
  auto texts = std::make_shared<platform::StackView>();
  texts->setOrientation(platform::StackView::Orientation::vertical);
  texts->setAlignment(platform::StackView::Alignment::leading);
  texts->setSpacing(2);
  texts->addArrangedSubview(titleLabel);
  texts->addArrangedSubview(note);
  auto row = std::make_shared<SettingRowStack>();
  row->setOrientation(platform::StackView::Orientation::horizontal);
  row->setAlignment(platform::StackView::Alignment::centerY);
  row->setSpacing(4);
  row->addArrangedSubview(texts);
  row->addArrangedSubview(control);
  row->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The note wraps beside the control, never under it: the row's width less the box's insets,
  // the control and the gap between them.
  double controlWidth = control->fittingSize().width;
  // For a width of 400 and a control 30 wide this gives 400 - 28 - 30 - 4 = 338. The floor of 1
  // keeps the limit positive when the control leaves no room. The control is measured once, here,
  // so one that changes width later does not move the limit by itself.
  note->setPreferredMaxLayoutWidth(std::max(1.0, width - 28 - controlWidth - row->spacing()));
  return row;
}

// The trailing constant is negated because a positive one would push the view past the container's
// edge. With a width of 400 and an inset of 20 the view becomes 380 wide; without a width, the
// container's width is left to the other constraints around it.
platform::ViewRef makeInsetContainer(platform::ViewRef view, std::optional<double> width, double trailingInset) {
  auto container = std::make_shared<platform::View>();
  container->setTranslatesAutoresizingMaskIntoConstraints(false);
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  container->addSubview(view);
  std::vector<platform::ConstraintRef> constraints = {
      platform::leadingAnchor(*view).equalTo(platform::leadingAnchor(*container)),
      platform::topAnchor(*view).equalTo(platform::topAnchor(*container)),
      platform::bottomAnchor(*view).equalTo(platform::bottomAnchor(*container)),
      platform::trailingAnchor(*view).equalTo(platform::trailingAnchor(*container), -trailingInset)};
  if (width) {
    constraints.push_back(platform::widthAnchor(*container).equalToConstant(*width));
  }
  LayoutConstraint::activate(constraints);
  return container;
}

}  // namespace kivo
