#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <grp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

#include "platform/foundation/testing/AsRoot.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Folders.h"
#include "platform/ipc/LocalSocket.h"
#include "platform/ipc/MessageFrame.h"
#include "platform/ipc/MessagePortClient.h"
#include "platform/ipc/MessagePortHost.h"
#include "platform/ipc/tests/IpcTestSupport.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::RuntimeFolder;
using Body = MessagePortClient::Body;

constexpr const char* portName = "dk.brenvald.kivo.settings-bridge";

// A refused peer sees the host hang up: on its write when the host was quick, else on its read.
bool sawHangUp(int childCode) {
  return childCode == 20 + static_cast<int>(MessagePortClient::Failure::sendFailed) ||
         childCode == 20 + static_cast<int>(MessagePortClient::Failure::receiveFailed);
}

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Answers "<id>:<body reversed>:<main or elsewhere>", and no data for id 2 or an empty body.
MessagePortHost::Handler echo(RunLoop& loop) {
  return [&loop](std::int32_t id, Body body) -> Body {
    if (id == 2 || !body) {
      return std::nullopt;
    }
    std::string text(body->rbegin(), body->rend());
    return bytes(std::to_string(id) + ":" + text + ":" + (loop.isCurrent() ? "main" : "elsewhere"));
  };
}

// A child that hosts the port on its own main queue until it is killed.
Child hostingChild() {
  return Child([](int ready) {
    RunLoop loop;
    auto host = MessagePortHost::open(portName, echo(loop), {.loop = &loop});
    if (!host) {
      return 10 + static_cast<int>(host.error());
    }
    testing::signalReady(ready);
    loop.run();
    return 0;
  });
}

TEST(MessagePort, RequestsFromAnotherProcessAreAnsweredOnTheHostsQueue) {
  RuntimeFolder folder;
  Child host = hostingChild();
  ASSERT_TRUE(host.waitUntilReady());

  MessagePortClient client(portName);
  EXPECT_TRUE(client.isReachable());
  auto reply = client.send(7, bytes("abc"), 3s, 3s);
  ASSERT_TRUE(reply) << static_cast<int>(reply.error());
  EXPECT_EQ(*reply, bytes("7:cba:main"));

  // An empty body travels as no data both ways, and no data back is still an answer.
  auto empty = client.send(7, std::vector<std::uint8_t>{}, 3s, 3s);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, std::nullopt);
  auto none = client.send(2, bytes("x"), 3s, 3s);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::nullopt);

  std::string large(300'000, 'k');
  auto big = client.send(-5, bytes(large), 3s, 3s);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->value().size(), large.size() + std::string("-5::main").size());
}

TEST(MessagePort, NoHostIsNoPortAndASilentHostTimesOut) {
  RuntimeFolder folder;
  MessagePortClient client(portName);
  EXPECT_EQ(client.send(1, std::nullopt, 3s, 3s), std::unexpected(MessagePortClient::Failure::noPort));

  Child host = hostingChild();
  ASSERT_TRUE(host.waitUntilReady());
  host.signal(SIGSTOP);  // alive and holding the name, but answering nothing
  EXPECT_EQ(client.send(1, std::nullopt, 3s, 150ms), std::unexpected(MessagePortClient::Failure::receiveTimedOut));
  host.signal(SIGKILL);
}

TEST(MessagePort, ANameIsTakenWhileItsHostLivesAndReclaimedWhenItDies) {
  RuntimeFolder folder;
  RunLoop loop;
  {
    Child host = hostingChild();
    ASSERT_TRUE(host.waitUntilReady());
    EXPECT_EQ(MessagePortHost::open(portName, echo(loop), {.loop = &loop}).error(), MessagePortHost::Failure::nameTaken);
    host.signal(SIGKILL);
    host.wait();
  }
  ASSERT_TRUE(std::filesystem::exists(folder.path() / portName)) << "the dead host's socket is left behind";
  EXPECT_FALSE(MessagePortClient(portName).isReachable());

  auto host = MessagePortHost::open(portName, echo(loop), {.loop = &loop});
  ASSERT_TRUE(host);
  Child second([](int) { return MessagePortHost::open(portName, {}) ? 0 : 1; });
  EXPECT_EQ(second.wait(), 1);

  Child client([](int) {
    auto reply = MessagePortClient(portName).send(3, bytes("ok"), 3s, 3s);
    return reply && *reply == bytes("3:ko:main") ? 0 : 1;
  });
  EXPECT_EQ(client.waitServing(loop), 0);

  host->reset();
  EXPECT_FALSE(std::filesystem::exists(folder.path() / portName)) << "a host that closes removes its socket";
}

TEST(MessagePort, AHostRefusesAPeerItsCheckTurnsDown) {
  RuntimeFolder folder;
  RunLoop loop;
  std::vector<PeerCredentials> refused;
  int answered = 0;
  auto host = MessagePortHost::open(
      portName,
      [&](std::int32_t, Body) -> Body {
        ++answered;
        return std::nullopt;
      },
      {.loop = &loop,
       .acceptsPeer = [](const PeerCredentials& peer) { return peer.pid == ::getpid(); },
       .onRefusedPeer = [&](const PeerCredentials& peer) { refused.push_back(peer); }});
  ASSERT_TRUE(host);

  Child client([](int) {
    auto reply = MessagePortClient(portName).send(1, bytes("quit"), 3s, 3s);
    return reply ? 0 : 20 + static_cast<int>(reply.error());
  });
  EXPECT_TRUE(sawHangUp(client.waitServing(loop)));
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].pid, client.pid());
  EXPECT_EQ(answered, 0);
}

// Becomes `uid` while keeping the right to pass the folder's permissions, so that the
// connection itself gets as far as the host's own check of the peer's user.
bool becomeOtherUserKeepingFolderAccess(uid_t uid) {
  if (::prctl(PR_SET_KEEPCAPS, 1) != 0 || ::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
      ::setresuid(uid, uid, uid) != 0) {
    return false;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  data[0].effective = data[0].permitted = 1u << CAP_DAC_OVERRIDE;
  return ::syscall(SYS_capset, &header, data) == 0;
}

TEST(MessagePort, AHostRefusesAPeerOfAnotherUser) {
  if (!platform::testing::runsAsRoot()) return;
  RuntimeFolder folder;
  RunLoop loop;
  std::vector<PeerCredentials> refused;
  int answered = 0;
  auto host = MessagePortHost::open(
      portName,
      [&](std::int32_t, Body) -> Body {
        ++answered;
        return bytes("secret");
      },
      {.loop = &loop, .onRefusedPeer = [&](const PeerCredentials& peer) { refused.push_back(peer); }});
  ASSERT_TRUE(host);

  std::filesystem::path path = folder.path();
  Child intruder([path](int) {
    if (!becomeOtherUserKeepingFolderAccess(65534)) {
      return 99;
    }
    // A raw exchange: our own client would refuse this host before the host could refuse it.
    int raw = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto address = LocalSocket::address(path / portName);
    if (::connect(raw, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return 1;
    auto frame = MessageFrame::request(8, {});
    (void)::send(raw, frame.data(), frame.size(), MSG_NOSIGNAL);
    std::uint8_t reply[64];
    return ::recv(raw, reply, sizeof reply, 0) > 0 ? 2 : 0;
  });
  int code = intruder.waitServing(loop);
  if (code == 99) {
    GTEST_SKIP() << "this machine does not let root act as another user";
  }
  EXPECT_EQ(code, 0) << "the host hangs up on the intruder unanswered";
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].uid, 65534u);
  EXPECT_EQ(answered, 0);
}

// A socket another user listens on under the bridge's name once answered the settings client;
// the client now refuses a host of another user before it sends a byte.
TEST(MessagePort, AClientRefusesAHostOfAnotherUser) {
  if (!platform::testing::runsAsRoot()) return;
  RuntimeFolder folder;
  std::filesystem::path path = folder.path() / portName;
  int heard[2];
  ASSERT_EQ(::pipe(heard), 0);
  Child impostor([path, heard](int ready) {
    ::close(heard[0]);
    if (!becomeOtherUserKeepingFolderAccess(65534)) {
      return 99;
    }
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto address = LocalSocket::address(path);
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(listener, 4) != 0) {
      return 1;
    }
    testing::signalReady(ready);
    // Answers whatever arrives, and tells the parent how many bytes it heard.
    int peer = ::accept(listener, nullptr, nullptr);
    std::uint8_t buffer[256];
    ssize_t count = ::recv(peer, buffer, sizeof buffer, 0);
    auto reply = MessageFrame::reply(bytes("impostor"));
    (void)::send(peer, reply.data(), reply.size(), MSG_NOSIGNAL);
    std::uint8_t size = static_cast<std::uint8_t>(std::max<ssize_t>(count, 0));
    (void)::write(heard[1], &size, 1);
    return 0;
  });
  ::close(heard[1]);
  if (!impostor.waitUntilReady()) {
    ::close(heard[0]);
    if (impostor.wait() == 99) GTEST_SKIP() << "this machine does not let root act as another user";
    FAIL() << "the impostor did not listen";
  }
  MessagePortClient client(portName);
  EXPECT_FALSE(client.isReachable());
  EXPECT_EQ(client.send(1, bytes("secret"), 3s, 3s), std::unexpected(MessagePortClient::Failure::noPort));
  impostor.signal(SIGKILL);
  impostor.wait();
  // The impostor may have seen the client hang up (0 bytes) before it was ended; never a byte.
  std::uint8_t size = 0;
  if (::read(heard[0], &size, 1) == 1) {
    EXPECT_EQ(size, 0) << "the impostor heard the request";
  }
  ::close(heard[0]);
}

TEST(MessagePort, MalformedFramesAreDroppedUnanswered) {
  RuntimeFolder folder;
  RunLoop loop;
  int answered = 0;
  auto host = MessagePortHost::open(portName, [&](std::int32_t, Body) -> Body { return ++answered, std::nullopt; },
                                    {.loop = &loop});
  ASSERT_TRUE(host);
  auto oversized = MessageFrame::request(1, {});
  oversized[8] = oversized[9] = oversized[10] = oversized[11] = 0xFF;
  const std::vector<std::vector<std::uint8_t>> frames = {bytes("GET / HTTP/1.0\r\n\r\n"), oversized};
  for (const auto& frame : frames) {
    int raw = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    auto address = LocalSocket::address(folder.path() / portName);
    ASSERT_EQ(::connect(raw, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    ASSERT_EQ(::send(raw, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
    bool closed = false;
    auto source = loop.watch(raw, [&](unsigned) {
      char byte;
      closed = ::recv(raw, &byte, 1, 0) == 0;
    });
    loop.runUntil([&] { return closed; }, 5s);
    loop.unwatch(source);
    ::close(raw);
    EXPECT_TRUE(closed);
  }
  EXPECT_EQ(answered, 0);
}

TEST(MessagePort, AFolderOthersCanEnterIsRefused) {
  RuntimeFolder folder;
  std::filesystem::path open = folder.path() / "open";
  std::filesystem::create_directory(open);
  std::filesystem::permissions(open, std::filesystem::perms::all);
  RunLoop loop;
  EXPECT_EQ(MessagePortHost::open(portName, echo(loop), {.folder = open, .loop = &loop}).error(),
            MessagePortHost::Failure::noPrivateFolder);
  auto host = MessagePortHost::open(portName, echo(loop), {.folder = folder.path() / "fresh", .loop = &loop});
  ASSERT_TRUE(host);
  EXPECT_TRUE(LocalSocket::isPrivateFolder(folder.path() / "fresh"));
}


// A raw peer of this process: connects, may send some bytes, and tells whether the host hung up.
class RawPeer {
 public:
  explicit RawPeer(const std::filesystem::path& socket) : descriptor_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    auto address = LocalSocket::address(socket);
    connected_ = ::connect(descriptor_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
  }
  ~RawPeer() { ::close(descriptor_); }
  RawPeer(const RawPeer&) = delete;
  RawPeer& operator=(const RawPeer&) = delete;
  bool connected() const { return connected_; }
  void send(std::span<const std::uint8_t> data) { (void)::send(descriptor_, data.data(), data.size(), MSG_NOSIGNAL); }
  bool hungUp() const {
    pollfd entry{descriptor_, POLLIN, 0};
    if (::poll(&entry, 1, 0) != 1) return false;
    char byte;
    return ::recv(descriptor_, &byte, 1, MSG_DONTWAIT) <= 0;
  }

 private:
  int descriptor_;
  bool connected_ = false;
};

// Serves a loop on a manual clock until `done`, for at most `limit` of real time: such a loop
// gives up after a short real wait with nothing to do, which a busy machine may well take.
bool serveUntil(RunLoop& loop, const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    loop.runUntil(done, limit);
  }
  return true;
}

// Connections that send nothing held their place for ever; now each is closed after the idle
// time of the host's clock, counted from the last bytes it sent.
TEST(MessagePort, SilentConnectionsAreClosedAfterTheIdleTime) {
  RuntimeFolder folder;
  ManualClock clock;
  RunLoop loop(clock);
  auto host = MessagePortHost::open(portName, echo(loop), {.loop = &loop, .idleTimeout = 5s});
  ASSERT_TRUE(host);
  RawPeer silent(folder.path() / portName), partial(folder.path() / portName), talking(folder.path() / portName);
  auto frame = MessageFrame::request(4, bytes("slow"));
  partial.send(std::span(frame).first(6));
  talking.send(std::span(frame).first(3));
  ASSERT_TRUE(serveUntil(loop, [&] { return (*host)->connectionCount() == 3 && (*host)->pendingBytes() == 9; }));

  clock.advance(3s);
  talking.send(std::span(frame).subspan(3, 5));  // still sending: its idle time starts again
  ASSERT_TRUE(serveUntil(loop, [&] { return (*host)->pendingBytes() == 14; }));
  clock.advance(2100ms);
  loop.drain();
  EXPECT_TRUE(silent.hungUp());
  EXPECT_TRUE(partial.hungUp());
  EXPECT_FALSE(talking.hungUp());
  EXPECT_EQ((*host)->connectionCount(), 1u);
  EXPECT_EQ((*host)->pendingBytes(), 8u);
  talking.send(std::span(frame).subspan(8));
  ASSERT_TRUE(serveUntil(loop, [&] { return (*host)->connectionCount() == 0; }));
  EXPECT_EQ((*host)->pendingBytes(), 0u);
}

// Ten thousand idle connections once took every descriptor; the host holds a bounded number.
// But a process of the same user that kept that many places filled, opening a new connection for
// each one the host closed, kept the settings client out altogether (its connect found the
// backlog full and failed at once). A full host now closes its oldest silent connection for each
// newcomer, and a client whose connect finds the backlog full tries again within its send
// time-out: every request of a client that talks is answered while the flood goes on.
TEST(MessagePort, AClientIsAnsweredWhileIdleConnectionsFloodTheHost) {
  RuntimeFolder folder;
  RunLoop loop;
  std::atomic<int> answered = 0;
  // An idle time longer than the test: only making room lets the client in.
  auto host = MessagePortHost::open(portName,
                                    [&](std::int32_t id, Body) -> Body {
                                      if (id == 1) ++answered;
                                      return bytes("ok");
                                    },
                                    {.loop = &loop, .idleTimeout = 600s});
  ASSERT_TRUE(host);
  // Another process floods (a child of ours would inherit the client's connections): it keeps
  // many more connections than the host holds and its backlog queues, sends nothing on them,
  // and opens a new one for each that the host closes. It counts the connections it made.
  auto* made = static_cast<std::atomic<long>*>(
      ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(made, MAP_FAILED);
  new (made) std::atomic<long>(0);
  std::filesystem::path socket = folder.path() / portName;
  Child flood([socket, made](int ready) {
    auto address = LocalSocket::address(socket);
    std::vector<pollfd> peers(400, pollfd{-1, POLLIN, 0});
    for (bool signalled = false;;) {
      for (auto& peer : peers) {
        if (peer.fd >= 0) continue;
        int raw = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (::connect(raw, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
          peer.fd = raw;
          ++*made;
        } else {
          ::close(raw);
        }
      }
      if (!signalled && *made >= 40) {  // the host is full, and its backlog too
        testing::signalReady(ready);
        signalled = true;
      }
      // The ones the host closed read as ended.
      ::poll(peers.data(), peers.size(), 1);
      for (auto& peer : peers) {
        if (peer.fd >= 0 && peer.revents != 0) {
          ::close(peer.fd);
          peer.fd = -1;
        }
        peer.revents = 0;
      }
    }
    return 0;
  });
  ASSERT_TRUE(flood.waitUntilReady()) << "the flood never filled the host";

  constexpr int requests = 100;
  std::atomic<bool> done = false;
  std::map<int, int> failures;
  std::vector<double> milliseconds;
  std::thread client([&] {
    MessagePortClient port(portName);
    for (int index = 0; index < requests; ++index) {
      auto started = std::chrono::steady_clock::now();
      auto reply = port.send(1, bytes("hi"), 3s, 3s);
      milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
      if (!reply) ++failures[static_cast<int>(reply.error())];
    }
    done = true;
    loop.post([] {});
  });
  long before = made->load();
  rusage start{}, end{};
  ::getrusage(RUSAGE_THREAD, &start);
  loop.runUntil([&] { return done.load(); }, 120s);
  ::getrusage(RUSAGE_THREAD, &end);
  long during = made->load() - before;
  client.join();
  flood.signal(SIGKILL);
  flood.wait();

  EXPECT_EQ(answered.load(), requests);
  EXPECT_TRUE(failures.empty()) << "first failure kind " << (failures.empty() ? -1 : failures.begin()->first);
  EXPECT_LE((*host)->connectionCount(), MessagePortHost::Options{}.maximumConnections);
  EXPECT_GT(during, 0) << "the flood went on while the client asked";
  std::sort(milliseconds.begin(), milliseconds.end());
  auto cpu = [](const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  };
  std::printf("flood: %d/%d answered, latency p50 %.1f ms, max %.1f ms; %ld flood connections meanwhile; host %.2f CPU s\n",
              answered.load(), requests, milliseconds[milliseconds.size() / 2], milliseconds.back(), during,
              cpu(end) - cpu(start));
  made->~atomic();
  ::munmap(made, sizeof(std::atomic<long>));
}

// The system's files, except that the predictable runtime name in /tmp shows as a folder that
// another user made first, open to everyone. The machines are root: only the file manager can
// show us such a folder without touching the real one.
class TakenTemporaryName final : public SystemFileManager {
 public:
  FileResult<void> makeDirectory(const std::filesystem::path& path, unsigned mode) override {
    if (path == name_) return std::unexpected(FileFailure{EEXIST, "mkdir", path});
    return SystemFileManager::makeDirectory(path, mode);
  }
  FileResult<FileStatus> linkStatus(const std::filesystem::path& path) override {
    if (path != name_) return SystemFileManager::linkStatus(path);
    FileStatus status;
    status.type = FileType::directory;
    status.mode = 0777;
    status.owner = 65534;
    return status;
  }

 private:
  std::filesystem::path name_ = Folders::sharedTemporaryRuntime(std::string(LocalSocket::runtimeBundle));
};

// Without KIVO_RUNTIME_DIR and XDG_RUNTIME_DIR, another user who made the folder in /tmp first
// kept the host from opening at all; now the host opens in the user's cache folder and a
// client, choosing its folder by the same rule, reaches it there.
TEST(MessagePort, AnotherUsersFolderInTmpDoesNotKeepTheBridgeShut) {
  RuntimeFolder scratch;  // only a place for the cache; its KIVO_RUNTIME_DIR goes at once
  ::unsetenv("KIVO_RUNTIME_DIR");
  std::optional<std::string> session;
  if (const char* value = ::getenv("XDG_RUNTIME_DIR")) session = value;
  ::unsetenv("XDG_RUNTIME_DIR");
  std::optional<std::string> cache;
  if (const char* value = ::getenv("XDG_CACHE_HOME")) cache = value;
  ::setenv("XDG_CACHE_HOME", (scratch.path() / "cache").c_str(), 1);
  TakenTemporaryName files;
  setDefaultFileManager(&files);

  RunLoop loop;
  auto host = MessagePortHost::open(portName, echo(loop), {.loop = &loop});
  ASSERT_TRUE(host) << static_cast<int>(host.error());
  EXPECT_EQ((*host)->socketPath(), scratch.path() / "cache" / "dk.brenvald.kivo" / "runtime" / portName);
  Child client([](int) {
    auto reply = MessagePortClient(portName).send(4, bytes("olleh"), 5s, 5s);
    return reply && *reply == bytes("4:hello:main") ? 0 : 1;
  });
  EXPECT_EQ(client.waitServing(loop), 0);

  setDefaultFileManager(nullptr);
  if (session) ::setenv("XDG_RUNTIME_DIR", session->c_str(), 1);
  if (cache) ::setenv("XDG_CACHE_HOME", cache->c_str(), 1); else ::unsetenv("XDG_CACHE_HOME");
}

// Twenty connections announcing 16 MB bodies and sending one byte less once held 361 MB: what
// unfinished requests may claim together is bounded, counted as each announces its length, and
// a small request is still answered meanwhile. A giant that stays within the bound is whole.
TEST(MessagePort, UnfinishedBodiesShareOneBound) {
  RuntimeFolder folder;
  RunLoop loop;
  int answered = 0;
  // An idle time longer than the test: only the bound lets go of the giants.
  auto host = MessagePortHost::open(portName,
                                    [&](std::int32_t, Body body) -> Body {
                                      ++answered;
                                      return bytes(std::to_string(body ? body->size() : 0));
                                    },
                                    {.loop = &loop, .idleTimeout = 60s});
  ASSERT_TRUE(host);
  const std::size_t bound = MessagePortHost::Options{}.maximumPendingBytes;
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  Child giants([gate](int ready) {
    ::close(gate[1]);
    std::vector<std::uint8_t> frame = MessageFrame::request(9, std::vector<std::uint8_t>(MessageFrame::maximumBodySize, 'g'));
    std::vector<int> sockets;
    auto address = LocalSocket::address(std::filesystem::path(::getenv("KIVO_RUNTIME_DIR")) / portName);
    for (int index = 0; index < 20; ++index) {
      int raw = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::connect(raw, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return 1;
      // All but the last byte; a host that dropped this one stops the send early.
      (void)::send(raw, frame.data(), frame.size() - 1, MSG_NOSIGNAL);
      sockets.push_back(raw);
    }
    testing::signalReady(ready);
    char go;
    if (::read(gate[0], &go, 1) != 1) return 2;
    // The last byte of every giant: only those the host kept are answered.
    int whole = 0;
    for (int raw : sockets) {
      if (::send(raw, frame.data() + frame.size() - 1, 1, MSG_NOSIGNAL) != 1) continue;
      std::uint8_t reply[64];
      if (::recv(raw, reply, sizeof reply, MSG_WAITALL) > 8) ++whole;
    }
    return 40 + whole;
  });
  ::close(gate[0]);
  bool ready = false;
  auto readySource = loop.watch(giants.readyDescriptor(), [&](unsigned) {
    char byte;
    ready = ::read(giants.readyDescriptor(), &byte, 1) == 1;
  });
  ASSERT_TRUE(loop.runUntil([&] { return ready; }, 20s));
  loop.unwatch(readySource);
  loop.runUntil([&] { return false; }, 100ms);
  EXPECT_LE((*host)->pendingBytes(), bound);
  EXPECT_EQ((*host)->connectionCount(), 1u) << "one giant fits, the others are dropped";

  Child small([](int) {
    auto reply = MessagePortClient(portName).send(1, bytes("small"), 5s, 5s);
    return reply && *reply == bytes("5") ? 0 : 1;
  });
  EXPECT_EQ(small.waitServing(loop), 0);

  char go = 1;
  ASSERT_EQ(::write(gate[1], &go, 1), 1);
  ::close(gate[1]);
  EXPECT_EQ(giants.waitServing(loop), 41) << "the giant that was kept is answered whole";
  EXPECT_EQ(answered, 2);
  EXPECT_EQ((*host)->pendingBytes(), 0u);
}

// With every descriptor in use, accept failed at once while the listener stayed readable, and
// the run loop spun at full speed. The host rests its listener instead, and accepts again once
// a descriptor is free. Run in a child, where the descriptor limit can be lowered.
TEST(MessagePort, AHostOutOfDescriptorsRestsInsteadOfSpinning) {
  RuntimeFolder folder;
  Child limited([](int) {
    RunLoop loop;
    int answered = 0;
    auto host = MessagePortHost::open(portName, [&](std::int32_t, Body) -> Body { return ++answered, bytes("ok"); },
                                      {.loop = &loop, .acceptPause = 100ms});
    if (!host) return 10;
    auto address = LocalSocket::address((*host)->socketPath());
    auto frame = MessageFrame::request(1, bytes("x"));
    auto request = [&] {
      int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (::connect(peer, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
          ::send(peer, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
        return -1;
      return peer;
    };
    // The sanitizers check each kind of virtual call once, with a pipe of their own: one whole
    // exchange and one timer first, while descriptors are left for that.
    int first = request();
    bool fired = false;
    loop.after(1ms, [&] { fired = true; });
    if (first < 0 || !loop.runUntil([&] { return answered == 1 && fired; }, 3s)) return 11;
    ::close(first);
    answered = 0;
    int peer = request();
    if (peer < 0) return 12;
    // Lower the limit to what is open now and take the last free descriptors.
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
      highest = std::max(highest, std::stoi(entry.path().filename()));
    rlimit limit{static_cast<rlim_t>(highest + 8), static_cast<rlim_t>(highest + 8)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 13;
    std::vector<int> taken;
    for (int spare; (spare = ::dup(0)) >= 0;) taken.push_back(spare);
    if (errno != EMFILE || taken.empty()) return 14;

    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    loop.runUntil([] { return false; }, 1s);
    ::getrusage(RUSAGE_SELF, &after);
    auto cpu = [](const rusage& usage) {
      return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    };
    if (answered != 0) return 15;
    if (cpu(after) - cpu(before) > 300ms) return 16;  // spinning takes the whole second

    ::close(taken.back());
    if (!loop.runUntil([&] { return answered == 1; }, 3s)) return 17;
    return 0;
  });
  EXPECT_EQ(limited.wait(), 0);
}

}  // namespace
}  // namespace platform
