#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

using std::chrono::nanoseconds;

bool onProcessMainThread() { return ::syscall(SYS_gettid) == ::getpid(); }

}  // namespace

struct RunLoop::State {
  struct Timer {
    nanoseconds due;
    nanoseconds interval;  // zero for a one-shot timer
    std::shared_ptr<Work> work;
  };
  struct Source {
    int fileDescriptor;
    std::shared_ptr<std::function<void(unsigned)>> ready;
  };

  explicit State(Clock& c) : clock(c), manual(dynamic_cast<ManualClock*>(&c) != nullptr) {}

  Clock& clock;
  const bool manual;

  std::mutex mutex;
  std::deque<Work> posted;
  std::map<TimerId, Timer> timers;
  std::map<SourceId, Source> sources;
  std::uint64_t nextId = 1;

  int wakeDescriptor = -1;
  std::atomic<bool> stopRequested{false};
  std::atomic<std::thread::id> runner{};
  std::thread::id home = std::this_thread::get_id();
  bool homeIsProcessMainThread = false;
  bool woken = false;  // whether the last pass was woken by a post, timer or source change

  void wake() {
    // The thread running the loop looks at its posts and timers before it waits again: only
    // another thread has to rouse it. A blinking caret's every step adds its next one.
    if (!manual && runner.load() == std::this_thread::get_id()) return;
    std::uint64_t one = 1;
    // A full counter already means a pending wake; nothing is lost by a failed write.
    [[maybe_unused]] auto written = ::write(wakeDescriptor, &one, sizeof one);
  }

  void clearWake() {
    std::uint64_t value = 0;
    [[maybe_unused]] auto read = ::read(wakeDescriptor, &value, sizeof value);
  }

  std::size_t runPosted() {
    std::deque<Work> batch;
    {
      std::lock_guard lock(mutex);
      // Most passes find nothing posted; a fresh deque's room is not worth making for them.
      if (posted.empty()) return 0;
      batch.swap(posted);
    }
    for (auto& work : batch) {
      work();
    }
    return batch.size();
  }

  // Fires every timer due now, earliest first, each at most once. Timers made while firing wait
  // for the next pass, so a timer that schedules another with no delay, or a repeating one whose
  // work moves the clock, cannot hold the loop forever.
  std::size_t fireTimers() {
    std::size_t fired = 0;
    std::vector<TimerId> firedIds;
    TimerId boundary;
    {
      std::lock_guard lock(mutex);
      boundary = nextId;
    }
    for (;;) {
      std::shared_ptr<Work> work;
      {
        std::lock_guard lock(mutex);
        nanoseconds now = clock.monotonic();
        auto earliest = timers.end();
        for (auto it = timers.begin(); it != timers.end(); ++it) {
          if (it->first < boundary && it->second.due <= now &&
              std::find(firedIds.begin(), firedIds.end(), it->first) == firedIds.end() &&
              (earliest == timers.end() || it->second.due < earliest->second.due)) {
            earliest = it;
          }
        }
        if (earliest == timers.end()) {
          break;
        }
        work = earliest->second.work;
        firedIds.push_back(earliest->first);
        if (earliest->second.interval > nanoseconds::zero()) {
          // A repeating timer that fell behind fires once and keeps its rhythm from its first
          // due time, rather than firing once for every interval it missed.
          auto& timer = earliest->second;
          auto missed = (now - timer.due) / timer.interval;
          timer.due += timer.interval * (missed + 1);
        } else {
          timers.erase(earliest);
        }
      }
      (*work)();
      ++fired;
    }
    return fired;
  }

  std::optional<nanoseconds> nextTimerDelay() {
    std::lock_guard lock(mutex);
    if (!posted.empty()) {
      return nanoseconds::zero();
    }
    std::optional<nanoseconds> earliest;
    for (auto& [id, timer] : timers) {
      if (!earliest || timer.due < *earliest) {
        earliest = timer.due;
      }
    }
    if (!earliest) {
      return std::nullopt;
    }
    return std::max(nanoseconds::zero(), *earliest - clock.monotonic());
  }

  // Waits at most `limit` (none: without limit) for a descriptor, then serves the ready ones.
  std::size_t pollSources(std::optional<nanoseconds> limit) {
    // A loop watches a few descriptors: they are gathered on the stack, without an allocation at
    // every wake-up, unless there are more.
    constexpr std::size_t few = 16;
    std::array<pollfd, few> fewDescriptors;
    std::array<SourceId, few> fewIds;
    std::vector<pollfd> manyDescriptors;
    std::vector<SourceId> manyIds;
    std::span<pollfd> descriptors;
    std::span<SourceId> ids;
    {
      std::lock_guard lock(mutex);
      std::size_t count = sources.size() + 1;
      if (count <= few) {
        descriptors = std::span(fewDescriptors).first(count);
        ids = std::span(fewIds).first(count - 1);
      } else {
        manyDescriptors.resize(count);
        manyIds.resize(count - 1);
        descriptors = manyDescriptors;
        ids = manyIds;
      }
      descriptors[0] = {wakeDescriptor, POLLIN, 0};
      std::size_t at = 1;
      for (auto& [id, source] : sources) {
        descriptors[at] = {source.fileDescriptor, POLLIN, 0};
        ids[at - 1] = id;
        ++at;
      }
    }
    timespec span{};
    timespec* timeout = nullptr;
    if (limit) {
      auto value = std::max(nanoseconds::zero(), *limit);
      span.tv_sec = static_cast<time_t>(value.count() / 1'000'000'000);
      span.tv_nsec = static_cast<long>(value.count() % 1'000'000'000);
      timeout = &span;
    }
    int count = ::ppoll(descriptors.data(), descriptors.size(), timeout, nullptr);
    if (count <= 0) {
      return 0;
    }
    if (descriptors[0].revents & POLLIN) {
      clearWake();
      woken = true;
    }
    std::size_t served = 0;
    for (std::size_t i = 1; i < descriptors.size(); ++i) {
      short events = descriptors[i].revents;
      if (events == 0) {
        continue;
      }
      unsigned readiness = 0;
      if (events & POLLIN) readiness |= static_cast<unsigned>(Readiness::readable);
      if (events & POLLOUT) readiness |= static_cast<unsigned>(Readiness::writable);
      if (events & (POLLHUP | POLLERR | POLLNVAL)) readiness |= static_cast<unsigned>(Readiness::hangup);
      std::shared_ptr<std::function<void(unsigned)>> ready;
      {
        std::lock_guard lock(mutex);
        auto found = sources.find(ids[i - 1]);
        if (found == sources.end()) {
          continue;  // unwatched by an earlier callback of this pass
        }
        ready = found->second.ready;
        if (events & POLLNVAL) {
          // A descriptor closed while watched would report itself forever: drop it after
          // telling its owner once.
          sources.erase(found);
        }
      }
      (*ready)(readiness);
      ++served;
    }
    return served;
  }

  // One pass: posted work, due timers, then descriptors. It waits (up to `wait`) only when
  // the pass has nothing else to do.
  std::size_t serve(std::optional<nanoseconds> wait, bool bounded) {
    woken = false;
    std::size_t served = runPosted();
    served += fireTimers();
    std::optional<nanoseconds> limit = nanoseconds::zero();
    // A loop that runs for good waits for its next timer in the same poll that looks at the
    // descriptors after work, rather than polling them once at once and again to wait: an
    // animation's every step is one pass. Work the pass posted or made due keeps the wait at zero.
    bool waitsAfterWork = !bounded && !manual && !stopRequested;
    if (served == 0 || waitsAfterWork) {
      limit = bounded ? wait : std::nullopt;
      if (auto delay = nextTimerDelay(); delay && !manual) {
        limit = limit ? std::min(*limit, *delay) : *delay;
      } else if (delay && manual && *delay == nanoseconds::zero()) {
        limit = nanoseconds::zero();
      }
    }
    served += pollSources(limit);
    return served;
  }

  // Marks the calling thread as the one running the loop for the duration of a call.
  class Running {
   public:
    explicit Running(State& state) : state_(state), previous_(state.runner.exchange(std::this_thread::get_id())) {}
    ~Running() { state_.runner = previous_; }

   private:
    State& state_;
    std::thread::id previous_;
  };
};

RunLoop::RunLoop(Clock& clock) : state_(std::make_unique<State>(clock)) {
  state_->wakeDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

RunLoop::~RunLoop() {
  if (state_->wakeDescriptor >= 0) {
    ::close(state_->wakeDescriptor);
  }
}

void RunLoop::post(Work work) {
  {
    std::lock_guard lock(state_->mutex);
    state_->posted.push_back(std::move(work));
  }
  state_->wake();
}

RunLoop::TimerId RunLoop::after(std::chrono::nanoseconds delay, Work work) {
  TimerId id;
  {
    std::lock_guard lock(state_->mutex);
    id = state_->nextId++;
    state_->timers.emplace(id, State::Timer{state_->clock.monotonic() + std::max(delay, nanoseconds::zero()),
                                            nanoseconds::zero(), std::make_shared<Work>(std::move(work))});
  }
  state_->wake();
  return id;
}

RunLoop::TimerId RunLoop::every(std::chrono::nanoseconds interval, Work work) {
  // A zero interval would fire on every pass; the shortest rhythm is one nanosecond.
  interval = std::max(interval, nanoseconds(1));
  TimerId id;
  {
    std::lock_guard lock(state_->mutex);
    id = state_->nextId++;
    state_->timers.emplace(id, State::Timer{state_->clock.monotonic() + interval, interval,
                                            std::make_shared<Work>(std::move(work))});
  }
  state_->wake();
  return id;
}

void RunLoop::cancel(TimerId timer) {
  std::lock_guard lock(state_->mutex);
  state_->timers.erase(timer);
}

RunLoop::SourceId RunLoop::watch(int fileDescriptor, std::function<void(unsigned readiness)> ready) {
  SourceId id;
  {
    std::lock_guard lock(state_->mutex);
    id = state_->nextId++;
    state_->sources.emplace(
        id, State::Source{fileDescriptor, std::make_shared<std::function<void(unsigned)>>(std::move(ready))});
  }
  state_->wake();
  return id;
}

void RunLoop::unwatch(SourceId source) {
  {
    std::lock_guard lock(state_->mutex);
    state_->sources.erase(source);
  }
  state_->wake();
}

bool RunLoop::runUntil(const std::function<bool()>& done, std::chrono::nanoseconds timeout) {
  State::Running running(*state_);
  Clock& clock = state_->clock;
  const nanoseconds deadline = clock.monotonic() + timeout;
  for (;;) {
    if (done()) {
      return true;
    }
    nanoseconds now = clock.monotonic();
    if (now >= deadline) {
      return false;
    }
    if (state_->manual) {
      std::size_t served = state_->serve(nanoseconds(manualIdleGrace), true);
      if (served == 0 && !state_->woken && clock.monotonic() == now) {
        return done();
      }
    } else {
      state_->serve(deadline - now, true);
    }
  }
}

void RunLoop::run() {
  State::Running running(*state_);
  state_->stopRequested = false;
  while (!state_->stopRequested) {
    if (state_->manual) {
      state_->serve(nanoseconds(manualIdleGrace), true);
    } else {
      state_->serve(std::nullopt, false);
    }
  }
  state_->stopRequested = false;
}

void RunLoop::stop() {
  state_->stopRequested = true;
  state_->wake();
}

std::size_t RunLoop::drain() {
  State::Running running(*state_);
  return state_->serve(nanoseconds::zero(), true);
}

bool RunLoop::isCurrent() const {
  std::thread::id runner = state_->runner.load();
  if (runner != std::thread::id{}) {
    return runner == std::this_thread::get_id();
  }
  if (state_->homeIsProcessMainThread) {
    return onProcessMainThread();
  }
  return state_->home == std::this_thread::get_id();
}

Clock& RunLoop::clock() const { return state_->clock; }

namespace {
std::atomic<RunLoop*> installedMainQueue{nullptr};
}

RunLoop& mainQueue() {
  if (RunLoop* installed = installedMainQueue.load()) {
    return *installed;
  }
  static RunLoop* loop = [] {
    auto* made = new RunLoop(systemClock());  // lives as long as the process
    made->state_->homeIsProcessMainThread = true;
    return made;
  }();
  return *loop;
}

void setMainQueue(RunLoop* loop) { installedMainQueue = loop; }

}  // namespace platform
