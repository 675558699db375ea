/*
 * Supplies the light and dark looks and decides which one drawing uses. performAsCurrent pushes an
 * appearance for the length of a callback, and currentDrawing reads the top of that stack or falls
 * back to the application's effective appearance.
 */
#include "platform/ui/Appearance.h"

#include <algorithm>

#include "platform/ui/Application.h"

namespace platform {

namespace {
// One stack per thread, so work on one thread does not change the colours of another.
thread_local std::vector<AppearanceRef> drawingStack;
}

AppearanceRef Appearance::named(std::string_view name) {
  static const AppearanceRef light =
      std::make_shared<const Appearance>(std::string(aqua), std::vector<std::string>{std::string(aqua)});
  static const AppearanceRef dark = std::make_shared<const Appearance>(
      std::string(darkAqua), std::vector<std::string>{std::string(darkAqua)});
  if (name == aqua) return light;
  if (name == darkAqua) return dark;
  return nullptr;
}

AppearanceRef Appearance::make(std::string name, std::vector<std::string> matches) {
  return std::make_shared<const Appearance>(std::move(name), std::move(matches));
}

std::optional<std::string> Appearance::bestMatch(std::span<const std::string_view> names) const {
  // The appearance's own order decides, not that of names.
  for (const auto& match : matches_) {
    if (std::find(names.begin(), names.end(), match) != names.end()) return match;
  }
  return std::nullopt;
}

bool Appearance::isDark() const {
  auto match = bestMatch({aqua, darkAqua});
  return match && *match == darkAqua;
}

AppearanceRef Appearance::currentDrawing() {
  if (!drawingStack.empty()) return drawingStack.back();
  return Application::shared().effectiveAppearance();
}

void Appearance::performAsCurrent(const std::function<void()>& work) const {
  // The stack holds shared references, so an appearance made on the fly stays alive while used.
  drawingStack.push_back(std::make_shared<const Appearance>(*this));
  // Popping in a destructor restores the previous appearance even when work throws.
  struct Pop {
    ~Pop() { drawingStack.pop_back(); }
  } pop;
  work();
}

// One mutable instance for the program; writing a field notifies nobody.
DisplayOptions& displayOptions() {
  static DisplayOptions options;
  return options;
}

}  // namespace platform
