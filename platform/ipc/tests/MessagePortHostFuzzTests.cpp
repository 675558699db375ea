#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>

#include "platform/foundation/tests/FuzzRun.h"
#include "platform/ipc/LocalSocket.h"
#include "platform/ipc/MessageFrame.h"
#include "platform/ipc/MessagePortHost.h"
#include "platform/ipc/tests/IpcTestSupport.h"

namespace platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Body = MessagePortHost::Body;

constexpr const char* portName = "dk.brenvald.kivo.settings-bridge";

// What the host must make of a byte stream, read the way a peer's frame is defined: a whole
// request is answered once, a frame that cannot be one is hung up on, a partial one waited for.
struct Expected {
  enum class Kind { answered, hungUp, waiting } kind = Kind::waiting;
  std::int32_t messageId = 0;
  Body body;
};

Expected expectedOf(const Bytes& stream) {
  MessageFrame::Header header;
  switch (MessageFrame::requestHeader(stream, header)) {
    case MessageFrame::Parse::malformed: return {Expected::Kind::hungUp, 0, std::nullopt};
    case MessageFrame::Parse::needMore: return {Expected::Kind::waiting, 0, std::nullopt};
    case MessageFrame::Parse::complete: break;
  }
  const std::size_t whole = MessageFrame::requestHeaderSize + header.length;
  if (stream.size() < whole) return {Expected::Kind::waiting, 0, std::nullopt};
  Body body;
  if (header.length > 0) body.emplace(stream.begin() + MessageFrame::requestHeaderSize, stream.begin() + whole);
  return {Expected::Kind::answered, header.messageId, std::move(body)};
}

// Small replies, so that the host's blocking write never waits on this single-threaded test.
Bytes replyTo(std::int32_t id, const Body& body) {
  std::string text = std::to_string(id) + ":" + std::to_string(body ? body->size() : 0);
  return {text.begin(), text.end()};
}

// Split frames, headers cut anywhere (a byte at a time included), several frames in one write,
// bodies larger than one read of the host, and mangled headers: the host, fed each piece as it
// arrives, answers exactly the requests a whole frame holds, with exactly their id and body.
TEST(MessagePortHostFuzz, RequestsAssembledFromAnyPiecesAreAnsweredExactlyOnce) {
  testing::RuntimeFolder folder;
  ManualClock clock;  // no time passes: an idle peer is never timed out here
  RunLoop loop(clock);
  std::vector<std::pair<std::int32_t, Body>> heard;
  auto host = MessagePortHost::open(
      portName,
      [&](std::int32_t id, Body body) -> Body {
        Bytes reply = replyTo(id, body);
        heard.emplace_back(id, std::move(body));
        return reply;
      },
      {.loop = &loop});
  ASSERT_TRUE(host);
  auto address = LocalSocket::address(host.value()->socketPath());
  ASSERT_TRUE(address);

  auto bodyOf = [](std::size_t size, std::uint8_t seed) {
    Bytes body(size);
    for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<std::uint8_t>(seed + i * 7);
    return body;
  };
  const std::vector<Bytes> corpus = {MessageFrame::request(1, {}), MessageFrame::request(-7, bodyOf(1, 3)),
                                     MessageFrame::request(109, bodyOf(300, 9)),
                                     MessageFrame::request(42, bodyOf(40000, 1))};

  const auto run = testing::FuzzRun::fromEnvironment(1500, 20250301);
  SCOPED_TRACE("KIVO_FUZZ_SEED=" + std::to_string(run.seed));
  std::mt19937_64 random(run.seed);
  int answered = 0, hungUp = 0, waiting = 0;
  for (std::uint64_t round = 0; round < run.iterations; ++round) {
    Bytes stream = corpus[random() % corpus.size()];
    switch (random() % 6) {
      case 0:  // a bit of the header flipped: magic, id or length
        stream[random() % MessageFrame::requestHeaderSize] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
      case 1:  // cut short
        stream.resize(random() % stream.size());
        break;
      case 2: {  // another frame, or part of one, behind it in the same write
        const Bytes& next = corpus[random() % corpus.size()];
        stream.insert(stream.end(), next.begin(), next.begin() + static_cast<std::ptrdiff_t>(random() % (next.size() + 1)));
        break;
      }
      case 3:  // a length byte set to anything
        stream[8 + random() % 4] = static_cast<std::uint8_t>(random());
        break;
      default:
        break;
    }
    const Expected expected = expectedOf(stream);

    int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(::connect(peer, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
    loop.drain();

    // Cut points: sometimes a byte at a time through the header, then a few random pieces.
    std::vector<std::size_t> cuts;
    if (random() % 3 == 0) {
      for (std::size_t at = 1; at < std::min<std::size_t>(stream.size(), MessageFrame::requestHeaderSize); ++at) cuts.push_back(at);
    }
    for (int piece = static_cast<int>(random() % 5); piece > 0 && !stream.empty(); --piece) cuts.push_back(random() % stream.size());
    cuts.push_back(stream.size());
    std::sort(cuts.begin(), cuts.end());
    std::size_t sent = 0;
    bool peerGone = false;
    for (std::size_t cut : cuts) {
      while (sent < cut && !peerGone) {
        ssize_t n = ::send(peer, stream.data() + sent, cut - sent, MSG_NOSIGNAL);
        if (n > 0) {
          sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
          loop.drain();  // the socket is full: let the host read
        } else {
          peerGone = true;  // the host has answered or hung up already
        }
      }
      loop.drain();
    }

    // Everything the host wrote back, up to its hang-up (or none, while it waits).
    Bytes back;
    bool closed = false;
    for (;;) {
      std::uint8_t buffer[4096];
      ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
      if (n > 0) {
        back.insert(back.end(), buffer, buffer + n);
        continue;
      }
      closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
      break;
    }
    ::close(peer);
    loop.drain();

    switch (expected.kind) {
      case Expected::Kind::answered:
        ++answered;
        ASSERT_EQ(heard.size(), static_cast<std::size_t>(answered)) << "round " << round;
        EXPECT_EQ(heard.back().first, expected.messageId) << "round " << round;
        EXPECT_EQ(heard.back().second, expected.body) << "round " << round;
        EXPECT_EQ(back, MessageFrame::reply(replyTo(expected.messageId, expected.body))) << "round " << round;
        EXPECT_TRUE(closed) << "round " << round;
        break;
      case Expected::Kind::hungUp:
        ++hungUp;
        ASSERT_EQ(heard.size(), static_cast<std::size_t>(answered)) << "round " << round;
        EXPECT_TRUE(back.empty()) << "round " << round;
        EXPECT_TRUE(closed) << "round " << round;
        break;
      case Expected::Kind::waiting:
        ++waiting;
        ASSERT_EQ(heard.size(), static_cast<std::size_t>(answered)) << "round " << round;
        EXPECT_TRUE(back.empty()) << "round " << round;
        EXPECT_FALSE(closed) << "a partial request is waited for, round " << round;
        break;
    }
  }
  // The mutations reach every outcome.
  EXPECT_GT(answered, 0);
  EXPECT_GT(hungUp, 0);
  EXPECT_GT(waiting, 0);
}

}  // namespace
}  // namespace platform
