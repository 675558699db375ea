/*
 * Runs an X server for a test, with an optional window manager, programs beside it and simulated
 * pointing devices. start() spawns Xvfb, or Xorg on a dummy screen when pointing devices are
 * wanted, learns the display number through a pipe and then waits until the window manager handles
 * windows. The display name it stores goes into environment(), on which run(), startBeside() and
 * the window manager's own environment build. Device calls travel over Unix sockets in the Xorg
 * folder, opened at first use and kept. kill() ends the processes before it removes the folders
 * they use.
 */
#include "platform/x11/testing/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xorg/xf86-input-inputtest-protocol.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace platform::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Starts a program with its output silenced; `keep` is a descriptor the child keeps open.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment, int keep = -1) {
  // Both arrays are filled before the fork, because the child may not allocate memory. They point
  // into the caller's strings, which have to live until the fork; the child then has its own copy.
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_t pid = ::fork();
  // The parent leaves here with the child's pid, or with -1 when the fork failed. A program that
  // cannot be executed is not seen here: its child exits with 127 later.
  if (pid != 0) return pid;
  // Only async-signal-safe calls from here on. A test that crashes takes its server along.
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
  }
  // The pipe was opened close-on-exec. Clearing the flag in the child alone lets this descriptor
  // live through the exec under the number already written into the command line.
  if (keep >= 0) ::fcntl(keep, F_SETFD, 0);
  ::execvpe(argv[0], argv.data(), envp.data());
  ::_exit(127);
}

// Ends a process: SIGTERM, then SIGKILL when it lingers; always reaps it.
void end(pid_t pid) {
  // To kill(), 0 means the caller's own process group and -1 every process it may signal, so a pid
  // that was never set or was already reset must not get through.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  auto deadline = Clock::now() + std::chrono::seconds(3);
  while (Clock::now() < deadline) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    // ECHILD means the child was reaped before, for example by exited(), and there is nothing left
    // to wait for.
    if (done == pid || (done < 0 && errno == ECHILD)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// Does not block. The call that answers true also reaps the child, so asking again about the same
// pid answers false.
bool exited(pid_t pid) {
  int status = 0;
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

// Whether a window manager has announced itself on the root window (_NET_SUPPORTING_WM_CHECK).
bool windowManagerRunning(xcb_connection_t* c) {
  const char name[] = "_NET_SUPPORTING_WM_CHECK";
  // The 1 asks for the atom only if it exists already. Where no client has ever named it the
  // answer is XCB_ATOM_NONE, and no window manager can have set the property.
  auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
  if (atom == nullptr) return false;
  xcb_atom_t check = atom->atom;
  std::free(atom);
  if (check == XCB_ATOM_NONE) return false;
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
  // One window id is 4 bytes; a property that is missing or of another type has a length of 0.
  bool running = reply != nullptr && xcb_get_property_value_length(reply) == 4;
  std::free(reply);
  return running;
}

// The window manager announces itself before it has finished starting, and openbox may then
// sleep with a request already read but not handled until another event wakes it. A probe
// window, and a root property changed until the probe is framed, make sure it manages windows
// before a test shows its own.
bool windowManagerManages(xcb_connection_t* c, Clock::time_point deadline) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_window_t probe = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, 0, nullptr);
  xcb_map_window(c, probe);
  const char name[] = "_KIVO_TEST_WAKE";
  auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  xcb_atom_t wake = atom != nullptr ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(atom);
  bool framed = false;
  while (!framed && !xcb_connection_has_error(c) && Clock::now() < deadline) {
    auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, probe), nullptr);
    // A window manager that frames windows moves the probe into a window of its own, so its parent
    // is no longer the root. One that leaves windows directly under the root makes this wait run
    // to the deadline and fail.
    framed = tree != nullptr && tree->parent != screen->root;
    std::free(tree);
    if (framed) break;
    std::uint32_t value = 0;
    // Replacing the property sends a PropertyNotify event even though the value stays the same,
    // and that event is what wakes the window manager.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen->root, wake, XCB_ATOM_CARDINAL, 32, 1, &value);
    xcb_flush(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  xcb_destroy_window(c, probe);
  if (wake != XCB_ATOM_NONE) xcb_delete_property(c, screen->root, wake);
  // Asking for the focus is only a round trip: once the reply is here, the server has handled the
  // requests to destroy the probe and delete the property.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return framed;
}

// Xorg on the dummy screen, its devices fed by the test driver; nothing of the machine's
// configuration is read. The keyboard is one of its own as well, since Xorg wants a core one.
std::string xorgConfiguration(const std::string& folder, const std::string& screen) {
  // Stand when the screen text has no size in front. From "1280x800x24" the first two numbers are
  // taken; the depth is fixed at 24 below.
  int width = 1280, height = 800;
  std::sscanf(screen.c_str(), "%dx%d", &width, &height);
  int htotal = width + 384, vtotal = height + 30;  // blanking wide enough not to count as reduced
  // The pixel clock in MHz for 60 frames a second: 1280x800 gives 1664 * 830 * 60 / 1e6 = 82.8672.
  double clock = htotal * vtotal * 60 / 1e6;
  // The name also becomes the socket's file name, so "touchpad" and "mouse" must match the paths
  // deviceSocket() connects to.
  auto device = [&](const char* name, const char* type, const char* role) {
    return std::string("Section \"InputDevice\"\n  Identifier \"") + name + "\"\n  Driver \"inputtest\"\n" +
           "  Option \"SocketPath\" \"" + folder + "/" + name + ".socket\"\n  Option \"DeviceType\" \"" + type +
           "\"\n  Option \"" + role + "\" \"true\"\nEndSection\n";
  };
  // The mode line holds the clock, then four horizontal and four vertical positions: visible size,
  // start and end of sync, and total. For 1280x800 these are 1280 1344 1472 1664 and 800 803 809
  // 830.
  return "Section \"ServerFlags\"\n  Option \"AutoAddDevices\" \"false\"\n  Option \"AutoEnableDevices\" \"false\"\n"
         "  Option \"DontVTSwitch\" \"true\"\nEndSection\n"
         "Section \"Device\"\n  Identifier \"screen-memory\"\n  Driver \"dummy\"\n  VideoRam 65536\nEndSection\n"
         // One mode of the asked size, within what the monitor takes.
         "Section \"Monitor\"\n  Identifier \"monitor\"\n  HorizSync 5.0 - 1000.0\n  VertRefresh 5.0 - 200.0\n"
         "  Modeline \"asked\" " + std::to_string(clock) + " " + std::to_string(width) + " " +
         std::to_string(width + 64) + " " + std::to_string(width + 192) + " " + std::to_string(htotal) + " " +
         std::to_string(height) + " " + std::to_string(height + 3) + " " + std::to_string(height + 9) + " " +
         std::to_string(vtotal) + "\nEndSection\n"
         "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"screen-memory\"\n  Monitor \"monitor\"\n"
         "  DefaultDepth 24\n  SubSection \"Display\"\n    Depth 24\n    Modes \"asked\"\n    Virtual " +
         std::to_string(width) + " " + std::to_string(height) +
         "\n  EndSubSection\nEndSection\n" +
         // A touchpad is a pointer with gestures to the driver, and says so in its type.
         device("touchpad", "PointerGesture", "CorePointer") + device("mouse", "Pointer", "SendCoreEvents") +
         device("keyboard", "Keyboard", "CoreKeyboard") +
         "Section \"ServerLayout\"\n  Identifier \"layout\"\n  Screen \"screen\"\n"
         "  InputDevice \"touchpad\" \"CorePointer\"\n  InputDevice \"mouse\" \"SendCoreEvents\"\n"
         "  InputDevice \"keyboard\" \"CoreKeyboard\"\nEndSection\n";
}

}  // namespace

std::expected<std::unique_ptr<XvfbServer>, std::string> XvfbServer::start(Options options) {
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return std::unexpected(std::string("no pipe: ") + std::strerror(errno));
  // Made before anything is started, so that each early return below runs the destructor, which
  // ends the processes and removes the folders stored in it so far.
  std::unique_ptr<XvfbServer> server(new XvfbServer());
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  if (options.pointingDevices) {
    char folder[] = "/tmp/kivo-xorg-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return std::unexpected(std::string("no folder for Xorg"));
    server->xorgFolder_ = folder;
    // The folder stays empty: it is given to -configdir so that Xorg finds no configuration
    // snippets there.
    std::filesystem::create_directory(server->xorgFolder_ + "/conf.d");
    std::ofstream(server->xorgFolder_ + "/xorg.conf") << xorgConfiguration(server->xorgFolder_, options.screen);
    std::vector<std::string> command{"Xorg", "-config", server->xorgFolder_ + "/xorg.conf", "-configdir",
                                     server->xorgFolder_ + "/conf.d", "-logfile", server->xorgFolder_ + "/Xorg.log",
                                     "-displayfd", std::to_string(pipeEnds[1]), "-nolisten", "tcp", "-noreset",
                                     "-novtswitch", "-sharevts"};
    command.insert(command.end(), options.serverArguments.begin(), options.serverArguments.end());
    server->server_ = spawn(command, environment, pipeEnds[1]);
  } else {
    // The server picks a free display number itself and reports it on the -displayfd descriptor,
    // so tests running side by side don't collide. With -noreset it keeps its state when the last
    // client disconnects.
    std::vector<std::string> command{"Xvfb", "-displayfd", std::to_string(pipeEnds[1]), "-screen", "0", options.screen,
                                     "-nolisten", "tcp", "-noreset"};
    command.insert(command.end(), options.serverArguments.begin(), options.serverArguments.end());
    server->server_ = spawn(command, environment, pipeEnds[1]);
  }
  ::close(pipeEnds[1]);
  if (server->server_ < 0) {
    ::close(pipeEnds[0]);
    return std::unexpected(std::string("cannot start Xvfb: ") + std::strerror(errno));
  }
  // Xvfb writes its display number once it accepts connections.
  std::string number;
  // One deadline covers both the server and the window manager; what the server uses up is missing
  // for the second wait.
  auto deadline = Clock::now() + options.startTimeout;
  // Waits for the line break, not just for digits, since a read could bring the "1" of "12\n"
  // alone.
  while (number.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd descriptor{pipeEnds[0], POLLIN, 0};
    if (::poll(&descriptor, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[32];
    ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
    // The parent has closed its writing end, so a server that exits early shows up as end of file
    // here at once instead of using up the whole timeout.
    if (got <= 0) break;
    number.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipeEnds[0]);
  if (number.find('\n') == std::string::npos) return std::unexpected(std::string("Xvfb did not start"));
  // "12\n" becomes ":12". environment() reads this name, so it has to be set before any client is
  // given its environment.
  server->displayName_ = ":" + number.substr(0, number.find('\n'));

  if (options.windowManager) {
    // With the test program's home and XDG folders (its own, never the machine's), and no
    // session manager to register with, so it keeps no session files.
    std::vector<std::string> command{"openbox", "--sm-disable"};
    std::vector<std::string> wmEnvironment = server->environment();
    if (!options.windowManagerCommand.empty()) {
      command = options.windowManagerCommand;
      char folder[] = "/tmp/kivo-wm-XXXXXX";
      if (::mkdtemp(folder) == nullptr) return std::unexpected(std::string("no home for ") + command.front());
      // Must be stored before besideEnvironment() is called, which returns the plain environment
      // while this is empty.
      server->windowManagerHome_ = folder;
      wmEnvironment = server->besideEnvironment();
    }
    const std::string& wm = command.front();
    server->windowManager_ = spawn(command, wmEnvironment);
    if (server->windowManager_ < 0) return std::unexpected("cannot start " + wm);
    xcb_connection_t* c = xcb_connect(server->displayName_.c_str(), nullptr);
    bool running = false;
    // Gives up early when the connection breaks or the window manager exits, for instance because
    // its program was not found.
    while (!xcb_connection_has_error(c) && Clock::now() < deadline && !exited(server->windowManager_)) {
      if ((running = windowManagerRunning(c))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The probe is tried only after the announcement, with the time that is left. The two results
    // stay apart so that the error can tell which step failed.
    bool managing = running && windowManagerManages(c, deadline);
    xcb_disconnect(c);
    if (!running) return std::unexpected(wm + " did not start");
    if (!managing) return std::unexpected(wm + " does not manage windows");
  }
  return server;
}

XvfbServer::~XvfbServer() { kill(); }

// May be called more than once, as the destructor calls it again: each descriptor, pid and folder
// name is reset once dealt with. Clients end before the server, so they don't lose their display
// while shutting down.
void XvfbServer::kill() {
  for (int& socket : deviceSockets_) {
    if (socket >= 0) ::close(socket);
    socket = -1;
  }
  for (pid_t pid : beside_) end(pid);
  beside_.clear();
  end(windowManager_);
  windowManager_ = -1;
  end(server_);
  server_ = -1;
  if (!windowManagerHome_.empty()) {
    // The error code keeps a folder that cannot be removed from throwing, which matters because
    // this also runs in the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(windowManagerHome_, ignored);
    windowManagerHome_.clear();
  }
  if (!xorgFolder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(xorgFolder_, ignored);
    xorgFolder_.clear();
  }
}

namespace {

// A stream socket may take only part of the data, so this goes on from where the last send
// stopped. With MSG_NOSIGNAL a server that has gone gives false instead of ending the test with
// SIGPIPE.
bool writeAll(int socket, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t sent = ::send(socket, bytes, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Answers true only with exactly size bytes read. The ten seconds apply to each wait for more
// bytes, not to the whole read.
bool readAll(int socket, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    pollfd descriptor{socket, POLLIN, 0};
    if (::poll(&descriptor, 1, 10000) <= 0) return false;
    ssize_t got = ::recv(socket, bytes, size, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

int XvfbServer::deviceSocket(PointingDevice device) {
  // A reference into deviceSockets_, so the assignment at the end keeps the connection for later
  // calls and for kill() to close.
  int& socket = deviceSockets_[device == PointingDevice::touchpad ? 0 : 1];
  // Without an Xorg folder there are no simulated devices, and the negative value returned makes
  // the callers answer false.
  if (socket >= 0 || xorgFolder_.empty()) return socket;
  std::string path = xorgFolder_ + (device == PointingDevice::touchpad ? "/touchpad.socket" : "/mouse.socket");
  int made = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and the last byte is left out of the copy, so the path always ends
  // in a null.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (made < 0 || ::connect(made, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (made >= 0) ::close(made);
    return -1;
  }
  // The version exchange comes first on a new connection. The socket is stored only after the
  // reply has arrived whole; after a failure the slot stays negative and the next call tries
  // again.
  xf86ITEventClientVersion hello{};
  hello.header.length = sizeof hello;
  hello.header.type = XF86IT_EVENT_CLIENT_VERSION;
  hello.major = XF86IT_PROTOCOL_VERSION_MAJOR;
  hello.minor = XF86IT_PROTOCOL_VERSION_MINOR;
  xf86ITResponseServerVersion answer{};
  if (!writeAll(made, &hello, sizeof hello) || !readAll(made, &answer, sizeof answer)) {
    ::close(made);
    return -1;
  }
  socket = made;
  return socket;
}

bool XvfbServer::sendToDevice(PointingDevice device, const void* message, std::size_t size) {
  int socket = deviceSocket(device);
  if (socket < 0 || !writeAll(socket, message, size)) return false;
  // Answered once the server has handled everything sent before.
  xf86ITEventWaitForSync sync{};
  sync.header.length = sizeof sync;
  sync.header.type = XF86IT_EVENT_WAIT_FOR_SYNC;
  xf86ITResponseSyncFinished done{};
  // The reply has to be read here; left in the socket, it would be taken as the answer to the next
  // call's sync.
  return writeAll(socket, &sync, sizeof sync) && readAll(socket, &done, sizeof done);
}

// The mask says which axes the message carries: bit 2 (4) for horizontal, bit 3 (8) for vertical,
// 12 for both. An axis with a distance of 0 is left out.
bool XvfbServer::scroll(PointingDevice device, double horizontal, double vertical) {
  xf86ITEventMotion motion{};
  motion.header.length = sizeof motion;
  motion.header.type = XF86IT_EVENT_MOTION;
  motion.is_absolute = 0;
  // The scroll valuators are axes 2 (horizontal) and 3 (vertical).
  if (horizontal != 0) {
    motion.valuators.mask[0] |= 1 << 2;
    motion.valuators.valuators[2] = horizontal;
  }
  if (vertical != 0) {
    motion.valuators.mask[0] |= 1 << 3;
    motion.valuators.valuators[3] = vertical;
  }
  return sendToDevice(device, &motion, sizeof motion);
}

bool XvfbServer::move(PointingDevice device, double dx, double dy) {
  xf86ITEventMotion motion{};
  motion.header.length = sizeof motion;
  motion.header.type = XF86IT_EVENT_MOTION;
  // Bits 0 and 1 announce the x and y axes, both sent even when one is 0. is_absolute stays 0 from
  // the initialiser, so dx and dy are distances, not positions.
  motion.valuators.mask[0] = 0b11;
  motion.valuators.valuators[0] = dx;
  motion.valuators.valuators[1] = dy;
  return sendToDevice(device, &motion, sizeof motion);
}

bool XvfbServer::click(PointingDevice device, int button) {
  xf86ITEventButton press{};
  press.header.length = sizeof press;
  press.header.type = XF86IT_EVENT_BUTTON;
  press.button = button;
  press.is_press = 1;
  // Copies the size, type and button of the press, so the two messages differ only in is_press.
  xf86ITEventButton release = press;
  release.is_press = 0;
  int socket = deviceSocket(device);
  // The press goes out without a sync of its own. Both messages use the same socket in order, so
  // the sync after the release covers them both.
  return socket >= 0 && writeAll(socket, &press, sizeof press) && sendToDevice(device, &release, sizeof release);
}

std::vector<std::string> XvfbServer::besideEnvironment() const {
  std::vector<std::string> result = environment();
  if (windowManagerHome_.empty()) return result;
  // The old entries go first, so that none appears twice beside those added below. XDG_CONFIG_DIRS
  // and the session bus address are removed without a replacement. The "=" in each name keeps
  // "HOME=" from matching a longer variable name.
  std::erase_if(result, [](const std::string& e) {
    for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "XDG_STATE_HOME=",
                             "XDG_RUNTIME_DIR=", "XDG_CONFIG_DIRS=", "GSETTINGS_BACKEND=", "DBUS_SESSION_BUS_ADDRESS="}) {
      if (e.starts_with(name)) return true;
    }
    return false;
  });
  // Its settings in memory and no session bus: the machine's own stay out of the test.
  result.push_back("HOME=" + windowManagerHome_);
  result.push_back("XDG_CONFIG_HOME=" + windowManagerHome_ + "/.config");
  result.push_back("XDG_DATA_HOME=" + windowManagerHome_ + "/.local/share");
  result.push_back("XDG_CACHE_HOME=" + windowManagerHome_ + "/.cache");
  result.push_back("XDG_STATE_HOME=" + windowManagerHome_ + "/.local/state");
  // The home folder itself serves here: mkdtemp has already made it, open to its owner only, as a
  // runtime folder has to be.
  result.push_back("XDG_RUNTIME_DIR=" + windowManagerHome_);
  result.push_back("GSETTINGS_BACKEND=memory");
  return result;
}

std::optional<pid_t> XvfbServer::startBeside(const std::vector<std::string>& arguments) {
  // Once kill() has run, server_ is -1 and nothing more is started.
  if (arguments.empty() || server_ <= 0) return std::nullopt;
  pid_t pid = spawn(arguments, besideEnvironment());
  if (pid <= 0) return std::nullopt;
  // Recorded so that kill() ends it before the window manager and the server. The pid says only
  // that the fork worked, not that the program was found.
  beside_.push_back(pid);
  return pid;
}

std::vector<std::string> XvfbServer::environment() const {
  std::vector<std::string> result;
  for (char** e = environ; *e != nullptr; ++e) {
    // Drops the DISPLAY the test itself was started with, so programs reach this server and not
    // the desktop's.
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) result.emplace_back(*e);
  }
  result.push_back("DISPLAY=" + displayName_);
  return result;
}

std::expected<ProcessResult, ProcessFailure> XvfbServer::run(const std::string& program, const std::vector<std::string>& arguments,
                                                             std::chrono::milliseconds timeout) const {
  ProcessOptions options;
  options.timeout = timeout;
  // The program learns which display to use from here alone; its arguments are passed on
  // unchanged.
  options.environment = environment();
  return Process::run(program, arguments, options);
}

}  // namespace platform::testing
