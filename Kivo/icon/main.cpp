// Draws the bundle's icon from its SVG source into the PNG the bundle carries beside it, so that
// showing Kivo's own icon (its settings in the panel's list) never needs the SVG library loaded.
//   KivoIcon <source.svg> <pixels> <out.png>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <source.svg> <pixels> <out.png>\n", argv[0]);
    return 2;
  }
  std::ifstream source(argv[1], std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
  auto image = platform::Image::decodeIconSVG(bytes, std::atoi(argv[2]));
  if (!image) {
    std::fprintf(stderr, "%s: %s cannot be drawn\n", argv[0], argv[1]);
    return 1;
  }
  if (!image->writePNG(argv[3])) {
    std::fprintf(stderr, "%s: %s cannot be written\n", argv[0], argv[3]);
    return 1;
  }
  return 0;
}
