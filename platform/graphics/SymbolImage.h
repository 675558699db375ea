#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"

namespace platform {

// How a named symbol is drawn: its point size (the size of the text it sits beside), the
// weight of its strokes, its one colour, and the pixel density of the image.
struct SymbolConfiguration {
  double pointSize = 13;
  FontWeight weight = FontWeight::regular;
  Color color = Color::black();
  double scale = 2;
};

// The platform's named symbol images, as our own small vector drawings. A name we have not
// drawn gives no image, as an unknown symbol name does on the platform.
namespace SymbolImage {

std::optional<Image> named(std::string_view name, const SymbolConfiguration& configuration = {});
bool exists(std::string_view name);
std::vector<std::string_view> names();

}  // namespace SymbolImage

// The symbol a control shows in place of an image: a drawn name at a size and weight, or none.
class NamedSymbol final {
 public:
  // Takes the name at that size and weight when it is drawn; otherwise the control shows none.
  // True when the name is drawn.
  bool choose(std::string_view name, double pointSize, FontWeight weight);
  void clear() { name_.clear(); }
  bool empty() const { return name_.empty(); }
  const std::string& name() const { return name_; }
  // The symbol's image in one colour at a pixel density, and its size in points; none or zero
  // without a symbol.
  std::optional<Image> image(Color color, double scale) const;
  Size size() const;

 private:
  std::string name_;
  SymbolConfiguration configuration_;
};

}  // namespace platform
