/*
 * Lays out a settings row by hand: title and note on the left, a control at the trailing edge. The
 * row's width is fixed by a constraint, while its height comes from the intrinsic size, measured
 * from the same texts and control that layout() then places.
 */
#include "KivoSettings/pages/NoteRow.h"

#include <algorithm>

#include "platform/ui/LayoutConstraint.h"

namespace kivo {

namespace {
constexpr double gap = 16;  // between the note's wrapping width and the control
}

// The note's wrapping width is set here, before any layout, since its height depends on it: a
// width of 400 and a control of 100 leave 284. It never drops below 60.
NoteRow::NoteRow(const std::string& title, std::shared_ptr<WrappingLabel> note, platform::ViewRef control, double width,
                 std::optional<double> controlWidth)
    : title_(platform::TextField::label(title)),
      note_(std::move(note)),
      control_(std::move(control)),
      width_(width),
      controlWidth_(controlWidth) {
  title_->setFont(platform::Font::system(13));
  note_->setPreferredMaxLayoutWidth(std::max(60.0, width - controlSize().width - gap));
  // layout() sets the children's frames directly, so they keep autoresizing translation; the row
  // itself is placed by constraints.
  for (auto& view : {std::static_pointer_cast<platform::View>(title_), std::static_pointer_cast<platform::View>(note_), control_}) {
    view->setTranslatesAutoresizingMaskIntoConstraints(true);
    addSubview(view);
  }
  setTranslatesAutoresizingMaskIntoConstraints(false);
  platform::LayoutConstraint::activate({platform::widthAnchor(*this).equalToConstant(width)});
}

platform::Size NoteRow::controlSize() const {
  platform::Size size = control_->fittingSize();
  if (controlWidth_) size.width = *controlWidth_;
  return size;
}

double NoteRow::textsHeight() const {
  double height = title_->fittingSize().height;
  // A hidden or empty note adds neither height nor spacing. The 2 must match the one in layout(),
  // or the texts sit off centre.
  if (!note_->isHidden() && !note_->text().empty()) height += 2 + note_->intrinsicContentSize().height;
  return height;
}

platform::Size NoteRow::intrinsicContentSize() const {
  return {width_, std::max(textsHeight(), controlSize().height)};
}

void NoteRow::layout() {
  platform::Size bounds = this->bounds().size;
  platform::Size control = controlSize();
  double textWidth = std::max(0.0, bounds.width - control.width - gap);
  // With a height of 40, a title of 16 and a note of 14, the texts take 32, so the title starts at
  // 4 and the note at 22.
  double y = (bounds.height - textsHeight()) / 2;
  platform::Size title = title_->fittingSize();
  title_->setFrame({0, y, std::min(title.width, textWidth), title.height});
  y += title.height + 2;
  platform::Size note = note_->intrinsicContentSize();
  note_->setFrame({0, y, std::min(note.width, textWidth), note.height});
  control_->setFrame({bounds.width - control.width, (bounds.height - control.height) / 2, control.width, control.height});
}

std::shared_ptr<WrappingLabel> makeRowNote(const std::string& text) {
  auto note = std::make_shared<WrappingLabel>(text);
  note->setFont(platform::Font::system(11));
  note->setTextColor(platform::DynamicColor::secondaryLabel());
  return note;
}

}  // namespace kivo
