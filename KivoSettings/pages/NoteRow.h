#pragma once

#include <memory>
#include <optional>
#include <string>

#include "KivoSettings/controls/WrappingLabel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace kivo {

// A setting row whose note may be long: the title and, under it, the note wrapped short of the
// control, with the control at the trailing edge, centred on the texts. The row is as tall as
// its texts or its control, whichever is taller, and follows a note whose text changes.
class NoteRow final : public platform::View {
 public:
  // `controlWidth`: the control's width where its natural one is not wanted (a short field).
  NoteRow(const std::string& title, std::shared_ptr<WrappingLabel> note, platform::ViewRef control, double width,
          std::optional<double> controlWidth = std::nullopt);

  WrappingLabel& note() { return *note_; }

  bool isFlipped() const override { return true; }
  platform::Size intrinsicContentSize() const override;
  void layout() override;

 private:
  double textsHeight() const;
  platform::Size controlSize() const;
  std::shared_ptr<platform::TextField> title_;
  std::shared_ptr<WrappingLabel> note_;
  platform::ViewRef control_;
  double width_;
  std::optional<double> controlWidth_;
};

// The secondary 11-point note of a row.
std::shared_ptr<WrappingLabel> makeRowNote(const std::string& text);

}  // namespace kivo
