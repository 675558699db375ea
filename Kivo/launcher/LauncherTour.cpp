/*
 * Keeps the launcher's side of the intro and the guided tour in a few flags. The invitation flags
 * are turned into an answer by invitationReply, and changes to them are usually followed by
 * ring(), so that the other side asks again. The other half keeps the panel open while the intro's
 * helper quits. The loss of the keyboard and the helper's end can come in either order; the second
 * of them, or a time limit, takes the keyboard back.
 */
#include "Kivo/launcher/LauncherTour.h"

#include "Kivo/services/SettingsHelper.h"
#include "core/models/Intro.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/Workspace.h"
#include "shared/LogSubsystem.h"

namespace kivo {

// A missing key counts as not seen, so the tour is due on a first run. The loop and workspace may
// be null, which selects the platform's own; when given, they must outlive this object.
LauncherTour::LauncherTour(Panel panel, platform::UserDefaults& defaults, platform::RunLoop* loop,
                           platform::Workspace* workspace)
    : log_(logSubsystem(), "launcher"),
      panel_(std::move(panel)),
      loop_(loop),
      workspace_(workspace),
      introTourIsDue_(!defaults.boolean(Intro::tourSeenKey).value_or(false)) {}

// Callbacks hold a weak reference to a shared slot with this object's address. They must check
// both that the slot exists and that it is not null.
LauncherTour::~LauncherTour() {
  stopWatchingHelperDeactivation();
  *self_ = nullptr;
}

platform::Workspace& LauncherTour::workspace() const {
  return workspace_ ? *workspace_ : platform::SystemPlatform::get<platform::Workspace>();
}

namespace {

const char* yesNo(bool value) { return value ? "ja" : "nej"; }

// Both sides with their links resolved, so a bundle reached through a link is the same bundle.
std::filesystem::path resolved(const std::filesystem::path& path) {
  // Unlike canonical, this accepts a path whose last parts no longer exist, so a bundle that has
  // gone can still be compared.
  std::error_code error;
  auto real = std::filesystem::weakly_canonical(path, error);
  return error ? path.lexically_normal() : real;
}

}  // namespace

platform::RunLoop& LauncherTour::loop() const { return loop_ ? *loop_ : platform::mainQueue(); }

bool LauncherTour::isShowingTour() const { return helper_ && helper_->word().isShowingTour; }

TourProgress LauncherTour::tourProgress() const {
  return {tourCounters_.settingsRequests, tourCounters_.restarts, isShown()};
}

// The order of the cases decides: a tour taken or running comes first, then an invitation whose
// panel has closed, then one still standing. Asking also changes state, because invitationStands_
// is worked out anew from the selected row.
void LauncherTour::invitationReply(SettingsReply& reply) {
  auto targets = [&] {
    if (panel_.savedLayout) reply.panelLayout = panel_.savedLayout();
    if (panel_.outlineRects) reply.tourTargets = panel_.outlineRects();
  };
  if (invitationTakesTour_ || isShowingTour()) {
    // Good for one reply; later ones answer the same through isShowingTour.
    invitationTakesTour_ = false;
    reply.tourInvitation = TourInvitation::tour;
    targets();
    reply.tourProgress = tourProgress();
    return;
  }
  if (invitationAway_ && !isShown()) {
    reply.tourInvitation = TourInvitation::away;
    targets();
    return;
  }
  invitationStands_ = introTourIsDue_ && panel_.isTourRowSelected && panel_.isTourRowSelected();
  if (invitationStands_) {
    reply.tourInvitation = TourInvitation::stands;
    targets();
    return;
  }
  reply.tourInvitation = TourInvitation::gone;
}

void LauncherTour::tourDidClose() {
  if (helper_) helper_->word().isShowingTour = false;
  // Runs on the first close only, as the idle rows need rebuilding just once for the change.
  if (introTourIsDue_) {
    introTourIsDue_ = false;
    if (panel_.rebuildIdleRows) panel_.rebuildIdleRows();
  }
}

void LauncherTour::noteTourSettingsRequest() {
  tourCounters_.settingsRequests += 1;
  tourCounters_.isPanelShown = isShown();
  ring();
}

// Starts with both events forgotten, so an earlier quit cannot complete this one. If they do not
// both arrive, the timer ends the hold.
void LauncherTour::holdPanelWhileIntroQuits() {
  keepsPanelWhileIntroQuits_ = true;
  introQuitLostKey_ = false;
  introQuitHelperDied_ = false;
  std::weak_ptr<LauncherTour*> weak = self_;
  loop().after(holdLimit, [weak] {
    if (auto held = weak.lock(); held && *held) (*held)->reclaimIfStillHeld();
  });
}

void LauncherTour::reclaimIfStillHeld() {
  if (keepsPanelWhileIntroQuits_) reclaim();
}

// The flags are cleared before the callback, so a loss of the keyboard from then on closes the
// panel in the ordinary way.
void LauncherTour::reclaim() {
  log_.notice(std::string("Panelet får tastaturet igen efter introen (mistet: ") + yesNo(introQuitLostKey_) +
              ", død: " + yesNo(introQuitHelperDied_) + ")");
  keepsPanelWhileIntroQuits_ = false;
  introQuitLostKey_ = false;
  introQuitHelperDied_ = false;
  stopWatchingHelperDeactivation();
  if (panel_.reclaimKeyboard) panel_.reclaimKeyboard();
}

void LauncherTour::watchHelperDeactivation() {
  holdPanelWhileIntroQuits();
  // The old observer goes first; overwriting its token would leave it registered with no way to
  // remove it.
  stopWatchingHelperDeactivation();
  std::weak_ptr<LauncherTour*> weak = self_;
  observer_ = workspace().addObserver(platform::WorkspaceNotification::didDeactivateApplication,
                                      [weak](const platform::WorkspaceEvent& event) {
                                        auto held = weak.lock();
                                        if (!held || !*held) return;
                                        std::optional<std::filesystem::path> bundle;
                                        if (event.application) bundle = event.application->bundleURL();
                                        (*held)->helperDidDeactivate(bundle);
                                      });
}

void LauncherTour::stopWatchingHelperDeactivation() {
  if (!observer_) return;
  workspace().removeObserver(*observer_);
  observer_.reset();
}

void LauncherTour::helperDidDeactivate(const std::optional<std::filesystem::path>& bundle) {
  // Other applications lose the foreground too, and only the helper's own bundle counts.
  if (!bundle || helperBundle_.empty() || resolved(*bundle) != resolved(helperBundle_)) return;
  log_.notice("Introens hjælper har givet forgrunden fra sig");
  stopWatchingHelperDeactivation();
  if (!keepsPanelWhileIntroQuits_) return;
  introQuitHelperDied_ = true;
  // With the keyboard still here there is nothing to take back yet; panelDidResignKey finishes the
  // job when it goes.
  if (introQuitLostKey_) reclaim();
}

void LauncherTour::helperGone() {
  if (!keepsPanelWhileIntroQuits_) return;
  // The panel already lost the keyboard to the quitting helper: take it back now.
  if (introQuitLostKey_) {
    reclaim();
    return;
  }
  introQuitHelperDied_ = true;
}

// During a hold the panel stays open and the loss is only noted. If the helper went first, the
// keyboard is taken back from here; if not, helperGone or helperDidDeactivate does it later.
// Outside a hold the panel closes.
void LauncherTour::panelDidResignKey() {
  if (keepsPanelWhileIntroQuits_ && isShown()) {
    log_.notice(std::string("Panelet bliver stående, mens introens hjælper afslutter sig (hjælperen død: ") +
                (introQuitHelperDied_ ? "ja" : "nej") + ")");
    introQuitLostKey_ = true;
    if (introQuitHelperDied_) {
      std::weak_ptr<LauncherTour*> weak = self_;
      // Posted so that the loss of the keyboard is fully handled before it is asked for again. The
      // hold may have ended by then, hence the second check.
      loop().post([weak] {
        if (auto held = weak.lock(); held && *held) (*held)->reclaimIfStillHeld();
      });
    }
    return;
  }
  if (isShowingTour() && isShown()) log_.notice("Panelet mistede tastaturet under touren og lukker");
  if (panel_.closeCancel) panel_.closeCancel();
}

// A standing invitation becomes away, which invitationReply reports while the panel is hidden and
// launcherPresented ends.
void LauncherTour::panelIsClosing() {
  if (invitationStands_) {
    invitationStands_ = false;
    invitationAway_ = true;
    log_.notice("Invitationen bliver til Whoops, fordi panelet lukker");
    ring();
  }
  // The tour shows the panel's state: it asks again once the panel goes.
  if (isShowingTour()) ring();
}

// Does not set away: the next reply looks at the row again and answers gone if it is still not
// selected.
void LauncherTour::tourRowLostSelection() {
  if (!invitationStands_) return;
  invitationStands_ = false;
  ring();
}

void LauncherTour::launcherPresented() {
  // The tour shows whether the panel is up: it asks again now that it is.
  bool rings = isShowingTour();
  if (invitationAway_) {
    invitationAway_ = false;
    // The panel may come back with another row selected, so the invitation does not simply resume.
    invitationStands_ = introTourIsDue_ && panel_.isTourRowSelected && panel_.isTourRowSelected();
    rings = true;
  }
  if (rings) ring();
}

void LauncherTour::playIntroFromRow() {
  if (!helper_) return;
  if (!helper_->playIntro()) log_.error("Introen kunne ikke åbnes fra rækken, fordi kanalen ikke kom op.");
}

void LauncherTour::takeTourFromRow() {
  // Remembered and cleared before the idle rows are shown: a change of selection they cause then
  // finds no standing invitation in tourRowLostSelection, and does not ring.
  bool stood = invitationStands_;
  invitationStands_ = false;
  if (panel_.showIdleRows) panel_.showIdleRows();
  if (!helper_) return;
  if (helper_->word().isShowingTour) {
    tourCounters_.restarts += 1;
    tourCounters_.isPanelShown = isShown();
    log_.notice("Retur på rækken under touren: hjælperen starter touren forfra eller slutter den");
    ring();
    return;
  }
  // Without a standing invitation a new tour has to be opened; with one, the invitation already on
  // screen turns into the tour.
  if (!stood) {
    if (!helper_->startTour()) log_.error("Touren kunne ikke åbnes fra rækken, fordi kanalen ikke kom op.");
    return;
  }
  // Both flags are set before the ring, as the reply it leads to reads them.
  invitationTakesTour_ = true;
  helper_->word().isShowingTour = true;
  log_.notice("Retur på invitationen: klistermærket bliver til tourens første trin");
  ring();
}

}  // namespace kivo
