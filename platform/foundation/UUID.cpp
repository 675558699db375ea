/*
 * Makes random UUIDs from the kernel's random bytes and converts between the 16 bytes and the
 * 36-character text form.
 */
#include "platform/foundation/UUID.h"

#include <random>

#include <sys/random.h>

namespace platform {

UUID UUID::random() {
  UUID uuid;
  std::size_t filled = 0;
  while (filled < uuid.bytes.size()) {
    ssize_t count = ::getrandom(uuid.bytes.data() + filled, uuid.bytes.size() - filled, 0);
    if (count <= 0) {
      break;
    }
    filled += static_cast<std::size_t>(count);
  }
  // After an error or a short fill all 16 bytes are drawn anew, including those getrandom had
  // already delivered.
  if (filled < uuid.bytes.size()) {
    std::random_device device;  // getrandom is missing only on very old kernels
    for (auto& byte : uuid.bytes) {
      byte = static_cast<std::uint8_t>(device());
    }
  }
  uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
  // The top two bits become 10 and the other six stay random: 0xFF turns into 0xBF. The fourth
  // group of the text thus starts with 8, 9, A or B.
  uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return uuid;
}

std::optional<UUID> UUID::parse(std::string_view text) {
  if (text.size() != 36) {
    return std::nullopt;
  }
  UUID uuid;
  std::size_t byte = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i] != '-') {
        return std::nullopt;
      }
      ++i;
      continue;
    }
    auto nibble = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    // Each group has an even number of digits, so a pair never straddles a dash, and the last pair
    // starts at 34, which keeps i + 1 within the 36 characters.
    int high = nibble(text[i]), low = nibble(text[i + 1]);
    if (high < 0 || low < 0) {
      return std::nullopt;
    }
    uuid.bytes[byte++] = static_cast<std::uint8_t>(high << 4 | low);
    i += 2;
  }
  return uuid;
}

std::string UUID::string() const {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      text.push_back('-');
    }
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0x0F]);
  }
  return text;
}

}  // namespace platform
