/*
 * Checks SettingsClient against a BridgeTestHost living in the same process, from plain sends to
 * background probes. Host and client share one main loop, so a reply arrives only while something
 * runs that loop: the client's own wait during a send, or the test's runUntil after a probe. The
 * outcomes kept apart are a reply with data, a reply with every field absent, and no reply at all,
 * which is an empty optional. A host can come and go within a test while the client stays the
 * same.
 */
#include "KivoSettings/client/SettingsClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "KivoSettings/tests/support/BridgeTestHost.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"

namespace kivo {
namespace {

using Message = SettingsBridge::Message;
using testing::BridgeTestHost;

class SettingsClientTests : public ::testing::Test {
 protected:
  // Declared before the client, so it is constructed first and destroyed last.
  testing::RuntimeFolder folder;
  // Short limits keep the failing cases quick; the timeout test's bounds depend on these values.
  SettingsClient client{BridgeTestHost::portName(), {std::chrono::milliseconds(300), std::chrono::milliseconds(300),
                                                     std::chrono::milliseconds(300)}};
};

TEST_F(SettingsClientTests, AHostOnTheSameMainLoopAnswersBecauseTheWaitServesTheLoop) {
  // The host runs on the very loop the client waits on: only a wait that keeps the loop
  // serving can get this reply at all.
  BridgeTestHost host([](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
    SettingsReply reply;
    if (message == Message::state) reply.appearance = "dark";
    return reply;
  });
  ASSERT_TRUE(host.isOpen());
  int ticks = 0;
  // Nothing runs the loop between here and the send, so a tick can only come from the send's own
  // wait.
  auto timer = platform::mainQueue().after(std::chrono::milliseconds(0), [&] { ++ticks; });
  auto reply = client.send(Message::state, {});
  platform::mainQueue().cancel(timer);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->appearance, "dark");
  EXPECT_EQ(ticks, 1) << "a timer due during the wait fires";
  ASSERT_EQ(host.received.size(), 1u);
  EXPECT_FALSE(host.received[0].body.has_value()) << "an all-empty request goes without a body";
}

TEST_F(SettingsClientTests, ARequestCarriesOnlyTheFieldsItSets) {
  BridgeTestHost host;
  SettingsRequest request;
  request.appearance = "light";
  auto reply = client.send(Message::setAppearance, request);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, SettingsReply{}) << "an answer without data is a reply with every field absent";
  ASSERT_EQ(host.received.size(), 1u);
  ASSERT_TRUE(host.received[0].body.has_value());
  // Exactly one key shows that unset fields are left out, not sent as empty values.
  auto body = SettingsBridge::decodeDictionary(host.received[0].body);
  ASSERT_EQ(body.size(), 1u);
  EXPECT_TRUE(body.contains("appearance"));
}

TEST_F(SettingsClientTests, AnAnswerThatDoesNotDecodeIsAnEmptyReply) {
  BridgeTestHost host;
  // These six bytes are just the start of a binary property list's header, so no dictionary can be
  // read from them.
  host.raw = [](Message) { return platform::MessagePortHost::Body(std::vector<std::uint8_t>{'b', 'p', 'l', 'i', 's', 't'}); };
  auto reply = client.request(Message::state);
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(*reply, SettingsReply{});
}

TEST_F(SettingsClientTests, WithoutKivoEverySendFailsUntilItsPortAppears) {
  EXPECT_FALSE(client.connect());
  EXPECT_FALSE(client.request(Message::state).has_value());
  EXPECT_FALSE(client.request(Message::state).has_value());
  {
    // The host lives only to the end of this block, which stands for Kivo quitting.
    BridgeTestHost host;
    EXPECT_TRUE(client.request(Message::state).has_value());
  }
  // Kivo quit: no reply, and a restarted Kivo is reached by the next send.
  EXPECT_FALSE(client.request(Message::state).has_value());
  BridgeTestHost restarted;
  EXPECT_TRUE(client.request(Message::loginStatus).has_value());
  // Only the new request arrives: those that failed earlier are not queued and replayed.
  EXPECT_EQ(restarted.messages(), std::vector<Message>{Message::loginStatus});
}

TEST_F(SettingsClientTests, AKivoThatTakesTheMessageButNeverAnswersTimesOut) {
  // A host whose loop nobody runs accepts connections into its backlog and never answers.
  platform::RunLoop stalled;
  BridgeTestHost host({}, &stalled);
  ASSERT_TRUE(host.isOpen());
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.request(Message::state).has_value());
  auto waited = std::chrono::steady_clock::now() - started;
  // A refused connection would fail at once; waiting about 300 ms shows the message was taken
  // first.
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  // Three limits of 300 ms add up to 900 ms, so 3 s leaves room for a slow machine.
  EXPECT_LT(waited, std::chrono::seconds(3));
}

TEST_F(SettingsClientTests, ProbesRunInOrderAndCompleteOnTheMainQueue) {
  BridgeTestHost host([](Message message, const SettingsRequest&) -> std::optional<SettingsReply> {
    SettingsReply reply;
    // Only one message gets true, so swapped replies would show in the completions.
    reply.isEnabled = message == Message::setupAccessStatus;
    return reply;
  });
  std::vector<std::pair<Message, bool>> completions;
  auto mainThread = std::this_thread::get_id();
  bool onMain = true;
  client.probe().ask(Message::setupAccessStatus, [&](std::optional<SettingsReply> reply) {
    onMain = onMain && std::this_thread::get_id() == mainThread;
    completions.push_back({Message::setupAccessStatus, reply && reply->isEnabled == true});
  });
  client.probe().ask(Message::state, [&](std::optional<SettingsReply> reply) {
    onMain = onMain && std::this_thread::get_id() == mainThread;
    completions.push_back({Message::state, reply.has_value()});
  });
  // Both probes are already queued; running the loop lets the host answer and the completions be
  // delivered.
  platform::mainQueue().runUntil([&] { return completions.size() == 2; }, std::chrono::seconds(5));
  ASSERT_EQ(completions.size(), 2u);
  EXPECT_EQ(completions[0], std::make_pair(Message::setupAccessStatus, true));
  EXPECT_EQ(completions[1], std::make_pair(Message::state, true));
  EXPECT_TRUE(onMain);
  EXPECT_EQ(host.messages(), (std::vector<Message>{Message::setupAccessStatus, Message::state}));
}

TEST_F(SettingsClientTests, AProbeWithoutKivoCompletesWithNoReply) {
  bool done = false;
  // Starts out holding a reply, so finding it empty later proves the completion cleared it.
  std::optional<SettingsReply> answer = SettingsReply{};
  client.probe().ask(Message::setupAccessStatus, [&](std::optional<SettingsReply> reply) {
    answer = reply;
    done = true;
  });
  platform::mainQueue().runUntil([&] { return done; }, std::chrono::seconds(5));
  ASSERT_TRUE(done);
  EXPECT_FALSE(answer.has_value());
}

}  // namespace
}  // namespace kivo
