#pragma once

#include "platform/foundation/RunLoop.h"

namespace platform {

// Control-C, a polite termination and a closed terminal end a program's run loop, so that the
// end of the run restores what the program changed. Made first thing in main, before any thread
// starts: the signals are blocked for this thread and every thread made after it, and read from
// a descriptor instead of interrupting whatever runs.
class TerminationSignals final {
 public:
  TerminationSignals();
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // From now on a signal stops the loop. Nothing happens when the descriptor could not be made.
  void stopOnSignal(RunLoop& loop);

 private:
  int descriptor_ = -1;
  RunLoop* loop_ = nullptr;
  RunLoop::SourceId source_ = 0;
};

}  // namespace platform
