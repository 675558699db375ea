#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

// The framing of one message-port exchange on a stream socket. A request is the magic, the
// 32-bit message id and the body's length, then the body; a reply is the magic and the length,
// then the body. A length of zero is "no data". All numbers are little-endian.
namespace MessageFrame {

inline constexpr std::uint8_t magic[4] = {'K', 'V', 'M', '1'};
inline constexpr std::size_t requestHeaderSize = 12;
inline constexpr std::size_t replyHeaderSize = 8;
// Bodies larger than this are refused on both sides; the bridge's are a few kilobytes.
inline constexpr std::uint32_t maximumBodySize = 16 * 1024 * 1024;

std::vector<std::uint8_t> request(std::int32_t messageId, std::span<const std::uint8_t> body);
std::vector<std::uint8_t> reply(std::span<const std::uint8_t> body);
// What a full host sends a connection it closes to make room before it read a request: a
// reply header with a length no reply has. The request was not handled; the client may try
// again.
std::vector<std::uint8_t> busy();
bool isBusy(std::span<const std::uint8_t> bytes);

struct Header {
  std::int32_t messageId = 0;  // requests only
  std::uint32_t length = 0;
};

enum class Parse { needMore, complete, malformed };

// Reads a header off the front of `bytes` once enough of it has arrived.
Parse requestHeader(std::span<const std::uint8_t> bytes, Header& header);
Parse replyHeader(std::span<const std::uint8_t> bytes, Header& header);

}  // namespace MessageFrame
}  // namespace platform
