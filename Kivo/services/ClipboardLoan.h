#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/system/Pasteboard.h"

namespace kivo {

// Kivo lends itself the general pasteboard to type text into another app: it saves what is
// there, puts the text on it marked transient and concealed (so no clipboard history, ours or a
// Linux clipboard manager's, keeps it), and a quarter of a second after the paste puts the
// saved contents back, unless someone copied meanwhile. Main thread only.
class ClipboardLoan final {
 public:
  static constexpr std::chrono::milliseconds delay{250};
  // What is saved to be put back: read within this time in all, each flavour at most this large.
  static constexpr std::chrono::milliseconds snapshotWait{2000};
  static constexpr std::size_t largestSaved = std::size_t{256} << 20;

  ClipboardLoan(platform::Pasteboard& pasteboard, platform::RunLoop& mainQueue);

  // The general pasteboard, lent on the main queue.
  static ClipboardLoan& shared();

  // Lends the pasteboard; answers the loan's number.
  std::int64_t write(std::string_view text);
  // After the delay, on the loop: puts back the saved contents when this is still the latest
  // loan and nobody wrote since; then `done`.
  void restoreLater(std::int64_t loan, std::function<void()> done);

  platform::Pasteboard& pasteboard() { return pasteboard_; }

 private:
  std::vector<platform::PasteboardItem> snapshot();
  void restore(std::int64_t loan);

  platform::Pasteboard& pasteboard_;
  platform::RunLoop& mainQueue_;
  std::optional<std::vector<platform::PasteboardItem>> saved_;
  std::int64_t written_ = -1;
  std::int64_t latest_ = 0;
};

}  // namespace kivo
