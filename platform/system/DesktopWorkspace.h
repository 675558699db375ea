#pragma once

#include <chrono>
#include <memory>

#include "platform/foundation/Languages.h"
#include "platform/system/DesktopEntries.h"
#include "platform/system/Workspace.h"

namespace platform {

class X11Desktop;

// The workspace of a Linux desktop. The applications are the desktop entries of the XDG
// applications folders (plus Kivo's own bundle and the bundles inside it); GIO opens them, with
// their field codes, and finds the default application for a file or URL. Running applications
// are this user's processes that belong to an application: an executable inside an application
// bundle (its Info.plist names it), a process GIO started from a desktop entry
// (GIO_LAUNCHED_DESKTOP_FILE in its environment), or one with a window on the X server, joined
// to its entry by its window class or program. They are learnt as the X server and the kernel
// tell of them, never by reading the process table over and over: what we start ourselves at
// once, a window's owner when the window list (_NET_CLIENT_LIST) changes, and the programs
// without a window that already ran by one look at the processes when the workspace starts,
// made off the main thread. A process is read once, when it is new; its end comes through a
// process descriptor. So a program with no window, Kivo itself while its panel is hidden, still
// runs. The front app is the one owning _NET_ACTIVE_WINDOW. Processes of other users are never
// read or signalled.
class DesktopWorkspace final : public Workspace {
 public:
  struct Options {
    DesktopEntries::Environment environment = Languages::processEnvironment();
    // Icons are drawn at this many pixels; callers scale them down.
    int iconPixels = 256;
    // Where wakes are heard (logind's PrepareForSleep, the screen saver); none: the standard
    // buses of this session.
    std::optional<std::string> systemBusAddress;
    std::optional<std::string> sessionBusAddress;
  };

  DesktopWorkspace(X11Connection& connection, Options options);
  explicit DesktopWorkspace(X11Connection& connection) : DesktopWorkspace(connection, Options{}) {}
  ~DesktopWorkspace() override;

  std::vector<DesktopApplication> applications() override;
  std::vector<DesktopApplication> settingsPanels() override;
  std::optional<std::filesystem::path> urlForApplication(const std::string& bundleIdentifier) override;
  std::optional<std::filesystem::path> urlForApplicationToOpen(const URL& url) override;
  std::vector<std::filesystem::path> urlsForApplicationsToOpen(const URL& url) override;
  bool open(const URL& url) override;
  void open(const std::vector<URL>& urls, const std::filesystem::path& application,
            const OpenConfiguration& configuration, OpenCompletion completion) override;
  void openApplication(const std::filesystem::path& application, const OpenConfiguration& configuration,
                       OpenCompletion completion) override;
  std::vector<RunningApplicationRef> runningApplications() override;
  RunningApplicationRef frontmostApplication() override;
  std::optional<Image> iconForFile(const std::filesystem::path& path) override;
  std::optional<Image> iconForContentType(const std::string& type) override;
  bool activateFileViewerSelecting(const std::vector<std::filesystem::path>& paths) override;
  void recycle(const std::vector<std::filesystem::path>& paths, RecycleCompletion completion) override;
  WorkspaceObserver addObserver(WorkspaceNotification name, std::function<void(const WorkspaceEvent&)> handler) override;
  WorkspaceObserver observeRunningApplications(std::function<void(const RunningApplicationsChange&)> handler) override;
  void removeObserver(WorkspaceObserver observer) override;

  // Reads the window list again now and learns the owners of windows new to it (the X server's
  // notice of a changed list does the same by itself).
  void refresh();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform
