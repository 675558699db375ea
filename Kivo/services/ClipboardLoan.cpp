#include "Kivo/services/ClipboardLoan.h"

#include <algorithm>
#include <string>

#include "Kivo/services/ClipboardOwnWrites.h"
#include "platform/foundation/Log.h"

namespace kivo {

namespace T = platform::PasteboardType;

namespace {
const platform::Logger& insertLog() {
  static const platform::Logger log("dk.brenvald.kivo", "insert");
  return log;
}
}  // namespace

ClipboardLoan::ClipboardLoan(platform::Pasteboard& pasteboard, platform::RunLoop& mainQueue)
    : pasteboard_(pasteboard), mainQueue_(mainQueue) {}

ClipboardLoan& ClipboardLoan::shared() {
  static ClipboardLoan loan(platform::Pasteboard::general(), platform::mainQueue());
  return loan;
}

std::vector<platform::PasteboardItem> ClipboardLoan::snapshot() {
  // The main thread waits while another program hands its contents over: no longer than the
  // bound in all, and for no flavour larger than the largest clip the history keeps. What
  // does not come is left out of what is put back.
  const auto deadline = std::chrono::steady_clock::now() + snapshotWait;
  std::vector<platform::PasteboardItem> items;
  auto types = pasteboard_.itemTypes();
  for (std::size_t index = 0; index < types.size(); ++index) {
    platform::PasteboardItem item;
    for (const auto& type : types[index]) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      auto data = pasteboard_.dataWithin(index, type, largestSaved, std::max(left, std::chrono::milliseconds::zero()));
      if (data) {
        item.flavours.push_back({type, std::move(*data)});
      } else if (data.error() != platform::Pasteboard::ReadFailure::absent) {
        insertLog().notice("udklipsholderens " + type + " kommer ikke tilbage efter indsætningen: " +
                           (data.error() == platform::Pasteboard::ReadFailure::tooLarge ? "for stor" : "for sen"));
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::int64_t ClipboardLoan::write(std::string_view text) {
  // While an earlier loan's text is still there, its snapshot is the user's contents.
  if (!saved_ || pasteboard_.changeCount() != written_) saved_ = snapshot();
  const std::string types[] = {std::string(T::plainText), std::string(T::transient), std::string(T::concealed)};
  pasteboard_.declareTypes(types);
  const std::span<const std::uint8_t> none;
  bool written = pasteboard_.setData(T::plainText, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  written = pasteboard_.setData(T::transient, none) && written;
  written = pasteboard_.setData(T::concealed, none) && written;
  (void)written;  // a pasteboard taken from us meanwhile shows in the change count at restore
  written_ = pasteboard_.changeCount();
  return ++latest_;
}

void ClipboardLoan::restoreLater(std::int64_t loan, std::function<void()> done) {
  mainQueue_.after(delay, [this, loan, done = std::move(done)] {
    restore(loan);
    if (done) done();
  });
}

void ClipboardLoan::restore(std::int64_t loan) {
  if (loan != latest_) return;  // a newer loan restores
  if (pasteboard_.changeCount() != written_) {
    saved_.reset();  // someone copied meanwhile: their contents stay
    return;
  }
  if (!saved_) return;
  const std::int64_t cleared = pasteboard_.clearContents();
  ClipboardOwnWrites::shared().withState(
      [&](ClipboardOwnWrites::State& state) { state.recordWritten(cleared, pasteboard_.name()); });
  if (!saved_->empty()) (void)pasteboard_.writeItems(*saved_);
  saved_.reset();
}

}  // namespace kivo
