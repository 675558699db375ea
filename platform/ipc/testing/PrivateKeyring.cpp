/*
 * Starts a gnome-keyring-daemon on a given bus with its files in the given folders, and locks or
 * unlocks its login keyring over D-Bus. The constructor can feed it the password through a pipe,
 * then polls the bus until the Secret Service name has an owner; when a step it checks fails, it
 * leaves a reason in error_ and returns early. Locking and unlocking each open a connection of
 * their own and close it again, so they keep no state between calls.
 */
#include "platform/ipc/testing/PrivateKeyring.h"

#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace platform::testing {

namespace {

// Whether a name has an owner on the bus, asked on a connection of our own: the process's shared
// session connection may belong to another bus.
bool nameIsOwned(const std::string& address, const char* name) {
  GError* error = nullptr;
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (connection == nullptr) {
    g_clear_error(&error);
    return false;
  }
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
  // Stays false when the call fails or times out, so the constructor's polling simply goes on.
  gboolean owned = FALSE;
  if (reply != nullptr) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_clear_error(&error);
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return owned;
}

GDBusConnection* connect(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// Takes over floating arguments and hands back a reply the caller must unref, or null on an error
// or after five seconds. Without auto-start the bus launches no service for an unowned name, so a
// missing daemon shows as a failure.
GVariant* callSecrets(GDBusConnection* connection, const char* interface, const char* method, GVariant* arguments) {
  return g_dbus_connection_call_sync(connection, "org.freedesktop.secrets", "/org/freedesktop/secrets", interface,
                                     method, arguments, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr,
                                     nullptr);
}

constexpr const char* loginCollection = "/org/freedesktop/secrets/collection/login";

}  // namespace

bool PrivateKeyring::lock() const {
  GDBusConnection* connection = connect(address_);
  if (connection == nullptr) return false;
  const char* paths[] = {loginCollection};
  GVariant* reply = callSecrets(connection, "org.freedesktop.Secret.Service", "Lock",
                                g_variant_new("(@ao)", g_variant_new_objv(paths, 1)));
  // True means that the daemon answered without an error; the contents of the reply are not read.
  bool locked = reply != nullptr;
  if (reply != nullptr) g_variant_unref(reply);
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return locked;
}

bool PrivateKeyring::unlock() const {
  GDBusConnection* connection = connect(address_);
  if (connection == nullptr) return false;
  // The password travels in a plain session, which lives as long as this connection.
  bool unlocked = false;
  GVariant* opened = callSecrets(connection, "org.freedesktop.Secret.Service", "OpenSession",
                                 g_variant_new("(sv)", "plain", g_variant_new_string("")));
  if (opened != nullptr) {
    GVariant* output = nullptr;
    const char* session = nullptr;
    // The & borrows the session path from opened, so opened is released only after the path's last
    // use. output is a reference of our own and is released separately.
    g_variant_get(opened, "(v&o)", &output, &session);
    // Session path, an array of no bytes, the password's bytes and the content type, in the order
    // of (oayays). The arguments of the next call take over this floating value, so it is not
    // released here.
    GVariant* secret = g_variant_new(
        "(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1), "text/plain");
    GVariant* reply = callSecrets(connection, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                                  "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", loginCollection, secret));
    unlocked = reply != nullptr;
    if (reply != nullptr) g_variant_unref(reply);
    if (output != nullptr) g_variant_unref(output);
    g_variant_unref(opened);
  }
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  return unlocked;
}

PrivateKeyring::PrivateKeyring(const std::string& busAddress, const std::filesystem::path& home,
                               const std::filesystem::path& dataHome, bool unlockAtLogin)
    : address_(busAddress) {
  namespace fs = std::filesystem;
  const fs::path data = dataHome.empty() ? home / ".local/share" : dataHome;
  keyrings_ = data / "keyrings";
  const fs::path runtime = home / ".keyring-runtime";
  std::error_code ignored;
  fs::create_directories(data, ignored);
  fs::create_directories(runtime, ignored);
  // Sets mode 0700 whatever the umask left, since a runtime directory is meant to be open to its
  // owner alone.
  fs::permissions(runtime, fs::perms::owner_all, ignored);
  int input[2];
  if (::pipe(input) != 0) {
    error_ = "no pipe for the keyring's password";
    return;
  }
  // Only the home's folders and a settings store of the daemon's own, whatever the machine's are.
  std::vector<std::string> environment{"DBUS_SESSION_BUS_ADDRESS=" + busAddress,
                                       "HOME=" + home.string(),
                                       "XDG_DATA_HOME=" + data.string(),
                                       "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                       "XDG_CACHE_HOME=" + (home / ".cache").string(),
                                       "XDG_RUNTIME_DIR=" + runtime.string(),
                                       "GSETTINGS_BACKEND=memory",
                                       "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  // The pointers lead into the strings of environment, which must stay unchanged until the fork.
  // execve gets this list alone, so no other variable of the test's process reaches the daemon.
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  daemon_ = ::fork();
  if (daemon_ == 0) {
    ::dup2(input[0], STDIN_FILENO);
    ::close(input[0]);
    ::close(input[1]);
    // The daemon's notes on its start are no concern of a test.
    if (FILE* quiet = std::fopen("/dev/null", "w")) {
      ::dup2(::fileno(quiet), STDOUT_FILENO);
      ::dup2(::fileno(quiet), STDERR_FILENO);
    }
    // Without unlockAtLogin the fourth entry is null and ends the list after --components=secrets.
    const char* argv[] = {"gnome-keyring-daemon", "--foreground", "--components=secrets",
                          unlockAtLogin ? "--unlock" : nullptr, nullptr};
    ::execve("/usr/bin/gnome-keyring-daemon", const_cast<char**>(argv), envp.data());
    ::_exit(127);
  }
  ::close(input[0]);
  if (daemon_ < 0) {
    ::close(input[1]);
    error_ = "gnome-keyring-daemon did not start";
    return;
  }
  // --unlock reads the password up to the end of its input; a fresh folder gets a login
  // keyring made with it, which is then the default collection.
  if (unlockAtLogin) (void)!::write(input[1], password.data(), password.size());
  ::close(input[1]);
  // The deadline is looked at only after a query, and one query can itself take seconds, so the
  // wait may run somewhat past twenty seconds.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!nameIsOwned(busAddress, "org.freedesktop.secrets")) {
    int status = 0;
    // waitpid gives 0 while the daemon runs and its pid once it has ended, which also reaps it.
    // daemon_ is then cleared, so that the destructor does not signal a number that may belong to
    // another process by now.
    if (::waitpid(daemon_, &status, WNOHANG) == daemon_) {
      daemon_ = -1;
      // The child exits with 127 when execve fails; a daemon ended by a signal gets the second
      // message.
      error_ = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "gnome-keyring-daemon is not installed"
                                                               : "gnome-keyring-daemon ended at its start";
      return;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // daemon_ keeps its pid here, so the destructor still ends the daemon that was too slow.
      error_ = "the keyring's Secret Service never came on the bus";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

PrivateKeyring::~PrivateKeyring() {
  if (daemon_ > 0) {
    ::kill(daemon_, SIGTERM);
    ::waitpid(daemon_, nullptr, 0);
  }
}

}  // namespace platform::testing
