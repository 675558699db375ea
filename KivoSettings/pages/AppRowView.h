#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "KivoSettings/controls/ListViews.h"
#include "KivoSettings/controls/SquareSwitch.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"

namespace kivo {

// The 20-point icon at the start of a list row (apps, folders, most-opened items).
std::shared_ptr<platform::ImageView> makeIconView(std::optional<platform::Image> image);
// The name of a list row: 13-point text in the colour given, cut at its tail when it runs long.
std::shared_ptr<platform::TextField> makeRowLabel(const std::string& text, platform::DynamicColor color);

// One app of the app search list: icon, name, alias, and at the trailing edge either the
// switch that offers the app or, for an app no longer installed, the warning badge.
class AppRowView final : public ListRowView {
 public:
  static constexpr double rowHeight = 33;
  // Where the alias ends, counted from the row's trailing edge: the switch's 30 points, the
  // 23-point trailing inset and the 8 points between them. The Alias header ends there too.
  static constexpr double aliasTrailingInset = 23 + 30 + 8;

  AppRowView(std::string identifier, std::function<void(SquareSwitch&)> toggled,
             std::function<void(platform::Button&)> badgeTapped);

  platform::ImageView& icon() { return *icon_; }
  platform::TextField& name() { return *name_; }
  platform::TextField& alias() { return *alias_; }
  platform::Button& badge() { return *badge_; }
  SquareSwitch& toggle() { return *toggle_; }

 private:
  AppRowView(std::shared_ptr<platform::ImageView> icon,
             std::shared_ptr<platform::TextField> name, std::shared_ptr<platform::TextField> alias,
             std::shared_ptr<platform::Button> badge, std::shared_ptr<SquareSwitch> toggle);
  std::shared_ptr<platform::ImageView> icon_;
  std::shared_ptr<platform::TextField> name_, alias_;
  std::shared_ptr<platform::Button> badge_;
  std::shared_ptr<SquareSwitch> toggle_;
};

}  // namespace kivo
