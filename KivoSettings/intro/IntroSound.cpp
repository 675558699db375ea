#include "KivoSettings/intro/IntroSound.h"

#include <fmt/format.h>

#include <system_error>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "shared/LogSubsystem.h"

namespace kivo {

namespace {
platform::Logger introLog() { return platform::Logger(logSubsystem(), "intro"); }
}  // namespace

std::unique_ptr<IntroMusic> IntroMusic::bundled() {
  auto file = platform::Bundle::main().resourcesPath() / "IntroMusic.m4a";
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    introLog().error("Introens musik mangler i bundtet.");
    return nullptr;
  }
  return open(file);
}

std::unique_ptr<IntroMusic> IntroMusic::open(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) {
    introLog().error(fmt::format("Introens musik kunne ikke åbnes: {}", "the file does not exist"));
    return nullptr;
  }
  // No audio player for AAC in an MPEG-4 container is installed on this system.
  introLog().error(fmt::format("Introens musik kunne ikke åbnes: {}", "no player for this audio format"));
  return nullptr;
}

void IntroMusic::play(double) {}
void IntroMusic::fade(double volume, double) { volume_ = volume; }
double IntroMusic::currentTime() const { return 0; }

}  // namespace kivo
