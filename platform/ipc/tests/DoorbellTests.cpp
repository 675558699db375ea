/*
 * Checks a named doorbell through its listeners' counters and through the number that post
 * returns, which is how many listeners it rang. One test rings from a forked process and then
 * stops a listener; the other plants a socket nobody reads. Both work in a runtime folder of their
 * own.
 */
#include "platform/ipc/Doorbell.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include "platform/ipc/LocalSocket.h"
#include "platform/ipc/tests/IpcTestSupport.h"

namespace platform {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::RuntimeFolder;

constexpr const char* doorbellName = "dk.brenvald.kivo.settings-bridge.doorbell";

TEST(Doorbell, EveryListenerHearsEveryRingFromAnotherProcess) {
  RuntimeFolder folder;
  RunLoop loop;
  int first = 0;
  int second = 0;
  auto one = Doorbell::listen(doorbellName, [&] { ++first; }, &loop);
  auto two = Doorbell::listen(doorbellName, [&] { ++second; }, &loop);
  ASSERT_TRUE(one && two);

  Child ringer([](int) {
    auto once = Doorbell::post(doorbellName);
    auto twice = Doorbell::post(doorbellName);
    return once == 2 && twice == 2 ? 0 : 1;
  });
  // The loop has not run yet, so the four rings must wait in the listeners' sockets until runUntil
  // serves them: two posts to two listeners make 2 and 2.
  EXPECT_EQ(ringer.wait(), 0);
  loop.runUntil([&] { return first == 2 && second == 2; }, 5s);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 2);

  one->reset();
  EXPECT_EQ(Doorbell::post(doorbellName), 1) << "a listener that stops is no longer rung";
  loop.runUntil([&] { return second == 3; }, 5s);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 3);
}

TEST(Doorbell, RingingClearsSocketsOfDeadListeners) {
  RuntimeFolder folder;
  // Besides counting nobody, this post must leave the doorbell's folder behind, since the bind
  // below needs it.
  EXPECT_EQ(Doorbell::post(doorbellName), 0);
  std::filesystem::path stale = folder.path() / doorbellName / "12345-0";
  int socket = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  auto address = LocalSocket::address(stale);
  ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&*address), sizeof *address), 0);
  ::close(socket);  // gone without removing its socket, as a crashed listener would

  EXPECT_EQ(Doorbell::post(doorbellName), 0);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(LocalSocket::isPrivateFolder(folder.path() / doorbellName));
}

}  // namespace
}  // namespace platform
