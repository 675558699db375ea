#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Kivo/windows/SwitcherKeysBox.h"
#include "Kivo/windows/SwitcherPanel.h"
#include "Kivo/windows/WindowSwitcherReader.h"
#include "core/settings/Shortcut.h"
#include "core/switcher/SwitcherSession.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/Workspace.h"
#include "platform/ui/Screen.h"

namespace kivo {

class SwitcherTapThread;

// Kivo's window switcher. While its chord is held it shows the front app's windows as cards
// with live previews; each further press moves the selection, and letting go of the chord's
// modifiers brings the chosen window forward. Main thread, except the taps (a thread of their
// own), the reading, the previews and the activation (queues of their own); every late result
// is recognised by a generation counter and dropped.
class WindowSwitcherService final {
 public:
  // What the service reaches outside itself; the defaults use the process's system areas.
  struct Environment {
    std::function<WindowSwitcherReader::Result(const std::vector<std::int32_t>& pids)> read;
    std::function<void(std::int32_t pid, std::uint32_t window, const std::vector<std::uint64_t>& spaces,
                       const SwitcherCounter& activation, int token)>
        activate;
    std::function<std::optional<platform::Image>(std::uint32_t window)> capture;
    std::function<platform::RunningApplicationRef()> frontmostApplication;
    // The processes of the front app's program (the front app's own first).
    std::function<std::vector<std::int32_t>(const platform::RunningApplication& app)> processesOf;
    std::function<std::optional<platform::Image>(const platform::RunningApplication& app)> iconOf;
    std::function<std::optional<platform::Screen>()> screenWithMouse;
    std::function<std::uint64_t()> currentModifierFlags;
    static Environment standard();
  };

  static constexpr std::chrono::milliseconds revealDelay{120};
  static constexpr std::chrono::milliseconds watchInterval{100};
  static constexpr std::uint32_t fallbackKeyCode = 50;

  explicit WindowSwitcherService(platform::UserDefaults& defaults, Environment environment = Environment::standard());
  ~WindowSwitcherService();
  WindowSwitcherService(const WindowSwitcherService&) = delete;
  WindowSwitcherService& operator=(const WindowSwitcherService&) = delete;

  // Set by the app shell from the stored setting.
  bool isEnabled = false;

  // The chord the shortcut manager hands over (none when the switcher loses it); a chord the
  // switcher refuses counts as none.
  void setShortcut(std::optional<Shortcut> shortcut);
  void installTap();
  void removeTap();
  void dismiss();
  void openScreenRecordingSettings();
  // What the app shell does when the switcher is switched off or the program ends.
  void shutDown();

  const std::optional<std::uint64_t>& held() const { return held_; }
  bool hasTap() const { return tapInstalled_; }
  // Another program holds the switcher's chord (the window manager's own switcher, often): its
  // presses are only watched, and may never arrive.
  bool shortcutIsTaken() const { return shortcutTaken_; }
  SwitcherPanel* panel() const { return panel_.get(); }
  void dropPanel() { panel_.reset(); }
  SwitcherCounter& activation() { return *activation_; }
  SwitcherKeysBox& keys() { return *keys_; }

  // On the main thread, as the taps' events arrive.
  void handleKeyEvent(const SwitcherKeyEvent& event);

  // What a showing looks like from outside (tests, the benchmark).
  bool isShowing() const { return showing_.has_value(); }
  bool isShown() const { return showing_ && showing_->isShown; }
  std::optional<SwitcherSession> session() const { return showing_ ? showing_->session : std::nullopt; }
  int earlyPreviews() const { return showing_ ? showing_->earlyPreviews : 0; }
  int generation() const { return generation_; }

  // A preview of at most maxWidth × maxHeight pixels, never enlarged; none for an empty image.
  static std::optional<platform::Image> scaledThumbnail(const platform::Image& image, double maxWidth,
                                                       double maxHeight);

 private:
  struct Showing {
    int generation = 0;
    int tapSession = 0;
    bool backwards = false;
    std::chrono::nanoseconds started{0};
    platform::RunningApplicationRef app;
    platform::Screen screen;
    std::vector<SwitcherCard> cards;
    std::optional<SwitcherSession> session;
    std::vector<bool> pendingSteps;
    int earlyPreviews = 0;
    bool isReleased = false;
    bool isShown = false;
  };
  struct PreviewJob {
    int index = 0;
    std::uint32_t window = 0;
    platform::Size size;
  };

  void show(bool backwards, int tapSession);
  void apply(const WindowSwitcherReader::Result& result, int generation);
  void reveal(int generation);
  void step(bool backwards);
  void release();
  void commit();
  void startWatch();
  void stopWatch();
  void watchTick();
  void endKeySession(int tapSession);
  std::vector<SwitcherCard> buildCards(const platform::RunningApplication& app,
                                       const std::vector<WindowSwitcher::Window>& windows,
                                       const std::map<std::uint32_t, platform::Size>& sizes,
                                       const std::map<std::uint32_t, std::string>& places) const;
  void loadPreviews(std::vector<PreviewJob> jobs, int generation);
  void deliverPreview(const platform::Image& image, int index, int generation);
  std::chrono::nanoseconds now() const;
  // Runs on the main queue while this service lives.
  std::function<void(std::function<void(WindowSwitcherService&)>)> onMain() const;

  platform::Logger log_;
  platform::UserDefaults& defaults_;
  Environment environment_;
  std::unique_ptr<SwitcherTapThread> tapThread_;
  std::shared_ptr<SwitcherKeysBox> keys_;
  bool tapInstalled_ = false;
  bool shortcutTaken_ = false;
  std::unique_ptr<SwitcherPanel> panel_;
  std::optional<std::uint64_t> held_;
  // Shared with the queues, which may outlive a showing (and the service).
  std::shared_ptr<SwitcherCounter> activation_ = std::make_shared<SwitcherCounter>();
  std::shared_ptr<SwitcherCounter> previewGeneration_ = std::make_shared<SwitcherCounter>();
  std::optional<Showing> showing_;
  int generation_ = 0;
  std::optional<platform::RunLoop::TimerId> watch_;
  std::shared_ptr<WindowSwitcherService*> self_;
};

}  // namespace kivo
