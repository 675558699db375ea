#pragma once

#include <mutex>
#include <set>

#include "platform/system/Workspace.h"

namespace platform {
class SimulatedDesktop;
}

namespace platform {

// A desktop that tests populate and drive: its applications, what runs, which app is in front,
// default applications, icons; every open, reveal and recycle is recorded, and each can be
// made to fail. Notifications go out on the main queue as the real workspace's do.
class SimulatedWorkspace final : public Workspace {
 public:
  SimulatedWorkspace();
  ~SimulatedWorkspace() override;

  // --- Populating ---
  void addApplication(DesktopApplication application, std::optional<Image> icon = std::nullopt);
  void removeApplication(const std::string& identifier);
  // The default application for a URL scheme ("https") or a file's extension ("pdf").
  void setDefaultApplication(const std::string& schemeOrExtension, const std::filesystem::path& application);
  // Further applications that can open it, after the default.
  void addApplicationToOpen(const std::string& schemeOrExtension, const std::filesystem::path& application);
  void setIcon(const std::filesystem::path& path, Image icon);
  void setContentTypeIcon(const std::string& type, Image icon);

  // --- Processes ---
  // A process that starts now; didLaunchApplication follows. A pid of 0 picks a fresh one.
  RunningApplicationRef launch(RunningApplicationFacts facts);
  // The process ends: marked terminated, removed, didTerminateApplication follows.
  void endProcess(pid_t pid);
  // The front app changes: didDeactivate for the old one, didActivate for the new one.
  void setFrontmost(pid_t pid);
  // A process that ignores requests to terminate (force still ends it).
  void refuseTermination(pid_t pid, bool refuses = true);
  // A process that does not come forward when asked.
  void refuseActivation(pid_t pid, bool refuses = true);
  // Whether a terminate asked the process to end; an app that does not refuse ends at once.
  std::vector<pid_t> terminationRequests() const;

  // --- Failures ---
  // The next opens of applications fail with this error.
  void failOpens(std::optional<WorkspaceError> error);
  void failRecycle(std::optional<WorkspaceError> error);
  void failReveal(bool fails);

  // --- What was asked ---
  struct OpenRequest {
    std::vector<URL> urls;
    std::optional<std::filesystem::path> application;  // none: the default application
    OpenConfiguration configuration;
  };
  std::vector<OpenRequest> openRequests() const;
  std::vector<std::vector<std::filesystem::path>> revealRequests() const;
  std::vector<std::vector<std::filesystem::path>> recycleRequests() const;

  // Posts one of the system notifications (wake, screens wake, Space change).
  void post(WorkspaceNotification name);

  // Keeps this workspace's front app and a simulated desktop's in step: activating here brings
  // the app's windows forward there, and an app activated there (through its accessibility)
  // becomes the front app here. The process-wide simulation links the two it makes.
  void linkDesktop(SimulatedDesktop& desktop);

  // --- Workspace ---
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

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform
