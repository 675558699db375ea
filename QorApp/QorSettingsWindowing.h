#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "QorApp/QorAppearanceController.h"
#include "QorApp/QorSettingsContentView.h"
#include "QorApp/QorSettingsGroup.h"
#include "QorApp/QorSettingsPageController.h"
#include "QorApp/QorSettingsRootController.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/Window.h"

namespace qor {

// What settings windows and panels share: their page and root controllers, and the operations
// that add pages and rows and fit the window to them, written once for both.
class QorSettingsWindowing {
 public:
  // The reverse-DNS identifier of the settings window's toolbar.
  static constexpr std::string_view toolbarIdentifier = "dk.qor.settingsbar";
  static constexpr const char* firstTitle = "General";
  static constexpr const char* firstSymbol = "slider.horizontal.3";

  virtual ~QorSettingsWindowing() = default;

  virtual QorSettingsPageController& settingsPages() const = 0;
  virtual QorSettingsRootController& settingsRoot() const = 0;
  virtual platform::Window& settingsWindow() = 0;

  QorSettingsContentView& firstPage() const { return *settingsPages().firstPage(); }
  void addRow(std::string_view title, platform::ViewRef control, bool centred = false);
  void addUnlabelledRow(platform::ViewRef control);
  void addWideRow(platform::ViewRef view);
  void addToFirstPage(platform::ViewRef view);
  std::shared_ptr<QorSettingsGroup> addGroup();
  std::shared_ptr<QorSettingsContentView> addPage(const std::string& title, const std::string& symbolName);

  double chromeHeight() const { return settingsRoot().chromeHeight(); }
  void fitContentSize();
  platform::Size contentFloor() const;
  // A floor that counts the chrome; its page part never goes below 0.
  void setContentFloor(platform::Size floor);

 protected:
  // The set-up both kinds of window share, once their base window exists.
  void configureSettingsWindow(const std::shared_ptr<QorSettingsRootController>& root);
};

// A settings window: the "General" and "Feedback" tabs to start with, pages inserted between
// them, sized to its largest page plus the chrome, closed with Escape.
class QorSettingsWindow : public platform::Window, public QorSettingsWindowing {
 public:
  QorSettingsWindow(std::shared_ptr<QorAppearanceController> appearanceController,
                    std::optional<platform::DynamicColor> accent, bool groupsAppearance,
                    bool appearanceOnFirstPage = true);

  QorSettingsPageController& settingsPages() const override { return *pages_; }
  QorSettingsRootController& settingsRoot() const override { return *root_; }
  platform::Window& settingsWindow() override { return *this; }

  void makeKeyAndOrderFront() override;
  void cancelOperation() override { close(); }

 private:
  std::shared_ptr<QorSettingsPageController> pages_;
  std::shared_ptr<QorSettingsRootController> root_;
};

// The same as a utility panel.
class QorSettingsPanel : public platform::Panel, public QorSettingsWindowing {
 public:
  QorSettingsPanel(std::shared_ptr<QorAppearanceController> appearanceController,
                   std::optional<platform::DynamicColor> accent, bool groupsAppearance);

  QorSettingsPageController& settingsPages() const override { return *pages_; }
  QorSettingsRootController& settingsRoot() const override { return *root_; }
  platform::Window& settingsWindow() override { return *this; }

  void makeKeyAndOrderFront() override;
  void cancelOperation() override { close(); }
  void keyDown(const platform::Event& event) override;

 private:
  std::shared_ptr<QorSettingsPageController> pages_;
  std::shared_ptr<QorSettingsRootController> root_;
};

}  // namespace qor
