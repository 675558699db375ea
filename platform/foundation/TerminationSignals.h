#pragma once

#include "platform/foundation/RunLoop.h"

namespace platform {

// Control-C, a polite termination and a closed terminal end a program's run loop, so that the
// end of the run restores what the program changed. Made early in main. The signals are caught
// by a handler that only writes a byte to a pipe the loop reads; none is blocked, so that no
// thread's mask, and so no mask of the programs this one or its libraries start, holds them
// back (an inherited block would leave those programs deaf to a polite end). Calls interrupted
// by the handler restart where the system allows; the rest see EINTR, as they may anyway.
class TerminationSignals final {
 public:
  TerminationSignals();
  // The signals' default actions come back, after the run's end has been restored.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // From now on a signal stops the loop. Nothing happens when the pipe could not be made.
  void stopOnSignal(RunLoop& loop);

 private:
  bool installed_ = false;
  RunLoop* loop_ = nullptr;
  RunLoop::SourceId source_ = 0;
};

}  // namespace platform
