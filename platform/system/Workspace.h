#pragma once

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/URL.h"
#include "platform/graphics/Image.h"

namespace platform {

class X11Connection;
class Workspace;

// How an application takes part in the desktop: a regular app has windows and is switched to,
// an accessory one runs in the background with occasional windows, a prohibited one never shows.
enum class ActivationPolicy { regular, accessory, prohibited };

// One application the desktop offers: a desktop entry of the XDG applications folders, or an
// application bundle. The identifier is the desktop file id ("org.gnome.Calculator.desktop")
// or the bundle's identifier; the path is the entry file or the bundle folder.
struct DesktopApplication {
  std::string identifier{};
  std::filesystem::path path{};
  std::string name{};                        // in the user's preferred language
  std::map<std::string, std::string> localizedNames{};  // language tag -> name, as the entry has them
  std::optional<std::filesystem::path> iconPath{};      // the icon file found in the icon theme
  std::vector<std::string> mimeTypes{};
  std::vector<std::string> categories{};
  std::string untranslatedName{};            // the entry's Name as written, before any translation
  std::vector<std::string> keywords{};       // in the user's language, then untranslated
  bool isHidden = false;                     // NoDisplay: an entry that keeps out of menus
  friend bool operator==(const DesktopApplication&, const DesktopApplication&) = default;
};

// What the workspace knows of a running process of this user that belongs to an application.
struct RunningApplicationFacts {
  pid_t processIdentifier = 0;
  std::optional<std::string> bundleIdentifier{};          // desktop file id or bundle identifier
  std::optional<std::filesystem::path> bundleURL{};       // entry file or bundle folder
  std::optional<std::filesystem::path> executableURL{};
  std::optional<std::string> localizedName{};
  ActivationPolicy activationPolicy = ActivationPolicy::regular;
  std::optional<PlistDate> launchDate{};
  friend bool operator==(const RunningApplicationFacts&, const RunningApplicationFacts&) = default;
};

// The part of a workspace that acts on one running application; the application holds it
// weakly, so an application outliving its workspace answers false to everything.
class RunningApplicationControl {
 public:
  virtual ~RunningApplicationControl() = default;
  virtual bool activate(pid_t pid) = 0;
  virtual bool terminate(pid_t pid, bool force) = 0;
  virtual bool hide(pid_t pid) = 0;
  virtual bool isActive(pid_t pid) = 0;
};

// A running application. The workspace hands out one object per process for as long as the
// process runs, so callers may compare them by identity.
class RunningApplication final {
 public:
  RunningApplication(RunningApplicationFacts facts, std::weak_ptr<RunningApplicationControl> control)
      : facts_(std::move(facts)), control_(std::move(control)) {}

  const RunningApplicationFacts& facts() const { return facts_; }
  pid_t processIdentifier() const { return facts_.processIdentifier; }
  const std::optional<std::string>& bundleIdentifier() const { return facts_.bundleIdentifier; }
  const std::optional<std::filesystem::path>& bundleURL() const { return facts_.bundleURL; }
  const std::optional<std::filesystem::path>& executableURL() const { return facts_.executableURL; }
  const std::optional<std::string>& localizedName() const { return facts_.localizedName; }
  ActivationPolicy activationPolicy() const { return facts_.activationPolicy; }

  bool isTerminated() const { return terminated_; }
  bool isActive() const;
  // Brings the application's windows forward; false when it has ended or refuses.
  bool activate() const;
  // Asks it to end (SIGTERM); force ends it at once (SIGKILL). False when refused.
  bool terminate() const;
  bool forceTerminate() const;
  bool hide() const;

  // The workspace marks the object when the process has gone.
  void markTerminated() { terminated_ = true; }

 private:
  RunningApplicationFacts facts_;
  std::weak_ptr<RunningApplicationControl> control_;
  bool terminated_ = false;
};

using RunningApplicationRef = std::shared_ptr<RunningApplication>;

// The workspace's notifications, delivered on the main queue.
enum class WorkspaceNotification {
  didLaunchApplication,
  didTerminateApplication,
  didActivateApplication,
  didDeactivateApplication,
  didWake,
  screensDidWake,
  activeSpaceDidChange,
};

struct WorkspaceEvent {
  WorkspaceNotification name = WorkspaceNotification::didLaunchApplication;
  RunningApplicationRef application{};  // for the application notifications
};

// A change of the running-applications list: the whole list set (the first delivery), apps
// added, or apps removed.
struct RunningApplicationsChange {
  enum class Kind { setting = 1, insertion = 2, removal = 3, replacement = 4 };
  Kind kind = Kind::setting;
  std::vector<RunningApplicationRef> newApplications{};
  std::vector<RunningApplicationRef> oldApplications{};
};

struct WorkspaceError {
  enum class Code { notFound, launchFailed, notPermitted, cancelled, failed };
  Code code = Code::failed;
  std::string localizedDescription{};
  friend bool operator==(const WorkspaceError&, const WorkspaceError&) = default;
};

// How an application is opened.
struct OpenConfiguration {
  bool activates = true;
  bool createsNewApplicationInstance = false;
  std::vector<std::string> arguments{};
  std::map<std::string, std::string> environment{};
};

using OpenCompletion = std::function<void(std::expected<RunningApplicationRef, WorkspaceError>)>;
using RecycleCompletion =
    std::function<void(std::map<std::filesystem::path, std::filesystem::path> trashed, std::optional<WorkspaceError>)>;

using WorkspaceObserver = std::uint64_t;

// The desktop's applications and what runs of them: the workspace of the platform. Completions
// and notifications run on the main queue.
class Workspace {
 public:
  virtual ~Workspace() = default;

  static std::unique_ptr<Workspace> makeSimulated();
  static std::unique_ptr<Workspace> makeReal(X11Connection& connection);

  // The applications the desktop offers, read afresh (desktop entries that are shown, in the
  // XDG order: the user's folder first; a later entry with the same id is hidden by it).
  virtual std::vector<DesktopApplication> applications() = 0;
  // The desktop's settings panels: its applications of the Settings category, those hidden from
  // menus included (the control centres' panels hide themselves), read with the applications: a
  // reading of applications() a moment before serves, so one catalog build reads the entries once.
  virtual std::vector<DesktopApplication> settingsPanels() = 0;
  // The application with this identifier (desktop file id or bundle identifier).
  virtual std::optional<std::filesystem::path> urlForApplication(const std::string& bundleIdentifier) = 0;
  // The default application for a file or URL, and every application that can open it.
  virtual std::optional<std::filesystem::path> urlForApplicationToOpen(const URL& url) = 0;
  virtual std::vector<std::filesystem::path> urlsForApplicationsToOpen(const URL& url) = 0;

  // Opens a file or URL with its default application; false when none takes it.
  virtual bool open(const URL& url) = 0;
  // Opens files or URLs with the application at a path (entry file or bundle).
  virtual void open(const std::vector<URL>& urls, const std::filesystem::path& application,
                    const OpenConfiguration& configuration, OpenCompletion completion) = 0;
  // Starts (or, unless a new instance is asked for, brings forward) the application at a path.
  virtual void openApplication(const std::filesystem::path& application, const OpenConfiguration& configuration,
                               OpenCompletion completion) = 0;

  virtual std::vector<RunningApplicationRef> runningApplications() = 0;
  virtual std::vector<RunningApplicationRef> runningApplications(const std::string& bundleIdentifier);
  virtual RunningApplicationRef runningApplication(pid_t pid);
  virtual RunningApplicationRef frontmostApplication() = 0;

  // The icon of a file (for an application entry or bundle: the application's icon), or of a
  // content type (a MIME type or a file-name extension).
  virtual std::optional<Image> iconForFile(const std::filesystem::path& path) = 0;
  virtual std::optional<Image> iconForContentType(const std::string& type) = 0;

  // Shows the items selected in the file manager; false when nothing could show them.
  virtual bool activateFileViewerSelecting(const std::vector<std::filesystem::path>& paths) = 0;
  // Moves items to the trash.
  virtual void recycle(const std::vector<std::filesystem::path>& paths, RecycleCompletion completion) = 0;

  virtual WorkspaceObserver addObserver(WorkspaceNotification name, std::function<void(const WorkspaceEvent&)> handler) = 0;
  // Delivers the current list at once (kind setting), then every change.
  virtual WorkspaceObserver observeRunningApplications(std::function<void(const RunningApplicationsChange&)> handler) = 0;
  virtual void removeObserver(WorkspaceObserver observer) = 0;
};

}  // namespace platform
