/*
 * Runs one focus session at a time as a chain of deadlines checked by a repeating timer. start()
 * sets the first deadline, takes a power assertion and starts the timer; tick() ends phases that
 * are due and moves on to the next. A run leaves either through tick() when no phase follows or
 * through finish() when cut short, and both write the time worked to the history. The callbacks
 * run synchronously inside these calls.
 */
#include "Kivo/services/FocusTimerService.h"

#include <cmath>

namespace kivo {

namespace {

platform::PlistDate later(platform::PlistDate date, std::int64_t seconds) {
  return {date.secondsSinceReferenceDate + static_cast<double>(seconds)};
}

}  // namespace

FocusTimerService::FocusTimerService(platform::UserDefaults& defaults, platform::PowerAssertions& assertions,
                                     platform::RunLoop& loop)
    : defaults_(defaults), assertions_(assertions), loop_(loop) {}

FocusTimerService::~FocusTimerService() {
  stopClock();
  release();
}

void FocusTimerService::start(const FocusPreset& preset, const std::string& note) {
  // Ends the earlier run first, so its work is recorded and its timer and assertion are given back
  // before new ones are taken.
  if (running_) stop();
  Running running;
  running.run = FocusRun(preset, note, FocusPhase::work, 1);
  running.deadline = later(loop_.clock().now(), preset.seconds(FocusPhase::work));
  platform::PowerAssertionRequest request;
  request.type = std::string(assertionType);
  request.name = "Kivo";
  request.details = preset.name;
  request.reason = "Kivo is timing a focus session.";
  // A refused assertion leaves 0, which release() skips; the run goes on without it.
  if (auto made = assertions_.create(request)) running.assertion = *made;
  running_ = std::move(running);
  clock_ = loop_.every(tickInterval, [this] { tick(); });
  if (onChange) onChange();
}

// Needs a run in progress. Rounds up, so 0.2 seconds left still reads 1, and 0 appears only once
// the deadline is reached.
std::int64_t FocusTimerService::remaining() const {
  double left = running_->deadline.secondsSinceReferenceDate - loop_.clock().now().secondsSinceReferenceDate;
  if (left <= 0) return 0;
  return static_cast<std::int64_t>(std::ceil(left));
}

std::optional<FocusRun> FocusTimerService::currentRun() const {
  if (!running_) return std::nullopt;
  FocusRun run = running_->run;
  run.remaining = remaining();
  return run;
}

void FocusTimerService::tick() {
  if (!running_) return;
  const double now = loop_.clock().now().secondsSinceReferenceDate;
  // Every phase that has come due ends, in order, even after a long pause of the loop.
  while (running_ && running_->deadline.secondsSinceReferenceDate <= now) {
    FocusRun ended = running_->run;
    ended.remaining = 0;
    // A work phase that comes due counts in full; breaks add nothing.
    if (ended.phase == FocusPhase::work) running_->workedSeconds += std::max<std::int64_t>(0, ended.preset.workSeconds);
    std::optional<FocusRun> next = ended.next();
    if (onExpire) onExpire(ended, next ? std::optional<FocusPhase>(next->phase) : std::nullopt);
    if (!running_) return;  // the callback ended the run
    if (next) {
      running_->run = *next;
      // Counted from the old deadline, not from now: if work was due at 1500 and the tick comes at
      // 1503, a 300-second break still ends at 1800.
      running_->deadline = later(running_->deadline, next->preset.seconds(next->phase));
      continue;
    }
    std::int64_t worked = running_->workedSeconds;
    stopClock();
    // Must come before running_ is reset, because the assertion's id is stored there.
    release();
    running_.reset();
    record(ended, worked, true);
    if (onChange) onChange();
    return;
  }
  if (onTick) onTick();
}

// Cuts the run short and credits the part of the current work phase already done: with 1500
// seconds of work and 600 left, 900 are added. In a break only the earlier work phases count. Does
// nothing without a run.
void FocusTimerService::finish(bool notify) {
  if (!running_) return;
  std::int64_t worked = running_->workedSeconds;
  if (running_->run.phase == FocusPhase::work) {
    std::int64_t done = std::max<std::int64_t>(0, running_->run.preset.workSeconds) - remaining();
    if (done > 0) worked += done;
  }
  FocusRun ended = running_->run;
  ended.remaining = remaining();
  release();
  running_.reset();
  stopClock();
  record(ended, worked, false);
  if (notify && onChange) onChange();
}

// Silences finish() and reports the change itself, so onChange fires once, and not at all when
// nothing was running.
void FocusTimerService::stop() {
  bool was = running_.has_value();
  finish(false);
  if (was || running_) {
    if (onChange) onChange();
  }
}

// Puts the session at the front of the stored history, newest first. Runs with less than one
// second of work leave no entry.
void FocusTimerService::record(const FocusRun& run, std::int64_t worked, bool completed) {
  if (worked < 1) return;
  std::vector<FocusSession> history = FocusTimer::history(defaults_);
  FocusSession session;
  session.preset = run.preset.name;
  session.note = run.note;
  session.workedSeconds = worked;
  session.completed = completed;
  session.endedAt = loop_.clock().now();
  history.insert(history.begin(), session);
  FocusTimer::setHistory(defaults_, history);
}

void FocusTimerService::stopClock() {
  if (clock_ != 0) loop_.cancel(clock_);
  clock_ = 0;
}

void FocusTimerService::release() {
  if (running_ && running_->assertion != 0) {
    (void)assertions_.release(running_->assertion);
    running_->assertion = 0;
  }
}

}  // namespace kivo
