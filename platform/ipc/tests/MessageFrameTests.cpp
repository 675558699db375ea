/*
 * Checks the header readers of MessageFrame, first on well-formed frames and then on randomly
 * damaged ones. Both tests build frames with request and reply and read them back into a Header.
 * The damaged ones may get any verdict, but a complete one must carry the magic and a length
 * within the cap.
 */
#include "platform/ipc/MessageFrame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "platform/foundation/tests/FuzzRun.h"

namespace platform {
namespace {

TEST(MessageFrame, HeadersRoundTripAndArriveInPieces) {
  std::vector<std::uint8_t> body = {1, 2, 3};
  auto request = MessageFrame::request(-7, body);
  MessageFrame::Header header;
  // Each proper prefix of the header, the empty one included, must ask for more rather than be
  // called malformed.
  for (std::size_t size = 0; size < MessageFrame::requestHeaderSize; ++size) {
    EXPECT_EQ(MessageFrame::requestHeader(std::span(request).first(size), header), MessageFrame::Parse::needMore);
  }
  ASSERT_EQ(MessageFrame::requestHeader(request, header), MessageFrame::Parse::complete);
  EXPECT_EQ(header.messageId, -7);
  // The length counts the body alone: three bytes here, without the header.
  EXPECT_EQ(header.length, 3u);

  auto reply = MessageFrame::reply({});
  ASSERT_EQ(MessageFrame::replyHeader(reply, header), MessageFrame::Parse::complete);
  EXPECT_EQ(header.length, 0u);
  EXPECT_EQ(MessageFrame::replyHeader(std::span(reply).first(3), header), MessageFrame::Parse::needMore);
}

// Whatever a peer sends, the header reader answers, and never lets through a length above the cap.
TEST(MessageFrame, MutatedHeadersNeverPassAnOversizedLength) {
  std::vector<std::vector<std::uint8_t>> corpus = {MessageFrame::request(1, std::vector<std::uint8_t>(40, 7)),
                                                   MessageFrame::request(109, {}), MessageFrame::reply(std::vector<std::uint8_t>{9})};
  const auto run = testing::FuzzRun::fromEnvironment(20000, 1109);
  // Shown with any failure, so that the same sequence of mutations can be run again.
  SCOPED_TRACE("KIVO_FUZZ_SEED=" + std::to_string(run.seed));
  std::mt19937_64 random(run.seed);
  for (std::uint64_t round = 0; round < run.iterations; ++round) {
    std::vector<std::uint8_t> bytes = corpus[random() % corpus.size()];
    // About one round in three is cut to a random size, from nothing up to the full frame.
    if (random() % 3 == 0) {
      bytes.resize(random() % (bytes.size() + 1));
    }
    // Changes up to three bytes; the emptiness check also keeps the modulo below from dividing by
    // zero.
    for (int flips = static_cast<int>(random() % 4); flips > 0 && !bytes.empty(); --flips) {
      bytes[random() % bytes.size()] ^= static_cast<std::uint8_t>(random());
    }
    // Both readers get the same bytes, so requests are also read as replies and the other way
    // round.
    for (auto parse : {MessageFrame::requestHeader, MessageFrame::replyHeader}) {
      MessageFrame::Header header;
      if (parse(bytes, header) == MessageFrame::Parse::complete) {
        EXPECT_LE(header.length, MessageFrame::maximumBodySize);
        EXPECT_TRUE(std::equal(std::begin(MessageFrame::magic), std::end(MessageFrame::magic), bytes.begin()));
      }
    }
  }
}

}  // namespace
}  // namespace platform
