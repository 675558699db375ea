/*
 * Multiplies a display's three transfer tables by a white point's gains, and hashes them in a way
 * that agrees with their equality.
 */
#include "core/models/GammaTable.h"

#include "core/search/Hashing.h"

namespace kivo {

GammaTable GammaTable::scaled(const WhitePoint& white) const {
  auto scale = [](const std::vector<float>& channel, double gain) {
    const float factor = static_cast<float>(gain);
    std::vector<float> out;
    out.reserve(channel.size());
    for (float value : channel) out.push_back(value * factor);
    return out;
  };
  return {scale(red, white.red), scale(green, white.green), scale(blue, white.blue)};
}

std::size_t GammaTable::hash() const {
  std::size_t seed = 0;
  for (const auto* channel : {&red, &green, &blue}) {
    // The size goes in first to mark where channels end: {1}, {2, 3} and {1, 2}, {3} then feed
    // different sequences.
    hashAppend(seed, channel->size());
    // -0.0f equals 0.0f under ==, so both are hashed as 0.0f; otherwise equal tables could get
    // different hashes.
    for (float value : *channel) hashAppend(seed, value == 0 ? 0.0f : value);
  }
  return seed;
}

}  // namespace kivo
