#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <grp.h>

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
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to act as a second user";
  }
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
    auto reply = MessagePortClient(portName, path).send(8, std::nullopt, 3s, 3s);
    return reply ? 0 : 20 + static_cast<int>(reply.error());
  });
  int code = intruder.waitServing(loop);
  if (code == 99) {
    GTEST_SKIP() << "this machine does not let root act as another user";
  }
  EXPECT_TRUE(sawHangUp(code)) << code;
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].uid, 65534u);
  EXPECT_EQ(answered, 0);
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

}  // namespace
}  // namespace platform
