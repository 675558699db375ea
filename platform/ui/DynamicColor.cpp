/*
 * Builds colours in two forms and turns either into a plain colour on demand. A fixed colour
 * answers at once, while a provider is run on every resolve, so nothing is cached and a change of
 * appearance or contrast shows at the next resolve. The named colours go through two local helpers
 * that wrap four values in one provider. Each of those is held in a function static and handed out
 * as a copy that shares the provider, which is what equality looks at.
 */
#include "platform/ui/DynamicColor.h"

namespace platform {

// Leaves the provider null and the name empty, so isDynamic() is false and both forms of
// resolved() return this value.
DynamicColor::DynamicColor(Color fixed) : fixed_(std::move(fixed)) {}

DynamicColor DynamicColor::withProvider(Provider provider, std::string name) {
  DynamicColor c;
  // The default constructor has already stored a clear fixed colour. It must go, because
  // resolved() looks at the fixed colour first and would never reach the provider.
  c.fixed_.reset();
  // Shared rather than copied with the colour: copies of one DynamicColor keep the same pointer
  // and so stay equal to each other. The provider is const, so no copy can change it for the
  // others.
  c.provider_ = std::make_shared<const Provider>(std::move(provider));
  c.name_ = std::move(name);
  return c;
}

Color DynamicColor::resolved() const {
  // A fixed colour returns before the current drawing appearance is looked up, so it needs none to
  // be set.
  if (fixed_) return *fixed_;
  return resolved(*Appearance::currentDrawing());
}

Color DynamicColor::resolved(const Appearance& appearance) const {
  if (fixed_) return *fixed_;
  return (*provider_)(appearance);
}

bool operator==(const DynamicColor& l, const DynamicColor& r) {
  // A fixed colour has a null provider, so comparing it with a provider gives false here. Two
  // providers made by separate calls differ even when they yield the same values, and names are
  // not compared.
  if (l.provider_ || r.provider_) return l.provider_ == r.provider_;
  return l.fixed_ == r.fixed_;
}

namespace {
// A named system colour: light and dark values, each with a stronger form for increased
// contrast. Made once, so that every use is the same colour object.
DynamicColor system(const char* name, Color light, Color dark, Color lightContrast, Color darkContrast) {
  return DynamicColor::withProvider(
      [=](const Appearance& a) {
        // Read when the colour is resolved, not when it is made, so the colours kept in statics
        // follow the setting. The four values are captured by copy and outlive this call.
        bool contrast = displayOptions().increaseContrast;
        if (a.isDark()) return contrast ? darkContrast : dark;
        return contrast ? lightContrast : light;
      },
      name);
}
// Black at the given opacity in light and white in dark, so the result lets what lies beneath show
// through. With 0.5 and 0.55 it is half-opaque black in light and 55% white in dark.
DynamicColor alphaPair(const char* name, double light, double dark, double lightContrast, double darkContrast) {
  return system(name, Color::sRGB(0, 0, 0, light), Color::sRGB(1, 1, 1, dark), Color::sRGB(0, 0, 0, lightContrast),
                Color::sRGB(1, 1, 1, darkContrast));
}
}  // namespace

// The plain Color converts through the constructor that takes one. These three are fixed colours
// without a name, equal by value however often they are made.
DynamicColor DynamicColor::clear() { return Color::clear(); }
DynamicColor DynamicColor::black() { return Color::black(); }
DynamicColor DynamicColor::white() { return Color::white(1); }

DynamicColor DynamicColor::label() {
  // Made on the first call and kept. A new provider on each call would make label() differ from
  // label(), since providers compare by identity.
  static const DynamicColor c = alphaPair("labelColor", 0.85, 0.85, 1.0, 1.0);
  return c;
}
DynamicColor DynamicColor::secondaryLabel() {
  static const DynamicColor c = alphaPair("secondaryLabelColor", 0.5, 0.55, 0.7, 0.75);
  return c;
}
DynamicColor DynamicColor::tertiaryLabel() {
  static const DynamicColor c = alphaPair("tertiaryLabelColor", 0.26, 0.25, 0.45, 0.45);
  return c;
}
DynamicColor DynamicColor::quaternaryLabel() {
  static const DynamicColor c = alphaPair("quaternaryLabelColor", 0.1, 0.1, 0.25, 0.25);
  return c;
}
DynamicColor DynamicColor::separator() {
  static const DynamicColor c = alphaPair("separatorColor", 0.1, 0.1, 0.3, 0.3);
  return c;
}
DynamicColor DynamicColor::windowBackground() {
  // The contrast values repeat the normal ones, so only light and dark change this colour.
  static const DynamicColor c = system("windowBackgroundColor", Color::rgb255(236, 236, 236),
                                       Color::rgb255(50, 50, 50), Color::rgb255(236, 236, 236),
                                       Color::rgb255(50, 50, 50));
  return c;
}
DynamicColor DynamicColor::controlBackground() {
  static const DynamicColor c = system("controlBackgroundColor", Color::white(1), Color::rgb255(30, 30, 30),
                                       Color::white(1), Color::rgb255(30, 30, 30));
  return c;
}
DynamicColor DynamicColor::controlAccent() {
  static const DynamicColor c = system("controlAccentColor", Color::rgb255(0, 122, 255), Color::rgb255(10, 132, 255),
                                       Color::rgb255(0, 64, 221), Color::rgb255(64, 156, 255));
  return c;
}
DynamicColor DynamicColor::text() {
  static const DynamicColor c =
      system("textColor", Color::black(), Color::white(1), Color::black(), Color::white(1));
  return c;
}
DynamicColor DynamicColor::textBackground() {
  static const DynamicColor c = system("textBackgroundColor", Color::white(1), Color::rgb255(30, 30, 30),
                                       Color::white(1), Color::rgb255(30, 30, 30));
  return c;
}
DynamicColor DynamicColor::selectedContentBackground() {
  static const DynamicColor c = system("selectedContentBackgroundColor", Color::rgb255(0, 100, 225),
                                       Color::rgb255(0, 88, 208), Color::rgb255(0, 64, 221),
                                       Color::rgb255(0, 64, 221));
  return c;
}
DynamicColor DynamicColor::selectedTextBackground() {
  static const DynamicColor c = system("selectedTextBackgroundColor", Color::rgb255(179, 215, 255),
                                       Color::rgb255(63, 99, 139), Color::rgb255(128, 188, 254),
                                       Color::rgb255(40, 84, 150));
  return c;
}
DynamicColor DynamicColor::unemphasizedSelectedTextBackground() {
  static const DynamicColor c = system("unemphasizedSelectedTextBackgroundColor", Color::rgb255(220, 220, 220),
                                       Color::rgb255(70, 70, 70), Color::rgb255(200, 200, 200),
                                       Color::rgb255(90, 90, 90));
  return c;
}
DynamicColor DynamicColor::placeholderText() {
  static const DynamicColor c = alphaPair("placeholderTextColor", 0.25, 0.25, 0.45, 0.45);
  return c;
}
DynamicColor DynamicColor::unemphasizedSelectedContentBackground() {
  // Same values as unemphasizedSelectedTextBackground(), yet the two never compare equal, as each
  // has a provider of its own.
  static const DynamicColor c =
      system("unemphasizedSelectedContentBackgroundColor", Color::rgb255(220, 220, 220), Color::rgb255(70, 70, 70),
             Color::rgb255(200, 200, 200), Color::rgb255(90, 90, 90));
  return c;
}
DynamicColor DynamicColor::systemRed() {
  static const DynamicColor c = system("systemRedColor", Color::rgb255(255, 59, 48), Color::rgb255(255, 69, 58),
                                       Color::rgb255(215, 0, 21), Color::rgb255(255, 105, 97));
  return c;
}
DynamicColor DynamicColor::systemOrange() {
  static const DynamicColor c = system("systemOrangeColor", Color::rgb255(255, 149, 0), Color::rgb255(255, 159, 10),
                                       Color::rgb255(201, 52, 0), Color::rgb255(255, 179, 64));
  return c;
}
DynamicColor DynamicColor::shadow() {
  // A fixed colour, not a provider: it stays black in dark mode too and has no name.
  static const DynamicColor c = DynamicColor(Color::black());
  return c;
}

}  // namespace platform
