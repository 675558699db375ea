/*
 * Maps each Tunable to its defaults key and its Tuning field, and reads overrides through that
 * mapping. Tuning::load starts from the built-in values and walks allCases, replacing a field only
 * where value() accepts what is stored, so one bad entry leaves the others unaffected. A new
 * tunable needs a case in key, get and set and an entry in allCases; without that entry, neither
 * load nor fromKey finds it.
 */
#include "window-engine/Tuning.h"

#include <cmath>

namespace vrel {

namespace Tunables {

std::string_view key(Tunable tunable) {
  switch (tunable) {
    case Tunable::threshold: return "gestureThreshold";
    case Tunable::screenMargin: return "screenSwitchMargin";
    case Tunable::snapDeadzone: return "snapDeadzone";
    case Tunable::snapGap: return "snapGap";
    case Tunable::throwSettle: return "throwSettleSeconds";
    case Tunable::throwHold: return "throwHoldSeconds";
  }
  // Reached only by a value outside the enumeration; with no default label, compilers can warn of
  // a forgotten case.
  return {};
}

std::optional<Tunable> fromKey(std::string_view k) {
  for (Tunable t : allCases) {
    if (key(t) == k) return t;
  }
  return std::nullopt;
}

double get(Tunable tunable, const Tuning& t) {
  switch (tunable) {
    case Tunable::threshold: return t.threshold;
    case Tunable::screenMargin: return t.screenMargin;
    case Tunable::snapDeadzone: return t.snapDeadzone;
    case Tunable::snapGap: return t.snapGap;
    case Tunable::throwSettle: return t.throwSettle;
    case Tunable::throwHold: return t.throwHold;
  }
  return 0;
}

void set(Tunable tunable, Tuning& t, double value) {
  switch (tunable) {
    case Tunable::threshold: t.threshold = value; break;
    case Tunable::screenMargin: t.screenMargin = value; break;
    case Tunable::snapDeadzone: t.snapDeadzone = value; break;
    case Tunable::snapGap: t.snapGap = value; break;
    case Tunable::throwSettle: t.throwSettle = value; break;
    case Tunable::throwHold: t.throwHold = value; break;
  }
}

std::optional<double> value(Tunable tunable, const platform::UserDefaults& defaults) {
  auto object = defaults.object(key(tunable));
  if (!object) return std::nullopt;
  // Numbers only (a Boolean is stored as a number, as the platform keeps it); text is not parsed.
  double v = 0;
  if (const auto* i = object->integer()) {
    v = static_cast<double>(*i);
  } else if (const auto* r = object->real()) {
    v = *r;
  } else if (const auto* b = object->boolean()) {
    v = *b ? 1 : 0;
  } else {
    return std::nullopt;
  }
  // Zero passes; NaN, infinities and negative numbers count as no override. A stored 20 for
  // snapGap replaces 15, a stored -1 leaves it at 15.
  if (!std::isfinite(v) || v < 0) return std::nullopt;
  return v;
}

}  // namespace Tunables

Tuning Tuning::load(const platform::UserDefaults& defaults) {
  Tuning tuning;
  for (Tunable t : Tunables::allCases) {
    if (auto v = Tunables::value(t, defaults)) Tunables::set(t, tuning, *v);
  }
  return tuning;
}

}  // namespace vrel
