#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/ui/Appearance.h"

namespace platform {

// A colour as views hold it: either one fixed colour (which may tile a pattern), or a provider
// that picks the colour for the appearance it is drawn in, each time it is resolved. The
// system's named colours are providers, so they follow light and dark and the
// increase-contrast setting without being made again.
class DynamicColor final {
 public:
  using Provider = std::function<Color(const Appearance&)>;

  DynamicColor() : DynamicColor(Color::clear()) {}
  DynamicColor(Color fixed);  // NOLINT: a plain colour is a colour that never changes
  static DynamicColor withProvider(Provider provider, std::string name = {});

  // The colour in the current drawing appearance (see Appearance::currentDrawing).
  Color resolved() const;
  Color resolved(const Appearance& appearance) const;

  bool isDynamic() const { return provider_ != nullptr; }
  const std::string& name() const { return name_; }
  // The fixed colour, when this is no provider.
  const std::optional<Color>& fixed() const { return fixed_; }

  // Fixed colours are equal by value, providers by identity (the same colour object).
  friend bool operator==(const DynamicColor& l, const DynamicColor& r);

  // The system's colours.
  static DynamicColor clear();
  static DynamicColor black();
  static DynamicColor white();
  static DynamicColor label();
  static DynamicColor secondaryLabel();
  static DynamicColor tertiaryLabel();
  static DynamicColor quaternaryLabel();
  static DynamicColor separator();
  static DynamicColor windowBackground();
  static DynamicColor controlBackground();
  static DynamicColor controlAccent();
  static DynamicColor text();
  static DynamicColor textBackground();
  static DynamicColor selectedContentBackground();
  // The selection behind text: in the window that has the keyboard, and elsewhere.
  static DynamicColor selectedTextBackground();
  static DynamicColor unemphasizedSelectedTextBackground();
  static DynamicColor placeholderText();
  static DynamicColor unemphasizedSelectedContentBackground();
  static DynamicColor systemRed();
  static DynamicColor systemOrange();
  static DynamicColor shadow();

 private:
  std::optional<Color> fixed_;
  std::shared_ptr<const Provider> provider_;
  std::string name_;
};

}  // namespace platform
