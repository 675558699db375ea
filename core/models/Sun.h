#pragma once

#include <optional>

#include "platform/foundation/Calendar.h"

namespace kivo {

// Sunrise and sunset of a local calendar day, by the NOAA solar calculator's low-precision
// equations for a solar zenith of 90.833°. None in a polar day or night.
namespace Sun {

std::optional<platform::PlistDate> sunrise(platform::PlistDate date, const platform::Calendar& calendar, double latitude,
                                           double longitude);
std::optional<platform::PlistDate> sunset(platform::PlistDate date, const platform::Calendar& calendar, double latitude,
                                          double longitude);

// The calendar's offset from GMT at a date, in seconds.
double offsetFromGMT(const platform::Calendar& calendar, platform::PlistDate date);

}  // namespace Sun
}  // namespace kivo
