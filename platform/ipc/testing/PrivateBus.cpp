/*
 * Runs a throwaway dbus-daemon in a temporary folder and puts fake services on it. The bus writes
 * its config, forks the daemon and takes the printed address line as the sign that clients may
 * connect. A fake service connects, exports its object and claims its name on its own thread, then
 * answers calls from that thread's GLib loop. The constructing thread waits until this setup is
 * over; the recorded calls are shared under a mutex.
 */
#include "platform/ipc/testing/PrivateBus.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include "platform/foundation/FileManager.h"

namespace platform::testing {

PrivateBus::PrivateBus() {
  auto folder = defaultFileManager().makeTemporaryDirectory("kivo-bus");
  if (!folder) return;
  folder_ = *folder;
  std::filesystem::create_directories(folder_ / "services");
  // One socket path, as a session's bus has, so that a bus started again is found where it was.
  std::ofstream(folder_ / "bus.conf") << "<busconfig><type>session</type><listen>unix:path=" << (folder_ / "bus").string()
                                      << "</listen><auth>EXTERNAL</auth><servicedir>" << (folder_ / "services").string()
                                      << "</servicedir><policy context=\"default\">"
                                         "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                         "<allow own=\"*\"/></policy></busconfig>\n";
  if (startDaemon()) address_ = "unix:path=" + (folder_ / "bus").string();
}

// The daemon prints its address into the inherited end of the pipe, and any text read here counts
// as a start. If the fork or the exec fails, the write end closes with nothing written, the read
// meets the end of the file and the result is false. A child that could not exec stays in daemon_
// until end() or the destructor reaps it.
bool PrivateBus::startDaemon() {
  int pipe[2];
  if (::pipe(pipe) != 0) return false;
  std::string config = "--config-file=" + (folder_ / "bus.conf").string();
  std::string print = "--print-address=" + std::to_string(pipe[1]);
  daemon_ = ::fork();
  if (daemon_ == 0) {
    ::close(pipe[0]);
    // The daemon's complaints about its limits are no concern of a test.
    if (int quiet = ::open("/dev/null", O_WRONLY); quiet >= 0) ::dup2(quiet, STDERR_FILENO);
    ::execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", "--nosyslog", print.c_str(), nullptr);
    ::_exit(127);
  }
  ::close(pipe[1]);
  std::string line;
  pollfd wait{pipe[0], POLLIN, 0};
  char c = 0;
  while (::poll(&wait, 1, 5000) > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(pipe[0]);
  return !line.empty();
}

void PrivateBus::end() {
  if (daemon_ > 0) {
    ::kill(daemon_, SIGTERM);
    ::waitpid(daemon_, nullptr, 0);
  }
  daemon_ = -1;
}

bool PrivateBus::startAgain() {
  // The old daemon must be gone before its socket file is removed, and a file left at that path
  // would make the new daemon's bind fail. address_ needs no change, since the config still names
  // the same path.
  end();
  std::error_code ignored;
  std::filesystem::remove(folder_ / "bus", ignored);
  return !folder_.empty() && startDaemon();
}

PrivateBus::~PrivateBus() {
  if (daemon_ > 0) {
    ::kill(daemon_, SIGTERM);
    ::waitpid(daemon_, nullptr, 0);
  }
  if (!folder_.empty()) std::filesystem::remove_all(folder_);
}

FakeBusService::FakeBusService(const std::string& address, std::string name, std::string path,
                               std::string introspection, Handler handler)
    : name_(std::move(name)), path_(std::move(path)), handler_(std::move(handler)) {
  std::promise<void> started;
  auto ready = started.get_future();
  thread_ = std::thread([this, address, introspection, &started] {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    // Runs before the loop does: the synchronous calls need no loop of ours, and method calls that
    // arrive meanwhile queue on the context until g_main_loop_run.
    run(address, introspection);
    started.set_value();
    g_main_loop_run(loop_);
    if (connection_) {
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_main_context_pop_thread_default(context_);
  });
  ready.wait();
}

FakeBusService::~FakeBusService() {
  if (loop_) {
    // The quit is queued on the service's context, so it takes effect inside the running loop.
    // Called straight from this thread it could come before g_main_loop_run and be lost, and the
    // join would wait for ever.
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
  }
  thread_.join();
  if (loop_) g_main_loop_unref(loop_);
  if (context_) g_main_context_unref(context_);
}

std::vector<FakeBusService::Call> FakeBusService::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeBusService::run(std::string address, std::string introspection) {
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!connection) return;
  connection_ = connection;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection.c_str(), nullptr);
  if (!node) return;
  static const GDBusInterfaceVTable table = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
         GDBusMethodInvocation* invocation, gpointer self) {
        auto* service = static_cast<FakeBusService*>(self);
        gchar* printed = g_variant_print(parameters, FALSE);
        Call call{method, printed};
        g_free(printed);
        {
          std::lock_guard lock(service->mutex_);
          service->calls_.push_back(call);
        }
        // The call is already recorded and the lock released, so a handler may use calls() and
        // finds this call in it.
        Answer answer = service->handler_(call);
        if (answer.descriptor >= 0) {
          GUnixFDList* list = g_unix_fd_list_new();
          // The list keeps a duplicate of the descriptor, which is why ours is closed right after.
          // The handle is an index into the list, 0 for this only entry.
          gint handle = g_unix_fd_list_append(list, answer.descriptor, nullptr);
          ::close(answer.descriptor);
          g_dbus_method_invocation_return_value_with_unix_fd_list(invocation, g_variant_new("(h)", handle), list);
          g_object_unref(list);
          return;
        }
        GVariant* reply = answer.reply.empty() ? nullptr : g_variant_parse(nullptr, answer.reply.c_str(), nullptr, nullptr, nullptr);
        g_dbus_method_invocation_return_value(invocation, reply);
      },
      nullptr, nullptr, {}};
  // Exported before the name is requested, so that a client which waits for the name finds the
  // object already there.
  g_dbus_connection_register_object(connection, path_.c_str(), node->interfaces[0], &table, this, nullptr, nullptr);
  g_dbus_node_info_unref(node);
  GVariant* owned = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name_.c_str(), 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (owned) {
    g_variant_unref(owned);
    ready_ = true;
  }
}

}  // namespace platform::testing
