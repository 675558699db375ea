/*
 * Approximates a Gaussian blur with three box averages over float values. blurAlpha turns sigma
 * into a radius, packs the byte rows into a float buffer without the stride gaps, has boxBlur blur
 * it and rounds the result back into the picture. Each pass of boxBlur averages the rows in place,
 * then the columns into a second buffer that is copied back for the next pass. Each window's sum
 * is updated from the one before it.
 */
#include "platform/graphics/Blur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace platform::Blur {
namespace {

// One pass along a row: `padded` holds the row with radius + 1 zeros before and after it, so
// that the running sum never asks whether an index lies inside.
void rowPass(float* row, int n, int r, std::vector<float>& padded) {
  const std::size_t width = static_cast<std::size_t>(n), reach = static_cast<std::size_t>(r);
  padded.assign(width + 2 * reach + 2, 0.0f);
  // The copy keeps the old values, which are still to be subtracted after row has been
  // overwritten.
  std::copy(row, row + width, padded.begin() + static_cast<std::ptrdiff_t>(reach + 1));
  const float norm = 1.0f / static_cast<float>(2 * r + 1);
  const float* p = padded.data();
  float sum = 0;
  // The window around row[0], which sits at p[r + 1]. For {3, 6, 9} and r = 1 the sum starts at 0
  // + 3 + 6 = 9, then becomes 18 and 15, giving 3, 6 and 5.
  for (std::size_t j = 1; j <= 2 * reach + 1; ++j) sum += p[j];
  for (std::size_t i = 0; i < width; ++i) {
    row[i] = sum * norm;
    sum += p[i + 2 * reach + 2] - p[i + 1];
  }
}

// One pass down every column at once, a row at a time: the running sums are a row of their own,
// so that every read and write walks a row in order. Writes into `out`.
void columnPass(const float* in, float* out, int w, int h, int r, std::vector<float>& sums) {
  const std::size_t width = static_cast<std::size_t>(w);
  sums.assign(width, 0.0f);
  const float norm = 1.0f / static_cast<float>(2 * r + 1);
  float* s = sums.data();
  // The first window reaches down to row r; the min keeps a radius larger than the picture from
  // reading past the last row.
  for (int y = 0; y <= std::min(r, h - 1); ++y) {
    const float* row = in + static_cast<std::size_t>(y) * width;
    for (std::size_t x = 0; x < width; ++x) s[x] += row[x];
  }
  for (int y = 0; y < h; ++y) {
    float* to = out + static_cast<std::size_t>(y) * width;
    for (std::size_t x = 0; x < width; ++x) to[x] = s[x] * norm;
    // With h = 3 and r = 1, y = 0 adds row 2 and drops nothing, while y = 1 only drops row 0.
    const int entering = y + r + 1, leaving = y - r;
    const float* add = entering < h ? in + static_cast<std::size_t>(entering) * width : nullptr;
    const float* drop = leaving >= 0 ? in + static_cast<std::size_t>(leaving) * width : nullptr;
    if (add && drop) {
      for (std::size_t x = 0; x < width; ++x) s[x] += add[x] - drop[x];
    } else if (add) {
      for (std::size_t x = 0; x < width; ++x) s[x] += add[x] - 0.0f;
    } else if (drop) {
      for (std::size_t x = 0; x < width; ++x) s[x] += 0.0f - drop[x];
    }
  }
}

}  // namespace

int boxRadius(double sigma) {
  // Written as a negation so that NaN gives 0 too.
  if (!(sigma >= 0.25)) return 0;
  // Three boxes of width d have a variance of (d² - 1) / 4, so d = sqrt(4σ² + 1) and the radius is
  // (d - 1) / 2: sigma 2 gives 1.56, rounded to 2.
  return std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
}

void boxBlurLine(std::span<float> values, int radius) {
  if (radius <= 0 || values.empty()) return;
  std::vector<float> padded;
  for (int pass = 0; pass < 3; ++pass) rowPass(values.data(), static_cast<int>(values.size()), radius, padded);
}

void boxBlur(std::span<float> values, int width, int height, int radius) {
  if (radius <= 0 || width <= 0 || height <= 0) return;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // A span too short for the picture is left as it was.
  if (values.size() < count) return;
  std::vector<float> padded, sums, other(count);
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < height; ++y) rowPass(values.data() + static_cast<std::size_t>(y) * width, width, radius, padded);
    columnPass(values.data(), other.data(), width, height, radius, sums);
    std::copy(other.begin(), other.end(), values.begin());
  }
}

void blurAlpha(std::uint8_t* data, int width, int height, int stride, double sigma) {
  const int r = boxRadius(sigma);
  if (r <= 0 || width <= 0 || height <= 0) return;
  const std::size_t w = static_cast<std::size_t>(width);
  std::vector<float> v(w * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* from = data + static_cast<std::size_t>(y) * stride;
    std::copy(from, from + w, v.begin() + static_cast<std::ptrdiff_t>(y * w));
  }
  boxBlur(v, width, height, r);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* to = data + static_cast<std::size_t>(y) * stride;
    const float* row = v.data() + static_cast<std::size_t>(y) * w;
    // Rounding errors in the running sums can carry a value just outside 0 to 255, so it is
    // clamped before narrowing.
    for (std::size_t x = 0; x < w; ++x) to[x] = static_cast<std::uint8_t>(std::clamp(std::lround(row[x]), 0L, 255L));
  }
}

}  // namespace platform::Blur
