#pragma once

#include "platform/ui/TextField.h"

namespace platform {

// A field for a search text: a rounded field with a magnifying glass at its start and, while
// it holds text, a clear button at its end. It sends its action at every change a person makes
// (typing, deleting, clearing) and on Return, so that a list can follow the text as it is typed.
class SearchField final : public TextField {
 public:
  explicit SearchField(std::string text = {});

  // Where the clear button is, in the field's bounds; empty while there is nothing to clear.
  Rect cancelButtonRect() const;

  Rect textRect() const override;
  void draw(GraphicsContext& context, const Rect& dirtyRect) override;
  void mouseDown(const Event& event) override;
  void textDidChange(TextView& editor) override;

 protected:
  Size textInset() const override { return {7, 3}; }

 private:
  static constexpr double iconRoom = 20;
};

}  // namespace platform
