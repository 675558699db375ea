#pragma once

#include <memory>
#include <optional>

#include "Kivo/windows/CursorOverlay.h"
#include "Kivo/windows/ScreenCache.h"
#include "Kivo/windows/SnapOverlay.h"
#include "Kivo/windows/SpaceIndicator.h"
#include "core/settings/WindowFeatures.h"
#include "core/settings/WindowKeys.h"
#include "platform/foundation/UserDefaults.h"
#include "window-engine/VrelEngine.h"

namespace kivo {

// Kivo's side of window management: it turns the settings (a master switch, six feature switches
// and four chords) into the window engine's binding and desktop configuration, starts and stops
// the engine, owns the overlays that show what the engine does, suspends the chords while the
// settings program records keys, and asks for the accessibility permission when the engine's
// taps are refused. Main thread; the engine's callbacks are handed to the main queue here.
class WindowManager final {
 public:
  static constexpr std::string_view enabledKey = "windowManagementEnabled";

  explicit WindowManager(platform::UserDefaults& defaults);
  ~WindowManager();
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;

  bool isEnabled() const;
  WindowFeatures features() const;
  // Answers whether an engine runs afterwards.
  bool setEnabled(bool enabled);
  void start();
  void stop();
  void setFeatures(const WindowFeatures& features);
  // False (and nothing written or applied) for chords that do not go together.
  bool setKeys(ModifierKeys move, ModifierKeys resize, ModifierKeys snap, ModifierKeys desktop);
  void suspendKeys();
  void resumeKeys();
  void requestAccessibility();

  bool isRunning() const { return engine_ != nullptr; }
  const std::optional<vrel::GestureBinding>& binding() const { return binding_; }
  // The person's desktop chord with 1 to 9 where they chose one, else the desktop's own keys.
  const std::optional<vrel::DesktopKeys>& desktopKeys() const { return desktopKeys_; }
  bool keysSuspended() const { return keysSuspended_; }
  vrel::VrelEngine* engine() const { return engine_.get(); }
  ScreenCache* screens() const { return screens_.get(); }
  SnapOverlay* overlay() const { return overlay_.get(); }
  CursorOverlay* cursor() const { return cursor_.get(); }
  SpaceIndicator* indicator() const { return indicator_.get(); }
  // How often the drag-on-gesture preference was ensured (each time throwing came on).
  int dragOnGestureChecks() const { return dragOnGestureChecks_; }
  // The binding the engine was last given (enabled gestures after suspension and switches).
  const std::optional<vrel::GestureBinding>& engineBinding() const { return engineBinding_; }

 private:
  vrel::GestureBinding engineBindingFor(const WindowFeatures& features) const;
  void apply(const WindowFeatures& features);
  void applySpaces(const WindowFeatures& features);
  void applyIndicator(const WindowFeatures& features);

  platform::UserDefaults& defaults_;
  std::optional<vrel::GestureBinding> binding_;
  std::optional<vrel::DesktopKeys> desktopKeys_;
  bool keysSuspended_ = false;
  std::unique_ptr<vrel::VrelEngine> engine_;
  std::shared_ptr<ScreenCache> screens_;
  std::shared_ptr<SnapOverlay> overlay_;
  std::shared_ptr<CursorOverlay> cursor_;
  std::unique_ptr<SpaceIndicator> indicator_;
  bool dragOnGestureChecked_ = false;
  int dragOnGestureChecks_ = 0;
  std::optional<vrel::GestureBinding> engineBinding_;
  std::shared_ptr<WindowManager*> self_;
};

}  // namespace kivo
