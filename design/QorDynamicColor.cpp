#include "design/QorDynamicColor.h"

namespace qor {

std::optional<QorRGB> QorDynamicColor::rgb(const QorColorContext& context) const {
  if (const auto* f = std::get_if<Fixed>(&source)) {
    if (context.appearance == QorAppearance::moon)
      return context.increasedContrast && f->moonIncreasedContrast ? *f->moonIncreasedContrast : f->moon;
    return context.increasedContrast && f->sunIncreasedContrast ? *f->sunIncreasedContrast : f->sun;
  }
  auto c = QorSystemColors::color(std::get<QorSystemColor>(source), context.appearance)
               .converted(platform::ColorSpace::sRGB);
  if (!c) return std::nullopt;
  return QorRGB{c->red, c->green, c->blue, c->alpha};
}

platform::Color QorDynamicColor::resolved(const QorColorContext& context) const {
  if (const auto* s = std::get_if<QorSystemColor>(&source)) return QorSystemColors::color(*s, context.appearance);
  QorRGB c = *rgb(context);
  return platform::Color::sRGB(c.red, c.green, c.blue, c.alpha);
}

bool QorDynamicColor::adaptsToIncreasedContrast() const {
  if (const auto* f = std::get_if<Fixed>(&source))
    return f->sunIncreasedContrast.has_value() || f->moonIncreasedContrast.has_value();
  return true;
}

}  // namespace qor
