#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/graphics/BitmapContext.h"

namespace platform::testing {

// Writes what a test drew into $KIVO_ARTIFACTS, when that names a folder.
inline void writeArtifact(BitmapContext& bitmap, const std::string& name) {
  const char* folder = std::getenv("KIVO_ARTIFACTS");
  if (!folder || !*folder) return;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (auto image = bitmap.makeImage()) (void)image->writePNG(std::filesystem::path(folder) / (name + ".png"));
}

}  // namespace platform::testing
