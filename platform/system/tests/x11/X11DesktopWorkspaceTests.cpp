/*
 * Runs DesktopWorkspace against a live X11 display, with real processes and a small tree of
 * desktop entries, icons and one bundle built anew for each test. The workspace learns of that
 * tree through the variables handed over by options(), so a test adds its own files first and
 * makes the workspace afterwards. Launches answer through a callback, and windows and process ends
 * show up later; start() and waitFor turn these into steps a test can check in order. Several
 * tests make a second workspace or delete files after a reading, to tell what is remembered from
 * what is looked up again.
 */
#include "platform/system/DesktopWorkspace.h"

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "platform/foundation/FileManager.h"
#include "platform/ipc/testing/PrivateBus.h"
#include "platform/system/tests/x11/X11SystemFixture.h"

namespace platform {
namespace {

// A home of its own with one desktop entry (xlogo under a Danish name and an icon of the
// theme) and one application bundle whose program runs without a window.
class X11DesktopWorkspaceTests : public X11SystemFixture {
 protected:
  // Lays out the files but makes no workspace: a test can still add entries, and its workspace
  // then reads the finished tree.
  void SetUp() override {
    X11SystemFixture::SetUp();
    // What the tests write goes below this folder, so TearDown can clear it with one removal.
    root = *defaultFileManager().makeTemporaryDirectory("kivo-workspace");
    // A variable not in this map reads as unset to the workspace. The two data folders decide the
    // order of entries, XDG_DATA_HOME before XDG_DATA_DIRS, and LANGUAGE makes Name[da] the name
    // to expect: Logoet, not Logo.
    variables = {{"HOME", (root / "home").string()},
                 {"XDG_DATA_HOME", (root / "home/.local/share").string()},
                 {"XDG_DATA_DIRS", (root / "share").string()},
                 {"LANGUAGE", "da"},
                 {"PATH", "/usr/bin:/bin"}};
    // The file's name is also the identifier the tests expect, with its .desktop ending.
    entry = root / "home/.local/share/applications/org.example.Logo.desktop";
    // Icon is a bare name, without folder or ending, so it must be resolved through the icon theme
    // below. The quotes in Exec keep the title together as one argument.
    write(entry, "[Desktop Entry]\nType=Application\nName=Logo\nName[da]=Logoet\nIcon=org.example-logo\n"
                 "Exec=xlogo -title \"Kivo logo\"\n");
    // The theme lists a single folder of size 48, the same size options() asks for, so the lookup
    // has one exact match.
    write(root / "share/icons/hicolor/index.theme",
          "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n[48x48/apps]\nSize=48\nType=Threshold\n");
    std::filesystem::create_directories(root / "share/icons/hicolor/48x48/apps");
    std::filesystem::copy_file(std::filesystem::path(KIVO_TEST_FIXTURES) / "red-48.png",
                               root / "share/icons/hicolor/48x48/apps/org.example-logo.png");
    bundle = root / "Tool.app";
    // The identifier and name here differ from those of any desktop entry, so a test can tell that
    // they were read from the bundle.
    write(bundle / "Contents/Info.plist",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
          "<key>CFBundleIdentifier</key><string>org.example.tool</string>"
          "<key>CFBundleExecutable</key><string>tool</string>"
          "<key>CFBundleName</key><string>Tool</string><key>CFBundleIconFile</key><string>Tool.icns</string>"
          "</dict></plist>\n");
    std::filesystem::create_directories(bundle / "Contents/Resources");
    // The plist names Tool.icns, but just a PNG of the same stem is put there; the bundle's icon
    // can be found only by trying the other ending.
    std::filesystem::copy_file(std::filesystem::path(KIVO_TEST_FIXTURES) / "blue-16.png", bundle / "Contents/Resources/Tool.png");
    std::filesystem::create_directories(bundle / "Contents/MacOS");
    // A copy, not a link, so that the running process has its executable inside the bundle. It
    // needs a number of seconds as its argument; without one, sleep ends at once with an error.
    std::filesystem::copy_file("/bin/sleep", bundle / "Contents/MacOS/tool");
  }

  // The base tear-down goes first, so the tree is still there while it runs.
  void TearDown() override {
    X11SystemFixture::TearDown();
    std::filesystem::remove_all(root);
  }

  // Makes the missing parent folders and replaces a file already there. The stream is a temporary
  // that closes at the end of its statement, so the text is written out before a workspace reads
  // it.
  void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  // The lookup holds its own copy of the variables, so it does not depend on the fixture's map
  // after this call. The name is turned into a std::string because the map's default ordering
  // cannot search by string_view.
  DesktopWorkspace::Options options() const {
    DesktopWorkspace::Options o;
    o.environment = [vars = variables](std::string_view name) -> std::optional<std::string> {
      auto found = vars.find(std::string(name));
      if (found == vars.end()) return std::nullopt;
      return found->second;
    };
    o.iconPixels = 48;
    return o;
  }

  // Turns the callback of openApplication into a plain result by waiting until the answer is set.
  // Both a failed launch and no answer in time give nullptr, so a test that needs the error's code
  // calls openApplication itself.
  RunningApplicationRef start(Workspace& workspace, const std::filesystem::path& path, OpenConfiguration configuration = {}) {
    std::optional<std::expected<RunningApplicationRef, WorkspaceError>> answer;
    workspace.openApplication(path, configuration, [&](auto result) { answer = result; });
    if (!waitFor([&] { return answer.has_value(); })) return nullptr;
    // Two layers are checked in turn: the optional says whether an answer came, the expected
    // inside it whether the launch succeeded.
    if (!*answer) return nullptr;
    // Adds the process to the fixture's own list, next to those started with spawn.
    clients.insert((**answer)->processIdentifier());
    return **answer;
  }

  // Asks for the list anew on each call, so it can be polled inside waitFor; nullptr means that no
  // application with this process is listed now.
  static RunningApplicationRef find(Workspace& workspace, pid_t pid) {
    for (auto& app : workspace.runningApplications()) {
      if (app->processIdentifier() == pid) return app;
    }
    return nullptr;
  }

  std::filesystem::path root, entry, bundle;
  std::map<std::string, std::string> variables;
};

// The settings panels are the entries of the Settings category, hidden ones too, with their
// untranslated names and keywords; they come from the reading the applications were read with.
TEST_F(X11DesktopWorkspaceTests, SettingsPanelsComeWithTheApplicationsReading) {
  // Settings is the second of two categories, so the list has to be split, not compared whole.
  // NoDisplay keeps the entry out of applications() but not out of settingsPanels().
  write(root / "share/applications/network-panel.desktop",
        "[Desktop Entry]\nType=Application\nName=Network\nName[da]=Netværk\nNoDisplay=true\n"
        "Keywords=wifi;ethernet;\nKeywords[da]=trådløst;\nCategories=GTK;Settings;\nExec=true\n");
  // A visible entry of the same category, which belongs in both lists.
  write(root / "share/applications/editor-settings.desktop",
        "[Desktop Entry]\nType=Application\nName=Text Editor Settings\nName[da]=Indstillinger for tekstredigering\n"
        "Categories=Settings;\nExec=true\n");
  DesktopWorkspace workspace(*connection, options());
  auto apps = workspace.applications();
  // The two are the Logo entry from SetUp and the editor's settings.
  ASSERT_EQ(apps.size(), 2u) << "the hidden panel is no app of the list";
  auto editor = std::ranges::find(apps, std::string("editor-settings.desktop"), &DesktopApplication::identifier);
  ASSERT_NE(editor, apps.end());
  EXPECT_EQ(editor->name, "Indstillinger for tekstredigering");
  EXPECT_EQ(editor->untranslatedName, "Text Editor Settings");

  // Removed after the reading, the panel is still among those of that reading.
  std::filesystem::remove(root / "share/applications/network-panel.desktop");
  auto panels = workspace.settingsPanels();
  // A new reading at this point would find one panel, the editor's.
  ASSERT_EQ(panels.size(), 2u);
  auto network = std::ranges::find(panels, std::string("network-panel.desktop"), &DesktopApplication::identifier);
  ASSERT_NE(network, panels.end());
  EXPECT_TRUE(network->isHidden);
  EXPECT_EQ(network->name, "Netværk");
  EXPECT_EQ(network->untranslatedName, "Network");
  // The translated keywords come first and the untranslated ones follow, so a search in either
  // language can match.
  EXPECT_EQ(network->keywords, (std::vector<std::string>{"trådløst", "wifi", "ethernet"}));
}

// A scheme GIO knows no handler for is opened with the first entry, in the folders' order, that
// names it, as xdg-open reads them; the answer comes from the reading the applications were
// read with, so asking again reads no entry.
TEST_F(X11DesktopWorkspaceTests, SchemeHandlersAreTheFirstEntriesNamingThemInTheReading) {
  const std::filesystem::path own = root / "home/.local/share/applications/own-reader.desktop";
  // Both entries name kivotest. This one lies in the personal folder, which goes before the shared
  // one, so it should win; kivoother is named by the shared entry alone.
  write(own, "[Desktop Entry]\nType=Application\nName=Own\nExec=true %u\nMimeType=x-scheme-handler/kivotest;\n");
  const std::filesystem::path shared = root / "share/applications/shared-reader.desktop";
  write(shared, "[Desktop Entry]\nType=Application\nName=Shared\nExec=true %u\n"
                "MimeType=text/plain;x-scheme-handler/kivotest;x-scheme-handler/kivoother;\n");
  DesktopWorkspace workspace(*connection, options());
  (void)workspace.applications();
  // With the file gone, a new reading would give the shared entry for kivotest; expecting the
  // removed one shows that the earlier reading answers.
  std::filesystem::remove(own);
  // The last case has no handler, and the answer to expect is an empty optional.
  for (auto [address, handler] : {std::pair{"kivotest://a", std::optional(own)}, std::pair{"kivoother://b", std::optional(shared)},
                                  std::pair{"kivonone://c", std::optional<std::filesystem::path>()}}) {
    auto url = URL::parse(address);
    ASSERT_TRUE(url) << address;
    EXPECT_EQ(workspace.urlForApplicationToOpen(*url), handler) << address;
  }
}

// Follows xlogo through its whole life: read from its entry, launched, brought to the front,
// recognised by a second workspace and ended.
TEST_F(X11DesktopWorkspaceTests, AnEntryIsFoundWithItsLocalizedNameAndIconLaunchedAndItsProcessSeen) {
  DesktopWorkspace workspace(*connection, options());
  auto apps = workspace.applications();
  // Just the entry counts; Tool.app lies outside the applications folders.
  ASSERT_EQ(apps.size(), 1u);
  EXPECT_EQ(apps[0].identifier, "org.example.Logo.desktop");
  EXPECT_EQ(apps[0].name, "Logoet");
  EXPECT_EQ(apps[0].localizedNames.at("da"), "Logoet");
  ASSERT_TRUE(apps[0].iconPath);
  EXPECT_EQ(apps[0].iconPath->filename(), "org.example-logo.png");
  auto icon = workspace.iconForFile(entry);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->pixel(24, 24).red, 220);
  // The identifier is given without its .desktop ending and must still lead to the file.
  EXPECT_EQ(workspace.urlForApplication("org.example.Logo"), entry);

  // The three kinds go into one list, so that their order can be compared afterwards. The
  // observers are added before the launch, or its notification could be missed.
  std::vector<std::pair<WorkspaceNotification, pid_t>> heard;
  for (auto name : {WorkspaceNotification::didLaunchApplication, WorkspaceNotification::didTerminateApplication,
                    WorkspaceNotification::didActivateApplication}) {
    workspace.addObserver(name, [&](const WorkspaceEvent& e) { heard.emplace_back(e.name, e.application->processIdentifier()); });
  }
  RunningApplicationRef logo = start(workspace, entry);
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->bundleIdentifier(), "org.example.Logo.desktop");
  EXPECT_EQ(logo->localizedName(), "Logoet");
  EXPECT_EQ(find(workspace, logo->processIdentifier()), logo);
  // The launch can be answered before the window is shown, so the front application is waited for.
  ASSERT_TRUE(waitFor([&] { return workspace.frontmostApplication() == logo; })) << "its window comes to the front";
  EXPECT_TRUE(logo->isActive());

  // Another workspace (Kivo after a restart) knows the process by the entry GIO started it from.
  {
    DesktopWorkspace later(*connection, options());
    // Found without waiting, unlike the windowless program in the next test.
    auto seen = find(later, logo->processIdentifier());
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->bundleIdentifier(), "org.example.Logo.desktop");
    EXPECT_EQ(seen->bundleURL(), entry);
  }

  // True means that the request was made; the process ends later, so the end is waited for
  // separately.
  EXPECT_TRUE(logo->terminate());
  ASSERT_TRUE(waitFor([&] { return logo->isTerminated(); }));
  // An ended application leaves the list, while the reference held here still gives its process
  // number.
  EXPECT_FALSE(find(workspace, logo->processIdentifier()));
  // The notification is waited for on its own, as isTerminated may turn true before the observers
  // are called.
  ASSERT_TRUE(waitFor([&] {
    return std::ranges::find(heard, std::make_pair(WorkspaceNotification::didTerminateApplication, logo->processIdentifier())) !=
           heard.end();
  }));
  // Other programs of the same user may come and go meanwhile (the machine is shared with
  // other test runs); of what was heard about the logo, its launch came first.
  auto first = std::ranges::find(heard, logo->processIdentifier(), &std::pair<WorkspaceNotification, pid_t>::second);
  ASSERT_NE(first, heard.end());
  EXPECT_EQ(first->first, WorkspaceNotification::didLaunchApplication);
}

TEST_F(X11DesktopWorkspaceTests, ABundlesProgramWithoutAWindowStillRunsUnderItsIdentifier) {
  DesktopWorkspace workspace(*connection, options());
  // The argument makes the copied sleep run for thirty seconds, long enough for the checks below.
  RunningApplicationRef tool = start(workspace, bundle, OpenConfiguration{.arguments = {"30"}});
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->bundleIdentifier(), "org.example.tool");
  EXPECT_EQ(tool->localizedName(), "Tool");
  auto icon = workspace.iconForFile(bundle);
  ASSERT_TRUE(icon) << "the PNG beside the named .icns";
  // The point lies inside the 16-pixel picture, and its blue value tells it from the red icon of
  // the entry.
  EXPECT_EQ(icon->pixel(8, 8).blue, 220);
  // Started before it, the program is found by the one look at the processes a workspace makes
  // when it starts, off the main thread.
  DesktopWorkspace later(*connection, options());
  RunningApplicationRef seen;
  // The assignment inside the condition keeps the application that was found for the checks that
  // follow.
  ASSERT_TRUE(waitFor([&] { return (seen = find(later, tool->processIdentifier())) != nullptr; }))
      << "a process inside a bundle is an app, window or not";
  EXPECT_EQ(seen->bundleIdentifier(), "org.example.tool");
  EXPECT_EQ(seen->bundleURL(), bundle);
  EXPECT_FALSE(seen->activate()) << "nothing to bring forward";

  // Asking again without a new instance gives the running one.
  EXPECT_EQ(start(workspace, bundle), tool);
  // Ends the sleep now instead of letting it run out its thirty seconds.
  EXPECT_TRUE(tool->forceTerminate());
  EXPECT_TRUE(waitFor([&] { return tool->isTerminated(); }));
}

// A program started by someone else is learnt from the window it shows and its end from the
// kernel, among many processes of the same user that show none and are no app.
TEST_F(X11DesktopWorkspaceTests, AProgramStartedElsewhereIsSeenByItsWindowAndItsEndAtOnce) {
  // These give the workspace many processes to pass over; they outlast the checks made on them.
  for (int i = 0; i < 50; ++i) spawn({"sleep", "60"});
  DesktopWorkspace workspace(*connection, options());
  std::vector<std::pair<RunningApplicationsChange::Kind, pid_t>> changes;
  workspace.observeRunningApplications([&](const RunningApplicationsChange& change) {
    // Just insertions and removals are compared at the end, so a change that sets the list is left
    // out.
    if (change.kind == RunningApplicationsChange::Kind::setting) return;
    // An insertion carries its applications in the new list and a removal in the old one; reading
    // both puts them in one sequence, each with its kind.
    for (auto& app : change.newApplications) changes.emplace_back(change.kind, app->processIdentifier());
    for (auto& app : change.oldApplications) changes.emplace_back(change.kind, app->processIdentifier());
  });
  // At this point clients holds the sleeps spawned above.
  for (pid_t sleeper : clients) EXPECT_FALSE(find(workspace, sleeper)) << "a process without a window is no app";

  // Started without the workspace, so no launch ties it to an entry. The title differs from the
  // one in the entry, which leaves the program's name, xlogo, to join them.
  pid_t logo = spawn({"xlogo", "-title", "Kivo elsewhere"});
  RunningApplicationRef seen;
  ASSERT_TRUE(waitFor([&] { return (seen = find(workspace, logo)) != nullptr; })) << "its window shows";
  EXPECT_EQ(seen->bundleIdentifier(), "org.example.Logo.desktop") << "joined to its entry by its program";
  EXPECT_EQ(seen->localizedName(), "Logoet");
  ASSERT_TRUE(waitFor([&] { return workspace.frontmostApplication() == seen; }));

  ::kill(logo, SIGTERM);
  // The signal was sent directly, not through terminate(), so the workspace has to notice the end
  // by itself.
  ASSERT_TRUE(waitFor([&] { return seen->isTerminated(); }));
  EXPECT_FALSE(find(workspace, logo));
  std::vector<std::pair<RunningApplicationsChange::Kind, pid_t>> logoChanges;
  // Other programs may come and go during the test, so just the changes of this process are kept.
  for (auto& change : changes) {
    if (change.second == logo) logoChanges.push_back(change);
  }
  // Exactly one insertion and then one removal: a repeated report or the reverse order fails.
  EXPECT_EQ(logoChanges, (std::vector<std::pair<RunningApplicationsChange::Kind, pid_t>>{
                             {RunningApplicationsChange::Kind::insertion, logo}, {RunningApplicationsChange::Kind::removal, logo}}));
}

TEST_F(X11DesktopWorkspaceTests, ProgramsStartInTheHomeFolderOrTheirEntrysPath) {
  // Started from a folder of its own, as Kivo may be (a terminal, a make run): none of the
  // programs it starts may find itself there.
  const std::filesystem::path started = std::filesystem::current_path();
  // A folder that is none of the expected ones, so a program that merely inherited the current
  // folder is told apart.
  std::filesystem::create_directories(root / "elsewhere");
  std::filesystem::create_directories(root / "home");
  std::filesystem::create_directories(root / "work");
  std::filesystem::current_path(root / "elsewhere");
  write(root / "home/.local/share/applications/org.example.Here.desktop",
        "[Desktop Entry]\nType=Application\nName=Here\nExec=sleep 30\n");
  write(root / "home/.local/share/applications/org.example.There.desktop",
        "[Desktop Entry]\nType=Application\nName=There\nExec=sleep 30\nPath=" + (root / "work").string() + "\n");
  DesktopWorkspace workspace(*connection, options());
  // On Linux this link points to the folder the process is in, with symbolic links resolved. If
  // the process is already gone, the error overload gives an empty path, and the comparison fails
  // instead of throwing.
  auto folderOf = [](const RunningApplicationRef& app) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(app->processIdentifier()) + "/cwd", error);
  };
  // The text in what is added to each failure, since the cases share the same checks.
  struct Case {
    const char* what;
    std::filesystem::path application;
    OpenConfiguration configuration;
    std::filesystem::path folder;
  };
  for (const auto& c : std::vector<Case>{
           {"an entry without a Path", root / "home/.local/share/applications/org.example.Here.desktop", {}, root / "home"},
           {"an entry with its Path", root / "home/.local/share/applications/org.example.There.desktop", {}, root / "work"},
           {"an entry given arguments", root / "home/.local/share/applications/org.example.Here.desktop",
            OpenConfiguration{.arguments = {"20"}}, root / "home"},
           {"a bundle", bundle, OpenConfiguration{.arguments = {"30"}}, root / "home"},
       }) {
    RunningApplicationRef app = start(workspace, c.application, c.configuration);
    ASSERT_TRUE(app) << c.what;
    EXPECT_EQ(folderOf(app), c.folder) << c.what;
    EXPECT_TRUE(app->forceTerminate()) << c.what;
    // The end is waited for before the next case. The Here entry is started twice, and while the
    // first were still running, the second start could be given that one instead of a new process.
    EXPECT_TRUE(waitFor([&] { return app->isTerminated(); })) << c.what;
  }
  std::filesystem::current_path(started);
}

TEST_F(X11DesktopWorkspaceTests, OpeningWhatIsNoApplicationFailsWithTheReason) {
  DesktopWorkspace workspace(*connection, options());
  std::vector<WorkspaceError::Code> codes;
  // Keeps failures only; a launch that wrongly succeeded would leave the count below three and
  // fail the wait.
  auto keep = [&](std::expected<RunningApplicationRef, WorkspaceError> result) {
    if (!result) codes.push_back(result.error().code);
  };
  // The file exists but has neither Type nor Exec, so it must fail as a launch and not as
  // something not found.
  write(root / "broken.desktop", "[Desktop Entry]\nName=Broken\n");
  // A bundle folder with no Info.plist, so nothing names a program to run.
  std::filesystem::create_directories(root / "Empty.app/Contents");
  workspace.openApplication(root / "nowhere.desktop", {}, keep);
  workspace.openApplication(root / "broken.desktop", {}, keep);
  workspace.openApplication(root / "Empty.app", {}, keep);
  ASSERT_TRUE(waitFor([&] { return codes.size() == 3; }));
  // The codes are compared in the order of the three calls.
  EXPECT_EQ(codes, (std::vector{WorkspaceError::Code::notFound, WorkspaceError::Code::launchFailed,
                                WorkspaceError::Code::launchFailed}));
  EXPECT_FALSE(workspace.iconForFile(root / "nowhere.png"));
}

TEST_F(X11DesktopWorkspaceTests, RevealAsksTheFileManagerToShowTheItems) {
  // A bus of the test's own, so that no file manager of the user's session is asked to open a
  // window.
  testing::PrivateBus session;
  ASSERT_TRUE(session.running());
  // Stands in for the file manager. The XML declares ShowItems with a list of addresses and a
  // string, and the answer is an empty tuple because the method returns nothing.
  testing::FakeBusService fileManager(
      session.address(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      R"(<node><interface name="org.freedesktop.FileManager1"><method name="ShowItems">
         <arg type="as" direction="in"/><arg type="s" direction="in"/></method></interface></node>)",
      [](const testing::FakeBusService::Call&) { return testing::FakeBusService::Answer{"()"}; });
  ASSERT_TRUE(fileManager.ready());
  const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied into a string, because setenv may make the pointer from getenv invalid. An empty
  // optional remembers that the variable was not set at all.
  std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1);
  // Made after the address is set, so that its request goes to the private bus.
  DesktopWorkspace workspace(*connection, options());
  bool shown = workspace.activateFileViewerSelecting({root / "My Notes.txt", entry});
  // The variable is put back before the result is checked; one that was unset is removed, not left
  // empty.
  if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_TRUE(shown);
  auto calls = fileManager.calls();
  // Both items must go in a single call, not one call each.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "ShowItems");
  // The items are sent as URIs, where a space becomes %20. This file is never written, so the
  // request does not depend on its being there.
  EXPECT_NE(calls[0].arguments.find("My%20Notes.txt"), std::string::npos) << calls[0].arguments;
  EXPECT_NE(calls[0].arguments.find("org.example.Logo.desktop"), std::string::npos);
}

}  // namespace
}  // namespace platform
