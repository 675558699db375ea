/*
 * Runs the window switcher from the key press to the chosen window coming forward. Taps on a
 * thread of their own feed a key box, whose events are posted to the main queue, where the showing
 * state lives and is changed. A press starts a showing and a background window read; its answer
 * becomes cards and a selection, previews follow through a capture queue and a scale queue, and a
 * release hands the selected card to the activation queue. Window lists, previews and the reveal
 * timer carry the generation of their showing and are dropped when it is no longer current.
 */
#include "Kivo/windows/WindowSwitcherService.h"

#include <pthread.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cmath>
#include <mutex>
#include <semaphore>
#include <thread>

#include "core/switcher/SwitcherLayout.h"
#include "core/switcher/WindowSwitcher.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/SerialQueue.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/system/EventTapCenter.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/WindowServer.h"
#include "shared/LogSubsystem.h"
#include "shared/ScreenHelpers.h"

namespace kivo {

namespace {

using namespace std::chrono_literals;
namespace Type = platform::InputEventType;

// Serial, so two switches do not run at once: a newer one waits until the older has ended, which
// its outdated token hastens.
platform::SerialQueue& activationQueue() {
  static platform::SerialQueue queue(WindowSwitcherReader::activationQueueLabel);
  return queue;
}
// Both queues live as long as the process: a capture still running on the preview queue while the
// process ends hands its scaling to the other queue, which must not have been destroyed under it.
platform::SerialQueue& previewQueue() {
  static auto* queue = new platform::SerialQueue("dk.brenvald.kivo.switcher.preview");
  return *queue;
}
platform::SerialQueue& scaleQueue() {
  static auto* queue = new platform::SerialQueue("dk.brenvald.kivo.switcher.scale");
  return *queue;
}

// The values 3.14 and 1.0 give "1.0 til 3.1 ms". Empty input is caught first because minmax needs
// at least one element.
std::string range(const std::vector<double>& values) {
  if (values.empty()) return fmt::format("{:.1f} til {:.1f} ms", 0.0, 0.0);
  auto [low, high] = std::ranges::minmax(values);
  return fmt::format("{:.1f} til {:.1f} ms", low, high);
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

// The thread that hosts the switcher's two taps on a run loop of its own, so that key handling
// never waits for the main thread.
class SwitcherTapThread final {
 public:
  explicit SwitcherTapThread(std::string name) : name_(std::move(name)) {}
  ~SwitcherTapThread() { stop(); }

  // Returns once the loop is published and the taps are attached, so a perform() or stop()
  // straight after it finds the loop. While a thread is already running the call does nothing, and
  // the taps passed in are destroyed.
  void start(std::vector<std::unique_ptr<platform::EventTap>> taps) {
    if (thread_.joinable()) return;
    taps_ = std::move(taps);
    std::binary_semaphore ready(0);
    thread_ = std::thread([this, &ready] {
      // Linux refuses thread names longer than 15 characters, hence the cut.
      pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
      // Lives on this thread's stack, so loop_ may be used only under mutex_ and while it is not
      // null.
      platform::RunLoop loop;
      for (auto& tap : taps_) tap->addSource(loop);
      {
        std::lock_guard lock(mutex_);
        loop_ = &loop;
      }
      // `ready` is on start()'s stack. start() cannot return before this release, and the thread
      // does not touch it afterwards.
      ready.release();
      loop.run();
      // Cleared before the loop goes out of scope, so that a later perform() returns false and
      // does not post to a dead loop.
      std::lock_guard lock(mutex_);
      loop_ = nullptr;
    });
    ready.acquire();
  }

  // Returns false when no loop is running, and the work is then dropped. The lock is held across
  // the post so that the loop cannot end between the test and its use.
  bool perform(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (loop_ == nullptr) return false;
    loop_->post(std::move(work));
    return true;
  }

  // Disables the taps on the thread that serves them, then ends its loop and waits. Must not be
  // called from the tap thread, which would be joining itself.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (loop_ == nullptr) return;
      loop_->post([this] {
        for (auto& tap : taps_) {
          tap->setEnabled(false);
          tap->invalidate();
        }
        std::lock_guard inner(mutex_);
        loop_->stop();
      });
    }
    // mutex_ is free again here, and has to be: the posted block and the end of the thread both
    // take it, so joining with it held would hang.
    thread_.join();
    // Destroyed after the thread has ended, when no handler can be running. The object can then be
    // started again with new taps.
    taps_.clear();
  }

 private:
  std::string name_;
  std::thread thread_;
  std::mutex mutex_;
  platform::RunLoop* loop_ = nullptr;
  std::vector<std::unique_ptr<platform::EventTap>> taps_;
};

WindowSwitcherService::Environment WindowSwitcherService::Environment::standard() {
  Environment environment;
  environment.read = [](const std::vector<std::int32_t>& pids) { return WindowSwitcherReader::read(pids); };
  environment.activate = [](std::int32_t pid, std::uint32_t window, const std::vector<std::uint64_t>& spaces,
                            const SwitcherCounter& activation, int token) {
    WindowSwitcherReader::activate(pid, window, spaces, activation, token);
  };
  environment.capture = [](std::uint32_t window) -> std::optional<platform::Image> {
    auto& server = platform::SystemPlatform::get<platform::WindowServer>();
    auto images = server.captureWindowList(server.mainConnectionID(), {window}, 0);
    if (!images || images->empty()) return std::nullopt;
    return images->front();
  };
  environment.frontmostApplication = [] {
    return platform::SystemPlatform::get<platform::Workspace>().frontmostApplication();
  };
  environment.processesOf = [](const platform::RunningApplication& app) {
    std::vector<std::int32_t> pids{app.processIdentifier()};
    // Without an executable there is nothing to compare, and other processes that lack one would
    // count as equal.
    if (!app.executableURL()) return pids;
    for (const auto& other : platform::SystemPlatform::get<platform::Workspace>().runningApplications()) {
      if (other && other->processIdentifier() != app.processIdentifier() && !other->isTerminated() &&
          other->executableURL() == app.executableURL()) {
        pids.push_back(other->processIdentifier());
      }
    }
    return pids;
  };
  environment.iconOf = [](const platform::RunningApplication& app) -> std::optional<platform::Image> {
    if (!app.bundleURL()) return std::nullopt;
    return platform::SystemPlatform::get<platform::Workspace>().iconForFile(*app.bundleURL());
  };
  environment.screenWithMouse = [] { return kivo::screenWithMouse(); };
  environment.currentModifierFlags = [] { return platform::EventTapCenter::shared().currentModifierFlags(); };
  return environment;
}

WindowSwitcherService::WindowSwitcherService(platform::UserDefaults& defaults, Environment environment)
    : log_(logSubsystem(), "switcher"),
      defaults_(defaults),
      environment_(std::move(environment)),
      tapThread_(std::make_unique<SwitcherTapThread>("dk.brenvald.kivo.switcher")),
      keys_(std::make_shared<SwitcherKeysBox>()),
      self_(std::make_shared<WindowSwitcherService*>(this)) {
  // Blocks that reach the main queue later hold this weak handle and not `this`. They do nothing
  // once the handle is gone or the destructor has set its pointer to null.
  std::weak_ptr<WindowSwitcherService*> weak = self_;
  keys_->onEvent = [weak](const SwitcherKeyEvent& event) {
    platform::mainQueue().post([weak, event] {
      auto held = weak.lock();
      if (held && *held != nullptr) (*held)->handleKeyEvent(event);
    });
  };
}

WindowSwitcherService::~WindowSwitcherService() {
  // Advances the activation counter, so a switch still under way gives up at its next token check
  // and the wait below is shorter.
  shutDown();
  *self_ = nullptr;
  // A switch already handed to the activation queue runs to its end (it is bounded) before the
  // service goes: it reads the platform and posts to the main queue, which may both be ending
  // with the service.
  activationQueue().sync([] {});
}

// Showing times are measured on the main queue's clock; the capture and scaling times use
// steady_clock instead.
std::chrono::nanoseconds WindowSwitcherService::now() const { return platform::mainQueue().clock().monotonic(); }

// Gives background blocks a function they can copy and call from any thread. The work runs on the
// main queue with the service as argument, or is dropped if the service has gone by then.
std::function<void(std::function<void(WindowSwitcherService&)>)> WindowSwitcherService::onMain() const {
  std::weak_ptr<WindowSwitcherService*> weak = self_;
  return [weak](std::function<void(WindowSwitcherService&)> work) {
    platform::mainQueue().post([weak, work = std::move(work)] {
      auto held = weak.lock();
      if (held && *held != nullptr) work(**held);
    });
  };
}

void WindowSwitcherService::setShortcut(std::optional<Shortcut> shortcut) {
  // Stays empty for a missing or refused shortcut, and then no tap is installed.
  std::optional<SwitcherKeysBox::Binding> binding;
  if (shortcut && WindowSwitcher::acceptsShortcut(*shortcut)) {
    // Shift is not carried over, because the chord with Shift added means a step backwards.
    // Command with Option gives commandFlag | optionFlag.
    std::uint64_t flags = 0;
    if ((shortcut->modifiers & Shortcut::command) != 0) flags |= SwitcherKeysBox::commandFlag;
    if ((shortcut->modifiers & Shortcut::control) != 0) flags |= SwitcherKeysBox::controlFlag;
    if ((shortcut->modifiers & Shortcut::option) != 0) flags |= SwitcherKeysBox::optionFlag;
    binding = SwitcherKeysBox::Binding{static_cast<std::int64_t>(shortcut->keyCode), flags};
  }
  // Comes before removeTap(), because ending the key session is work posted to the tap thread,
  // which must still be running.
  dismiss();
  removeTap();
  // The tap thread is stopped now, so the box is ours to change.
  held_ = binding ? std::optional(binding->held) : std::nullopt;
  keys_->binding = binding;
  if (binding && isEnabled) installTap();
}

void WindowSwitcherService::installTap() {
  if (tapInstalled_) return;
  auto& center = platform::EventTapCenter::shared();
  auto keys = keys_;
  // Holds the box by shared_ptr, so it lives as long as either tap can call it.
  auto handler = [keys](std::uint32_t type, const platform::InputEvent& event) { return keys->handle(type, event); };
  // Only named chords can be held back on X11: the chord and the chord with Shift (backwards).
  std::vector<platform::EventTapChord> chords;
  if (keys_->binding) {
    auto code = static_cast<std::uint16_t>(keys_->binding->keyCode);
    chords = {{code, keys_->binding->held}, {code, keys_->binding->held | SwitcherKeysBox::shiftFlag}};
  }
  auto keyTap = center.createTap(platform::EventTapOption::filtering, Type::maskBit(Type::keyDown), chords, handler);
  auto modifierTap =
      keyTap ? center.createTap(platform::EventTapOption::filtering, Type::maskBit(Type::flagsChanged), {}, handler)
             : nullptr;
  // Whichever tap was made is destroyed on return, and tapInstalled_ stays false, so a later call
  // tries again.
  if (!keyTap || !modifierTap) {
    log_.notice("skifterens tap blev nægtet: mangler Accessibility");
    return;
  }
  shortcutTaken_ = keyTap->chordTaken();
  keyTap->setEnabled(true);
  // Starts off; endKeySession() puts it back to off when a showing ends.
  modifierTap->setEnabled(false);
  // Plain pointers to taps that the tap thread object will own. They are set before the thread
  // starts, so it sees them without a lock, and removeTap() clears them after it has stopped.
  keys_->modifierTap = modifierTap.get();
  keys_->keyTap = keyTap.get();
  std::vector<std::unique_ptr<platform::EventTap>> taps;
  taps.push_back(std::move(keyTap));
  taps.push_back(std::move(modifierTap));
  tapThread_->start(std::move(taps));
  tapInstalled_ = true;
}

void WindowSwitcherService::removeTap() {
  if (!tapInstalled_) return;
  // Joins the thread first; after that the box has no other user and its fields can be reset
  // without a lock.
  tapThread_->stop();
  tapInstalled_ = false;
  shortcutTaken_ = false;
  keys_->active.reset();
  keys_->modifierTap = nullptr;
  keys_->keyTap = nullptr;
}

// May run more than once: without a showing or a tap, the first two calls have little to do.
// Advancing the counter outdates any activation still queued or running.
void WindowSwitcherService::shutDown() {
  dismiss();
  removeTap();
  activation_->advance();
  panel_.reset();
}

void WindowSwitcherService::openScreenRecordingSettings() {
  // Linux has no Screen Recording permission, so no settings pane to open for it: window images
  // come from Composite, which any client may use.
}

void WindowSwitcherService::handleKeyEvent(const SwitcherKeyEvent& event) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        // Events are queued, so one may arrive after its showing has gone. A release from session
        // 4 while session 5 is showing is ignored, whereas a press from another session replaces
        // the showing.
        bool ours = showing_ && showing_->tapSession == e.session;
        if constexpr (std::is_same_v<E, SwitcherKeyEvent::Press>) {
          if (ours) {
            step(e.backwards);
          } else {
            dismiss();
            show(e.backwards, e.session);
          }
        } else if constexpr (std::is_same_v<E, SwitcherKeyEvent::Release>) {
          if (ours) release();
        } else {
          if (ours) dismiss();
        }
      },
      event.value);
}

// Ends the key session on the tap thread, since the box belongs to that thread while it runs. With
// no thread the work is dropped, and removeTap() has reset the box anyway.
void WindowSwitcherService::endKeySession(int tapSession) {
  auto keys = keys_;
  (void)tapThread_->perform([keys, tapSession] {
    // A new press may have begun a session before this ran. Ending session 7 must leave session 8
    // with its keys.
    if (keys->session != tapSession) return;
    keys->active.reset();
    if (keys->modifierTap != nullptr) keys->modifierTap->setEnabled(false);
    if (keys->keyTap != nullptr) keys->keyTap->holdKeyboard(false);
  });
}

void WindowSwitcherService::show(bool backwards, int tapSession) {
  // Outdates the activation of an earlier switch, which would otherwise pull its window forward
  // during this showing.
  activation_->advance();
  auto app = environment_.frontmostApplication ? environment_.frontmostApplication() : nullptr;
  auto screen = environment_.screenWithMouse ? environment_.screenWithMouse() : std::nullopt;
  if (!app || app->processIdentifier() == ::getpid() || app->activationPolicy() != platform::ActivationPolicy::regular ||
      app->isTerminated() || !screen) {
    // Nothing to show: the held modifiers must stop swallowing keys.
    endKeySession(tapSession);
    return;
  }
  ++generation_;
  // The queue blocks compare against this locked copy, because generation_ itself is changed on
  // the main thread without a lock.
  previewGeneration_->set(generation_);
  const int generation = generation_;
  showing_.emplace();
  showing_->generation = generation;
  showing_->tapSession = tapSession;
  showing_->backwards = backwards;
  showing_->started = now();
  showing_->app = app;
  showing_->screen = *screen;

  auto pids = environment_.processesOf ? environment_.processesOf(*app) : std::vector<std::int32_t>{app->processIdentifier()};
  // The read may wait for other apps, so it runs off the main thread. It captures copies and no
  // `this`; the result comes back through onMain().
  platform::Dispatch::global([read = environment_.read, pids, post = onMain(), generation] {
    auto result = read(pids);
    post([result = std::move(result), generation](WindowSwitcherService& service) { service.apply(result, generation); });
  });
  std::weak_ptr<WindowSwitcherService*> weak = self_;
  // The panel appears when both the delay has passed and the cards are ready. If the read is
  // slower, this call finds no session and apply() reveals the panel instead. A release before
  // that switches without showing it.
  platform::mainQueue().after(revealDelay, [weak, generation] {
    auto held = weak.lock();
    if (held && *held != nullptr) (*held)->reveal(generation);
  });
  startWatch();
}

void WindowSwitcherService::apply(const WindowSwitcherReader::Result& result, int generation) {
  if (!showing_ || showing_->generation != generation) return;
  std::string note = std::to_string(result.windows.size()) + " vinduer";
  if (result.accessibilityLate) note += ", Accessibility for sent";
  logBenchStage("Skifteren læst", StageDuration::from(now() - showing_->started), note, log_);

  auto cards = buildCards(*showing_->app, result.windows, result.sizes, result.places);
  // With 12 windows and room for 9, the last three are cut. The session below is made for 9, so
  // the selection cannot land on a window without a card.
  int fit = SwitcherPanel::fittingCount(cards, showing_->screen);
  if (static_cast<std::size_t>(fit) < cards.size()) {
    log_.notice(fmt::format("Skifteren viser {} af {} vinduer; de bageste er der ikke plads til", fit, cards.size()));
    cards.resize(static_cast<std::size_t>(fit));
  }
  showing_->cards = cards;
  if (cards.empty()) {
    // Goes through dismiss() so that the key session is ended too.
    dismiss();
    return;
  }
  const int n = static_cast<int>(cards.size());
  auto session = SwitcherSession::make(n, showing_->backwards, result.skipFront);
  // Replays, in order, the steps pressed while the read was running.
  for (bool backwards : showing_->pendingSteps) session->step(backwards);
  showing_->session = session;
  showing_->pendingSteps.clear();
  // The keys were let go before the windows were known; the switch is made now, without a panel.
  if (showing_->isReleased) {
    commit();
    return;
  }
  // The previews are asked for before the panel is laid out, so that the first captures and
  // scalings run while the cards are made.
  auto order = SwitcherLayout::previewOrder(n, session->selection);
  auto sizes = SwitcherPanel::thumbnailSizes(cards, showing_->screen).first;
  std::vector<PreviewJob> jobs;
  for (int i : order) {
    // The index is the card's place in the panel, not in the loading order; deliverPreview() uses
    // it to find the card.
    jobs.push_back({i, cards[static_cast<std::size_t>(i)].window, sizes[static_cast<std::size_t>(i)]});
  }
  loadPreviews(std::move(jobs), generation);

  if (!panel_) panel_ = std::make_unique<SwitcherPanel>();
  panel_->show(cards, session->selection, showing_->screen);

  if (now() - showing_->started >= revealDelay) reveal(generation);
}

void WindowSwitcherService::loadPreviews(std::vector<PreviewJob> jobs, int generation) {
  // Shared by the scaling blocks and the summary, and kept alive by whichever of them ends last.
  struct Statistics {
    std::mutex mutex;
    std::vector<double> scaleTimes;
    int failures = 0;
  };
  auto started = showing_ ? showing_->started : now();
  previewQueue().async([jobs = std::move(jobs), generation, started, capture = environment_.capture,
                        previewGeneration = previewGeneration_, post = onMain()] {
    auto statistics = std::make_shared<Statistics>();
    // Used by the capture block alone and copied into the summary, so neither this nor
    // captureTimes needs the lock.
    int missing = 0;
    std::vector<double> captureTimes;
    for (const auto& job : jobs) {
      if (previewGeneration->value() != generation) return;  // a newer showing: no summary
      auto begin = std::chrono::steady_clock::now();
      auto image = capture ? capture(job.window) : std::nullopt;
      captureTimes.push_back(millisecondsSince(begin));
      if (!image) {
        ++missing;
        continue;
      }
      // Capturing the next window overlaps with scaling this one.
      scaleQueue().async([image = *image, job, generation, previewGeneration, statistics, post] {
        // Tested again, since the showing may have ended while the image waited its turn.
        if (previewGeneration->value() != generation) return;
        auto begin = std::chrono::steady_clock::now();
        auto scaled = scaledThumbnail(image, job.size.width, job.size.height);
        {
          std::lock_guard lock(statistics->mutex);
          statistics->scaleTimes.push_back(millisecondsSince(begin));
          if (!scaled) ++statistics->failures;
        }
        if (scaled) {
          post([scaled = *scaled, index = job.index, generation](WindowSwitcherService& service) {
            service.deliverPreview(scaled, index, generation);
          });
        }
      });
    }
    // The scale queue is serial: this runs once every scaling above has finished.
    scaleQueue().async([count = jobs.size(), missing, captureTimes, statistics, started, post] {
      std::string note;
      {
        std::lock_guard lock(statistics->mutex);
        // Windows that could not be captured and images that could not be scaled are added up: 8
        // jobs with one of each read "8 billeder, 2 uden billede".
        note = fmt::format("{} billeder, {} uden billede, kaldet {}, skaleringen {}", count,
                           statistics->failures + missing, range(captureTimes), range(statistics->scaleTimes));
      }
      post([note, started](WindowSwitcherService& service) {
        logBenchStage("Billederne landet", StageDuration::from(service.now() - started), note, service.log_);
      });
    });
  });
}

std::optional<platform::Image> WindowSwitcherService::scaledThumbnail(const platform::Image& image, double maxWidth,
                                                                      double maxHeight) {
  const int width = image.pixelWidth(), height = image.pixelHeight();
  if (width <= 0 || height <= 0) return std::nullopt;
  // The smaller ratio keeps the proportions, and the cap of 1.0 prevents enlarging. A 1920 by 1080
  // window in 320 by 200 gets min(0.167, 0.185), which gives 320 by 180.
  double scale = std::min({maxWidth / width, maxHeight / height, 1.0});
  // A very flat or narrow window could round to zero: 4000 by 2 at a scale of 0.05 gives a height
  // of 0.1, which is raised to 1.
  const int w = std::max(1, static_cast<int>(std::round(width * scale)));
  const int h = std::max(1, static_cast<int>(std::round(height * scale)));
  if (w == width && h == height) return image;
  // Each thumbnail pixel is the average of the window pixels it covers (premultiplied, so the
  // average is right for translucent pixels too). Twenty captures of a large screen shrink in a
  // few milliseconds this way, where a general resampling filter took ten times as long.
  const auto source = image.bytes();
  const int stride = image.bytesPerRow();
  std::vector<int> columns(static_cast<std::size_t>(w) + 1);
  // Box edges, one more than there are boxes. Width 10 onto 4 gives 0, 2, 5, 7, 10, so
  // neighbouring boxes share an edge and no column is skipped or counted twice. The product is
  // 64-bit so that it cannot overflow.
  for (int x = 0; x <= w; ++x) columns[static_cast<std::size_t>(x)] = static_cast<int>(std::int64_t{x} * width / w);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  // The four channels of a pixel summed at once, in 16-bit lanes of one 64-bit word (blue, red,
  // green, alpha); a box of up to 257 pixels cannot carry out of a lane.
  std::vector<std::uint64_t> sums(static_cast<std::size_t>(w));
  // Upper bounds for a box's sides. Shrinking 1920 by 1080 to 320 by 180 gives 7 by 7, or 49
  // pixels, which fits the lanes since 257 times 255 is exactly 65535. Shrinking 16 times each way
  // gives 17 by 17, or 289, and takes the 32-bit sums.
  const int boxWidth = (width + w - 1) / w + 1, boxHeight = (height + h - 1) / h + 1;
  const bool lanes = boxWidth * boxHeight <= 257;
  std::vector<std::array<std::uint32_t, 4>> wide(lanes ? 0 : static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    const int top = static_cast<int>(std::int64_t{y} * height / h);
    // At least one row, so the pixel count divided by below cannot be zero. The columns get the
    // same treatment.
    const int bottom = std::max(top + 1, static_cast<int>(std::int64_t{y + 1} * height / h));
    std::fill(sums.begin(), sums.end(), 0);
    for (auto& sum : wide) sum = {0, 0, 0, 0};
    for (int row = top; row < bottom; ++row) {
      const std::uint8_t* line = source.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(stride);
      for (int x = 0; x < w; ++x) {
        const int left = columns[static_cast<std::size_t>(x)];
        const int right = std::max(left + 1, columns[static_cast<std::size_t>(x) + 1]);
        if (lanes) {
          std::uint64_t sum = 0;
          for (int column = left; column < right; ++column) {
            std::uint32_t p;
            // Copied bytewise, because the pixel data need not be aligned for a 32-bit read.
            std::memcpy(&p, line + static_cast<std::size_t>(column) * 4, 4);
            // The mask keeps every other byte, which leaves 8 spare bits above each. The pixel
            // 0x80402010 becomes 0x0080002000400010: blue 10, red 40, green 20, alpha 80, from the
            // lowest lane up.
            sum += (std::uint64_t{p & 0x00FF00FFu}) | (std::uint64_t{(p >> 8) & 0x00FF00FFu} << 32);
          }
          sums[static_cast<std::size_t>(x)] += sum;
        } else {
          auto& sum = wide[static_cast<std::size_t>(x)];
          for (int column = left; column < right; ++column) {
            const std::uint8_t* p = line + static_cast<std::size_t>(column) * 4;
            for (int c = 0; c < 4; ++c) sum[static_cast<std::size_t>(c)] += p[c];
          }
        }
      }
    }
    std::uint8_t* out = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4;
    for (int x = 0; x < w; ++x) {
      const int left = columns[static_cast<std::size_t>(x)];
      const int right = std::max(left + 1, columns[static_cast<std::size_t>(x) + 1]);
      const std::uint32_t count = static_cast<std::uint32_t>((right - left) * (bottom - top));
      std::uint32_t channel[4];
      if (lanes) {
        const std::uint64_t sum = sums[static_cast<std::size_t>(x)];
        // The lanes hold blue, red, green, alpha, but the bytes in memory run blue, green, red,
        // alpha, hence the indexes 0, 2, 1, 3.
        channel[0] = static_cast<std::uint32_t>(sum & 0xFFFF);          // blue
        channel[2] = static_cast<std::uint32_t>((sum >> 16) & 0xFFFF);  // red
        channel[1] = static_cast<std::uint32_t>((sum >> 32) & 0xFFFF);  // green
        channel[3] = static_cast<std::uint32_t>((sum >> 48) & 0xFFFF);  // alpha
      } else {
        for (int c = 0; c < 4; ++c) channel[c] = wide[static_cast<std::size_t>(x)][static_cast<std::size_t>(c)];
      }
      // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3, where
      // plain division would give 2.
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<std::uint8_t>((channel[c] + count / 2) / count);
    }
  }
  return platform::Image::fromPixels(w, h, pixels, w * 4);
}

void WindowSwitcherService::deliverPreview(const platform::Image& image, int index, int generation) {
  // The index is valid just for the showing that asked; in a newer one it could point at another
  // window's card.
  if (!showing_ || showing_->generation != generation) return;
  if (panel_) panel_->view().setThumbnail(image, index);
  // Counts the images that were in place before the panel appeared, for the log line in reveal().
  if (!showing_->isShown) ++showing_->earlyPreviews;
}

void WindowSwitcherService::reveal(int generation) {
  // Called both by the timer and by apply(), so it must bear being early, late or repeated. A
  // released showing stays hidden because its switch is already decided.
  if (!showing_ || showing_->generation != generation || showing_->isShown || showing_->isReleased ||
      !showing_->session || !panel_) {
    return;
  }
  showing_->isShown = true;
  // On every desktop and in front, without taking the keyboard from the app being switched.
  panel_->orderFront();
  logBenchStage("Skifteren fremme", StageDuration::from(now() - showing_->started),
                fmt::format("{} kort, {} billeder i forvejen", showing_->cards.size(), showing_->earlyPreviews), log_);
}

void WindowSwitcherService::step(bool backwards) {
  if (!showing_) return;
  if (!showing_->session) {
    // No windows are known yet; apply() replays these once it has a session.
    showing_->pendingSteps.push_back(backwards);
    return;
  }
  showing_->session->step(backwards);
  if (panel_) panel_->view().select(showing_->session->selection);
}

void WindowSwitcherService::release() {
  if (!showing_) return;
  // Without a session the flag is all that is kept, and apply() commits when the windows arrive.
  showing_->isReleased = true;
  if (showing_->session) commit();
}

void WindowSwitcherService::commit() {
  if (!showing_ || !showing_->session || showing_->session->selection < 0 ||
      static_cast<std::size_t>(showing_->session->selection) >= showing_->cards.size()) {
    dismiss();
    return;
  }
  // A copy, because dismiss() destroys the showing that holds the cards.
  SwitcherCard card = showing_->cards[static_cast<std::size_t>(showing_->session->selection)];
  dismiss();
  // The token is the counter's new value. The next show(), commit() or shutDown() advances it
  // again, and this activation then stops at its next check.
  int token = activation_->advance();
  activationQueue().async([activate = environment_.activate, card, activation = activation_, token] {
    if (activate) activate(card.pid, card.window, card.spaces, *activation, token);
  });
}

void WindowSwitcherService::dismiss() {
  // Moves the generation on even when no new showing follows, so that late reads, previews and
  // timers find themselves outdated.
  ++generation_;
  previewGeneration_->set(generation_);
  // The state is taken out before the panel and the key session are wound up. Moving from an
  // optional leaves it engaged, so the reset is needed as well.
  auto old = std::move(showing_);
  showing_.reset();
  stopWatch();
  if (!old) return;
  if (panel_) {
    panel_->orderOut();
    panel_->view().clear();
  }
  endKeySession(old->tapSession);
}

// Polls the modifiers during a showing, because a release that the tap misses would leave the
// switcher open. Any earlier timer is cancelled first, so two do not run together.
void WindowSwitcherService::startWatch() {
  stopWatch();
  std::weak_ptr<WindowSwitcherService*> weak = self_;
  watch_ = platform::mainQueue().every(watchInterval, [weak] {
    auto held = weak.lock();
    if (held && *held != nullptr) (*held)->watchTick();
  });
}

void WindowSwitcherService::stopWatch() {
  if (watch_) platform::mainQueue().cancel(*watch_);
  watch_.reset();
}

void WindowSwitcherService::watchTick() {
  if (!showing_ || showing_->isReleased || !held_ || !environment_.currentModifierFlags) return;
  std::uint64_t flags = environment_.currentModifierFlags();
  // Zero means that every modifier of the chord is still down. With held bits 0110 and current
  // bits 0100 the result is 0010, so one was let go. Extra modifiers such as Shift make no
  // difference.
  if ((*held_ & ~flags) == 0) return;
  log_.notice("slip af tilstandstasterne gik tabt; vagten henter det markerede frem");
  // The tap did not report this release, so its session is ended here. It comes before release(),
  // which may clear showing_.
  endKeySession(showing_->tapSession);
  release();
}

// Keeps the order of the windows, which the selection index relies on. A window without a known
// size gets a square card, and one without a place gets no label.
std::vector<SwitcherCard> WindowSwitcherService::buildCards(const platform::RunningApplication& app,
                                                            const std::vector<WindowSwitcher::Window>& windows,
                                                            const std::map<std::uint32_t, platform::Size>& sizes,
                                                            const std::map<std::uint32_t, std::string>& places) const {
  auto icon = environment_.iconOf ? environment_.iconOf(app) : std::nullopt;
  std::vector<SwitcherCard> cards;
  cards.reserve(windows.size());
  for (const auto& window : windows) {
    auto size = sizes.find(window.id);
    auto place = places.find(window.id);
    cards.push_back(SwitcherCard{
        .pid = window.pid,
        .window = window.id,
        .title = window.title(),
        .spaces = window.spaces,
        .aspect = size != sizes.end() ? SwitcherLayout::aspect(size->second.width, size->second.height) : 1.0,
        .icon = icon,
        .place = place != places.end() ? std::optional(place->second) : std::nullopt,
    });
  }
  return cards;
}

}  // namespace kivo
