#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <climits>
#include <cstdio>
#include <numeric>

#include "Kivo/services/SettingsHost.h"
#include "platform/foundation/Log.h"
#include "platform/ipc/MessagePortClient.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using Body = platform::MessagePortClient::Body;

// A private runtime folder and a log the test reads.
class SettingsHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    folder_ = std::filesystem::temp_directory_path() /
              ("kivo-host-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directory(folder_);
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    platform::setLogSink(log_);
  }
  void TearDown() override {
    platform::setLogSink(nullptr);
    std::filesystem::remove_all(folder_);
  }

  SettingsHost::Options options() { return {.folder = folder_, .loop = &loop_}; }

  // Sends one message from another thread while the host's loop runs here.
  std::expected<Body, platform::MessagePortClient::Failure> send(std::int32_t id, const Body& body) {
    std::optional<std::expected<Body, platform::MessagePortClient::Failure>> result;
    std::atomic<bool> done = false;
    std::thread sender([&] {
      platform::MessagePortClient client(SettingsHost::portName(), folder_);
      result = client.send(id, body, 2s, 2s);
      done = true;
      loop_.post([] {});  // wakes the loop, so that it sees the answer at once
    });
    loop_.runUntil([&] { return done.load(); }, 5s);
    sender.join();
    return *result;
  }

  std::filesystem::path folder_;
  platform::RunLoop loop_;
  std::shared_ptr<platform::MemoryLogSink> log_ = std::make_shared<platform::MemoryLogSink>();
};

TEST_F(SettingsHostTest, AnswersEachMessageThroughItsHandlerOnTheHostsLoop) {
  std::vector<std::pair<SettingsBridge::Message, SettingsRequest>> seen;
  SettingsHost host(
      [&](SettingsBridge::Message message, const SettingsRequest& request) {
        EXPECT_TRUE(loop_.isCurrent());
        seen.emplace_back(message, request);
        SettingsReply reply;
        if (message == SettingsBridge::Message::setMenuBarIcon) reply.isEnabled = request.isEnabled;
        return reply;
      },
      options());
  ASSERT_TRUE(host.open());

  SettingsRequest request;
  request.isEnabled = true;
  auto answered = send(SettingsBridge::rawValue(SettingsBridge::Message::setMenuBarIcon), request.encode());
  ASSERT_TRUE(answered);
  EXPECT_EQ(SettingsReply::decode(*answered).isEnabled, true);

  // No body, and a body that is no property list, reach the handler as a request with no field;
  // a reply with no field comes back as no data.
  auto bare = send(SettingsBridge::rawValue(SettingsBridge::Message::state), std::nullopt);
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, std::nullopt);
  auto garbage = send(SettingsBridge::rawValue(SettingsBridge::Message::quit), std::vector<std::uint8_t>{1, 2, 3});
  ASSERT_TRUE(garbage);
  EXPECT_EQ(*garbage, std::nullopt);

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].second, request);
  EXPECT_EQ(seen[1], std::pair(SettingsBridge::Message::state, SettingsRequest{}));
  EXPECT_EQ(seen[2], std::pair(SettingsBridge::Message::quit, SettingsRequest{}));
  EXPECT_TRUE(log_->messages("settingsbridge").empty());
}

TEST_F(SettingsHostTest, IdsThatNameNoMessageAreLoggedAndGetNoData) {
  int calls = 0;
  SettingsHost host(
      [&](SettingsBridge::Message, const SettingsRequest&) {
        ++calls;
        SettingsReply reply;
        reply.isEnabled = true;
        return reply;
      },
      options());
  ASSERT_TRUE(host.open());
  for (std::int32_t id : {0, -1, 24, 87, 88, 105, 110, 1000}) {
    auto answered = send(id, std::nullopt);
    ASSERT_TRUE(answered) << id;
    EXPECT_EQ(*answered, std::nullopt) << id;
    EXPECT_EQ(SettingsHost::messageForID(id), std::nullopt) << id;
  }
  EXPECT_EQ(calls, 0);
  auto lines = log_->messages("settingsbridge");
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "Ukendt besked 0 fra hjælperen");
  EXPECT_EQ(lines[2], "Ukendt besked 24 fra hjælperen");
  // Every id of the message set is known.
  for (auto message : SettingsBridge::allMessages()) {
    EXPECT_EQ(SettingsHost::messageForID(SettingsBridge::rawValue(message)), message);
  }
}

TEST_F(SettingsHostTest, OpensOncePerNameAndAgainAfterClosing) {
  auto handler = [](SettingsBridge::Message, const SettingsRequest&) { return SettingsReply{}; };
  SettingsHost host(handler, options());
  EXPECT_FALSE(host.isOpen());
  host.close();  // closing a closed host does nothing
  ASSERT_TRUE(host.open());
  EXPECT_TRUE(host.open());

  // Another host (another copy of Kivo) cannot take the name while this one holds it.
  SettingsHost second(handler, options());
  EXPECT_FALSE(second.open());
  EXPECT_EQ(log_->messages("settingsbridge"),
            std::vector<std::string>{"Kanalen kunne ikke åbnes, navnet dk.brenvald.kivo.settings-bridge er optaget"});

  host.close();
  EXPECT_FALSE(host.isOpen());
  auto unreachable = send(1, std::nullopt);
  EXPECT_FALSE(unreachable);
  ASSERT_TRUE(second.open());
  EXPECT_TRUE(send(1, std::nullopt));
}

TEST_F(SettingsHostTest, APeerOfAnotherUserIsNeverAnswered) {
  int calls = 0;
  auto opts = options();
  opts.acceptsPeer = [](const platform::PeerCredentials&) { return false; };
  SettingsHost host(
      [&](SettingsBridge::Message, const SettingsRequest&) {
        ++calls;
        return SettingsReply{};
      },
      opts);
  ASSERT_TRUE(host.open());
  EXPECT_FALSE(send(1, std::nullopt));
  EXPECT_EQ(calls, 0);
  auto lines = log_->messages("settingsbridge");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("Afviste en besked fra en anden bruger")) << lines[0];
}

// Twenty thousand malformed requests once wrote 13,332 log lines (1 MB): every unknown id was a
// line. The log now takes a few of them a minute and then says how many it left out; every
// request is still answered, and a message with a body that is no property list is handled
// as an empty request, without a line.
TEST_F(SettingsHostTest, ARequestRepeatedThousandsOfTimesWritesAFewLogLines) {
  platform::ManualClock clock;
  platform::RunLoop loop(clock);
  int handled = 0;
  SettingsHost host(
      [&](SettingsBridge::Message, const SettingsRequest&) {
        ++handled;
        return SettingsReply{};
      },
      {.folder = folder_, .loop = &loop});
  ASSERT_TRUE(host.open());
  constexpr int requests = 20000;
  int answered = 0, unknown = 0;
  // Sends from another thread while the host's loop runs here.
  auto sendAll = [&](int count) {
    std::thread sender([&] {
      platform::MessagePortClient client(SettingsHost::portName(), folder_);
      const std::int32_t ids[] = {0, -1, 9999, INT32_MIN, 24, 1, 48};
      for (int index = 0; index < count; ++index) {
        std::int32_t id = ids[index % 7];
        unknown += !SettingsHost::messageForID(id);
        // Bodies of brackets and braces, none of them a property list.
        std::vector<std::uint8_t> body(static_cast<std::size_t>(index % 40), static_cast<std::uint8_t>('[' + index % 3));
        if (client.send(id, body, 5s, 5s)) ++answered;
      }
      loop.stop();
    });
    loop.run();
    sender.join();
  };
  sendAll(requests);
  EXPECT_EQ(answered, requests);
  EXPECT_EQ(handled, requests - unknown);
  auto lines = log_->messages("settingsbridge");
  std::printf("%d malformed requests: %zu log lines, %zu bytes\n", requests, lines.size(),
              std::accumulate(lines.begin(), lines.end(), std::size_t{0},
                              [](std::size_t sum, const std::string& line) { return sum + line.size() + 1; }));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[0], "Ukendt besked 0 fra hjælperen");

  // A minute later the next one is told again, after the count of those left out.
  clock.advance(std::chrono::minutes(1));
  int leftOut = unknown - 10;
  sendAll(1);
  lines = log_->messages("settingsbridge");
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[10], std::to_string(leftOut) + " lignende linjer blev udeladt");
  EXPECT_EQ(lines[11], "Ukendt besked 0 fra hjælperen");
}

}  // namespace
}  // namespace kivo
