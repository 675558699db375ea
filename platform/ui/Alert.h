#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Window.h"

namespace platform {

class AlertWindow;

// A question put to a person: a message, an explanation, an optional view of the owner's
// (fields, check boxes) and buttons, shown as a sheet on a window. The first button is the
// default (Return) and answers firstButtonReturn, the next ones 1001, 1002, …; a button titled
// "Cancel" answers Escape. The sheet ends with the code of the button pressed (or the code its
// owner gives endSheet) and the completion hears it.
class Alert final {
 public:
  enum class Style { warning, informational, critical };
  static constexpr int firstButtonReturn = 1000;
  static constexpr int secondButtonReturn = 1001;
  static constexpr int thirdButtonReturn = 1002;

  Alert();
  ~Alert();
  Alert(const Alert&) = delete;
  Alert& operator=(const Alert&) = delete;

  const std::string& messageText() const { return message_; }
  void setMessageText(std::string text);
  const std::string& informativeText() const { return informative_; }
  void setInformativeText(std::string text);
  Style alertStyle() const { return style_; }
  void setAlertStyle(Style style);

  std::shared_ptr<Button> addButtonWithTitle(std::string title);
  const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }
  View* accessoryView() const { return accessory_.get(); }
  void setAccessoryView(ViewRef view);
  // The view that has the keyboard when the alert appears (else the first button).
  void setInitialFirstResponder(View* view) { initialResponder_ = view; }

  // The alert's window, laid out for what has been set so far (again only after a change).
  Window& window();
  void layout();

  // Shows the alert as a sheet of `parent`; false when the window has a sheet already.
  bool beginSheetModal(Window& parent, std::function<void(int returnCode)> completion);

 private:
  std::string message_;
  std::string informative_;
  Style style_ = Style::warning;
  std::vector<std::shared_ptr<Button>> buttons_;
  ViewRef accessory_;
  WeakHandle<View> initialResponder_;
  std::shared_ptr<AlertWindow> window_;
  bool needsLayout_ = true;
};

}  // namespace platform
