#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace platform::testing {

// A message bus of the test's own: a dbus-daemon started on a private socket and ended with the
// object, so no test touches the session's bus.
class PrivateBus final {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }
  bool running() const { return !address_.empty(); }
  // Ends the bus now, as a session's bus that goes; its programs' connections close.
  void end();
  // A bus again at the same address, as a session's restarted bus is.
  bool startAgain();
  // Where the bus finds the services it starts on demand (".service" files; none at first).
  std::filesystem::path serviceFolder() const { return folder_ / "services"; }

 private:
  bool startDaemon();

  std::filesystem::path folder_;
  pid_t daemon_ = -1;
  std::string address_;
};

// A stand-in for a desktop service on a private bus: it owns a well-known name and answers the
// methods of one interface from its own thread, recording each call.
class FakeBusService final {
 public:
  struct Call {
    std::string method;
    std::string arguments;  // the parameters printed as GVariant text
  };
  // Answers a call: the reply's parameters as GVariant text ("(uint32 7,)"), or a descriptor to
  // send back as the call's only handle (a reply of "(h)").
  struct Answer {
    std::string reply;
    int descriptor = -1;
  };
  using Handler = std::function<Answer(const Call&)>;

  FakeBusService(const std::string& address, std::string name, std::string path, std::string introspection,
                 Handler handler);
  ~FakeBusService();

  std::vector<Call> calls() const;
  bool ready() const { return ready_; }

 private:
  void run(std::string address, std::string introspection);

  std::string name_;
  std::string path_;
  Handler handler_;
  mutable std::mutex mutex_;
  std::vector<Call> calls_;
  GDBusConnection* connection_ = nullptr;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  bool ready_ = false;
  std::thread thread_;
};

}  // namespace platform::testing
