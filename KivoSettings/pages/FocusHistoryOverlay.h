#pragma once

#include <memory>
#include <string>
#include <vector>

#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/controls/SlidingPage.h"
#include "core/models/FocusSession.h"
#include "core/models/FocusTimer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace kivo {

// The finished focus periods, newest first as Kivo sends them: a title and a detail line each.
// Read only; the window fills `sessions` and calls reloadRows.
class FocusHistoryOverlay final : public SlidingPage {
 public:
  static constexpr double listHeight = 382.5;
  static constexpr double rowHeight = 45;

  FocusHistoryOverlay(platform::ViewRef header, double sectionWidth);

  std::vector<FocusSession> sessions;
  void reloadRows();
  // The ending time, the entry's name when a note titles the row, the time worked, "Stopped".
  static std::string detailText(const FocusSession& session);

  platform::StackView& rowsStack() { return *rowsStack_; }
  platform::ScrollView& scrollView() { return *scrollView_; }
  platform::TextField& emptyLabel() { return *emptyLabel_; }

 private:
  platform::ViewRef makeRow(const FocusSession& session, std::size_t index);

  std::shared_ptr<ListBoxView> listBox_;
  std::shared_ptr<platform::ScrollView> scrollView_;
  std::shared_ptr<FlippedStackView> rowsStack_;
  std::shared_ptr<platform::TextField> emptyLabel_;
};

}  // namespace kivo
