#include "KivoSettings/pages/FolderRowView.h"

#include "KivoSettings/pages/PathLineField.h"
#include "platform/ui/LayoutConstraint.h"

namespace kivo {

using platform::LayoutConstraint;

namespace {

constexpr double leadingInset = 9;
constexpr double trailingInset = 23;
constexpr double iconSize = 20;
constexpr double iconSpacing = 8;

}  // namespace

FolderRowView::FolderRowView(std::string identifier, double height)
    : FolderRowView(std::make_shared<platform::View>(), std::move(identifier), height) {}

FolderRowView::FolderRowView(std::shared_ptr<platform::View> holder, std::string identifier, double height)
    : ListRowView(holder),
      holder_(std::move(holder)),
      icon_(std::make_shared<platform::ImageView>()),
      text_(std::make_shared<platform::StackView>()) {
  setIdentifier(std::move(identifier));
  icon_->setImageScaling(platform::ImageView::Scaling::proportionallyUpOrDown);
  text_->setOrientation(platform::StackView::Orientation::vertical);
  // The holder pins icon and text to itself, so that the text gets exactly the room the row
  // leaves it and a long path is shortened rather than running under the scroller.
  for (auto& view : {std::static_pointer_cast<platform::View>(icon_), std::static_pointer_cast<platform::View>(text_)}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    holder_->addSubview(view);
  }
  LayoutConstraint::activate(
      {platform::heightAnchor(*holder_).equalToConstant(height),
       platform::widthAnchor(*icon_).equalToConstant(iconSize), platform::heightAnchor(*icon_).equalToConstant(iconSize),
       platform::leadingAnchor(*icon_).equalTo(platform::leadingAnchor(*holder_), leadingInset),
       platform::centerYAnchor(*icon_).equalTo(platform::centerYAnchor(*holder_))});
  setImageView(icon_);
}

void FolderRowView::configure(const FileSearchOverlay::RowModel& model, const std::string& home) {
  if (model_ && *model_ == model) return;
  model_ = model;
  auto stack = makeTextStack(FileSearchOverlay::displayName(model.folder, home), model.path,
                             FileSearchOverlay::detailsLine(FileSearchOverlay::representativeRule(model), home));
  auto* title = stack->arrangedSubviews().front().get();
  std::string titleIdentifier = "kivo.fileSearchOverlay.folder." + model.folder;
  title->setIdentifier(titleIdentifier);
  title->setAccessibilityIdentifier(titleIdentifier);
  text_->removeFromSuperview();
  text_ = stack;
  text_->setTranslatesAutoresizingMaskIntoConstraints(false);
  holder_->addSubview(text_);
  // Both lines take the whole width left of the trailing inset: the name cuts its end, the
  // path its middle, and neither overlaps the next row or the scroller.
  // Every line as wide as the stack, so the path line fits itself to that room.
  text_->setAlignment(platform::StackView::Alignment::width);
  std::vector<platform::ConstraintRef> constraints{
      platform::leadingAnchor(*text_).equalTo(platform::leadingAnchor(*holder_), leadingInset + iconSize + iconSpacing),
      platform::trailingAnchor(*text_).equalTo(platform::trailingAnchor(*holder_), -trailingInset),
      platform::centerYAnchor(*text_).equalTo(platform::centerYAnchor(*holder_))};
  LayoutConstraint::activate(constraints);
  auto fields = textFields();
  if (!fields.empty()) setTextField(std::static_pointer_cast<platform::TextField>(text_->arrangedSubviews().front()));
}

std::vector<platform::TextField*> FolderRowView::textFields() const {
  std::vector<platform::TextField*> fields;
  for (const auto& view : text_->arrangedSubviews()) {
    if (auto* field = dynamic_cast<platform::TextField*>(view.get())) fields.push_back(field);
    if (fields.size() == 2) break;
  }
  return fields;
}

}  // namespace kivo
