/*
 * Answers one dynamic colour, built on the first call and shared afterwards, whose provider
 * chooses by the appearance given.
 */
#include "shared/SetupPen.h"

namespace kivo {

const platform::DynamicColor& setupPen() {
  static const platform::DynamicColor pen = platform::DynamicColor::withProvider(
      [](const platform::Appearance& appearance) {
        return appearance.isDark() ? platform::Color::rgb255(239, 106, 95) : platform::Color::rgb255(217, 59, 48);
      },
      "setupPen");
  return pen;
}

}  // namespace kivo
