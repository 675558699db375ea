/*
 * Turns a colour that is either a system colour or a set of fixed components into something
 * usable, in two ways. `rgb` answers plain components for a context the caller hands in, while
 * `nsColor` answers a platform colour that decides again at each resolution. Fixed colours go
 * through `pick` on both paths, so the two agree on which variant applies.
 * `QorColorContext::current` builds such a context from the settings in force at the call.
 */
#include "design/QorDynamicColor.h"

namespace qor {

// A snapshot: later changes of appearance or contrast do not reach a context already made. With no
// drawing appearance, or one that matches neither name, the answer is sun.
QorColorContext QorColorContext::current() {
  auto appearance = platform::Appearance::currentDrawing();
  bool dark = appearance && appearance->bestMatch({platform::Appearance::aqua, platform::Appearance::darkAqua}) ==
                                std::optional<std::string>(platform::Appearance::darkAqua);
  return {dark ? QorAppearance::moon : QorAppearance::sun, platform::displayOptions().increaseContrast};
}

namespace {

// The result refers into `f`, so `f` must outlive its use. A missing contrast variant falls back
// to the plain colour of the same appearance.
const QorRGB& pick(const QorDynamicColor::Fixed& f, QorAppearance appearance, bool increasedContrast) {
  if (appearance == QorAppearance::moon)
    return increasedContrast && f.moonIncreasedContrast ? *f.moonIncreasedContrast : f.moon;
  return increasedContrast && f.sunIncreasedContrast ? *f.sunIncreasedContrast : f.sun;
}

bool isDark(const platform::Appearance& appearance) {
  return appearance.bestMatch({platform::Appearance::aqua, platform::Appearance::darkAqua}) ==
         std::optional<std::string>(platform::Appearance::darkAqua);
}

}  // namespace

std::optional<QorRGB> QorDynamicColor::rgb(const QorColorContext& context) const {
  if (const auto* f = std::get_if<Fixed>(&source)) return pick(*f, context.appearance, context.increasedContrast);
  auto named = platform::Appearance::named(context.appearance == QorAppearance::moon ? platform::Appearance::darkAqua
                                                                                    : platform::Appearance::aqua);
  if (!named) return std::nullopt;
  // Resolving comes first because the system colour has no single set of components until an
  // appearance is chosen.
  auto c = QorSystemColors::nsColor(std::get<QorSystemColor>(source)).resolved(*named).converted(platform::ColorSpace::sRGB);
  if (!c) return std::nullopt;
  return QorRGB{c->red, c->green, c->blue, c->alpha};
}

platform::DynamicColor QorDynamicColor::nsColor() const {
  if (const auto* s = std::get_if<QorSystemColor>(&source)) return QorSystemColors::nsColor(*s);
  // The provider can run after this object is gone, so it captures its own copy and not `this`.
  Fixed copy = std::get<Fixed>(source);
  return platform::DynamicColor::withProvider([copy](const platform::Appearance& appearance) {
    const QorRGB& c = pick(copy, isDark(appearance) ? QorAppearance::moon : QorAppearance::sun,
                           platform::displayOptions().increaseContrast);
    return platform::Color::sRGB(c.red, c.green, c.blue, c.alpha);
  });
}

bool QorDynamicColor::adaptsToIncreasedContrast() const {
  if (const auto* f = std::get_if<Fixed>(&source))
    return f->sunIncreasedContrast.has_value() || f->moonIncreasedContrast.has_value();
  return true;
}

}  // namespace qor
