#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoSettings/controls/FeaturePage.h"
#include "KivoSettings/controls/WrappingLabel.h"
#include "QorApp/QorSettingsGroup.h"
#include "core/sources/WebSearch.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"

namespace platform {
class Workspace;
}

namespace kivo {

// The web search page: the engine Return falls back to, a custom engine's address, the browser
// web searches open in, and the alias that starts a web search. It keeps the whole settings and
// hands them over after every change; Kivo's answer to a change is not shown.
class WebSearchOverlay final : public FeaturePage, private platform::TextFieldDelegate {
 public:
  // The desktop's web browsers, found once when the page is made.
  struct InstalledBrowsers {
    std::vector<WebBrowser> browsers;
    std::optional<std::string> defaultPath;

    // The applications that open an https address (desktop entries or bundles with an
    // identifier), each identifier once, sorted by name; and the one that opens it by default.
    static InstalledBrowsers find(platform::Workspace& workspace, const std::vector<std::string>& languages);
  };

  static constexpr const char* sampleAddress = "https://www.example.com/";
  // The icon of an application without a path of its own (the content type of programs).
  static constexpr const char* genericApplicationType = "application/x-executable";

  static std::string hintText();
  static std::string warningText();

  WebSearchOverlay(platform::ViewRef header, InstalledBrowsers browsers, double sectionWidth,
                   std::function<std::optional<platform::Image>(const std::string& path)> lookUpIcon,
                   std::function<std::optional<platform::Image>()> genericIcon);
  ~WebSearchOverlay() override;

  // Installed by the settings window: the whole settings after every change on the page.
  std::function<void(const WebSearchSettings&)> onChange;

  // Kivo's settings; none: web search is not available now (controls disabled, defaults shown).
  void apply(std::optional<WebSearchSettings> settings);
  void apply(const std::optional<SettingsReply>& reply, bool opening) override;

  void engineChanged();
  void browserChanged();
  void restoreTapped();
  // What Restore Defaults does once confirmed.
  void restoreDefaults();

  const WebSearchSettings& settings() const { return settings_; }
  const InstalledBrowsers& browsers() const { return browsers_; }
  platform::PopUpButton& enginePopUp() { return *enginePopUp_; }
  platform::PopUpButton& browserPopUp() { return *browserPopUp_; }
  platform::TextField& templateField() { return *templateField_; }
  platform::TextField& aliasField() { return *aliasField_; }
  WrappingLabel& templateNote() { return *templateNote_; }
  platform::Button& restoreButton() { return *restoreButton_; }
  bool showsAddressRow() const { return templateGridRow_ && !templateGridRow_->isHidden(); }
  // The icon shown for a browser identifier ("" for the default browser), made once.
  std::optional<platform::Image> browserIcon(const std::string& identifier);

 private:
  void build();
  void showBrowserChoices(const std::string& chosen);
  void showAddressRow();
  void updateRestore();
  void controlTextDidEndEditing(platform::TextField& field) override;

  std::shared_ptr<platform::PopUpButton> enginePopUp_;
  std::shared_ptr<platform::TextField> templateField_;
  std::shared_ptr<platform::TextField> aliasField_;
  std::shared_ptr<platform::PopUpButton> browserPopUp_;
  InstalledBrowsers browsers_;
  std::map<std::string, std::optional<platform::Image>> browserIcons_;
  std::function<std::optional<platform::Image>(const std::string&)> lookUpIcon_;
  std::function<std::optional<platform::Image>()> genericIcon_;
  std::shared_ptr<qor::QorSettingsGroup> engineGroup_;
  platform::GridRow* templateGridRow_ = nullptr;
  std::shared_ptr<WrappingLabel> templateNote_;
  WebSearchSettings settings_;
  std::shared_ptr<platform::Button> restoreButton_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kivo
