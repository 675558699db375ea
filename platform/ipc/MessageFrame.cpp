/*
 * Builds frames in memory and reads their headers back, leaving all socket work to the callers.
 * The header readers share one parser that keeps no state, so a caller can pass its growing buffer
 * again after each needMore. An answer of complete covers the header alone: the caller must still
 * compare the buffer's size with the announced length before using the body.
 */
#include "platform/ipc/MessageFrame.h"

#include <algorithm>

namespace platform::MessageFrame {
namespace {

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Lowest byte first whatever the machine's own order: 0x0102 is written as 02 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// The caller must make sure that four bytes exist from `offset` on; nothing is checked here.
std::uint32_t getU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int index = 3; index >= 0; --index) {
    value = (value << 8) | bytes[offset + static_cast<std::size_t>(index)];
  }
  return value;
}

Parse header(std::span<const std::uint8_t> bytes, std::size_t size, bool hasId, Header& header) {
  // Compares only as much of the magic as has arrived, so a wrong first byte is refused at once,
  // while an empty buffer matches and asks for more.
  std::size_t known = std::min(bytes.size(), sizeof magic);
  if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(known), magic)) {
    return Parse::malformed;
  }
  if (bytes.size() < size) {
    return Parse::needMore;
  }
  // The id moves the reply's length field from offset 4 to offset 8. Negative ids survive the
  // unsigned trip: -1 travels as 0xFFFFFFFF.
  header.messageId = hasId ? static_cast<std::int32_t>(getU32(bytes, 4)) : 0;
  header.length = getU32(bytes, hasId ? 8 : 4);
  // A body of exactly the maximum is accepted. The busy length lies above it, so replyHeader calls
  // a busy frame malformed; callers must ask isBusy first to tell the two apart.
  return header.length > maximumBodySize ? Parse::malformed : Parse::complete;
}

}  // namespace

std::vector<std::uint8_t> request(std::int32_t messageId, std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> frame(std::begin(magic), std::end(magic));
  putU32(frame, static_cast<std::uint32_t>(messageId));
  putU32(frame, static_cast<std::uint32_t>(body.size()));
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

std::vector<std::uint8_t> reply(std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> frame(std::begin(magic), std::end(magic));
  putU32(frame, static_cast<std::uint32_t>(body.size()));
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

std::vector<std::uint8_t> busy() {
  std::vector<std::uint8_t> frame(std::begin(magic), std::end(magic));
  putU32(frame, 0xFFFFFFFFu);
  return frame;
}

bool isBusy(std::span<const std::uint8_t> bytes) {
  // The size test comes first because the magic comparison and getU32 read eight bytes unchecked.
  return bytes.size() >= replyHeaderSize && std::equal(std::begin(magic), std::end(magic), bytes.begin()) &&
         getU32(bytes, 4) == 0xFFFFFFFFu;
}

Parse requestHeader(std::span<const std::uint8_t> bytes, Header& out) {
  return header(bytes, requestHeaderSize, true, out);
}

Parse replyHeader(std::span<const std::uint8_t> bytes, Header& out) {
  return header(bytes, replyHeaderSize, false, out);
}

}  // namespace platform::MessageFrame
