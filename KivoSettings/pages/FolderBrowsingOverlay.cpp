/*
 * Builds a page with one switch per folder browsing option and keeps the switches in step with a
 * settings value. The constructor makes the rows, wires the switches and starts without settings,
 * so the switches stay disabled until apply brings some. Data comes in through apply, which sets
 * the switches, and goes out through toggled, which changes one option in settings_ and hands the
 * whole value to onChange. Both rely on the map that addBox fills.
 */
#include "KivoSettings/pages/FolderBrowsingOverlay.h"

#include "KivoSettings/controls/ListViews.h"
#include "platform/ui/LayoutConstraint.h"

namespace kivo {

namespace {

using O = FolderBrowsingOption;

struct RowText {
  const char* title;
  const char* explanation;
};

RowText rowText(O option) {
  switch (option) {
    case O::folderLine: return {"Folder line", "Shows the folder\u2019s path under each row while browsing."};
    case O::typedPaths: return {"Go to typed paths", "Type ~/ or / to go to that folder."};
    case O::fileExtensions: return {"Filter by file extension", "Type .pdf to list only files ending in .pdf."};
    case O::openInTerminal: return {"Open in Terminal", "In Ctrl+K: opens a shell in the folder, or in a file\u2019s folder."};
    case O::openInEditor: return {"Open in Editor\u2026", "In Ctrl+K: opens the file or folder in an editor or IDE."};
    case O::moveTo: return {"Move to\u2026", "In Ctrl+K: moves the file or folder to a folder you pick."};
    case O::copyTo: return {"Copy to\u2026", "In Ctrl+K: copies the file or folder to a folder you pick."};
    case O::rename: return {"Rename\u2026", "In Ctrl+K: gives the file or folder a new name."};
    case O::moveToTrash: return {"Move to Trash", "In Ctrl+K: moves the file or folder to the Trash."};
  }
  // Reached only by an option without a case above; its row would still be built, with empty
  // texts.
  return {"", ""};
}

}  // namespace

FolderBrowsingOverlay::FolderBrowsingOverlay(platform::ViewRef header, double sectionWidth)
    : FeaturePage("kivo.folderBrowsingOverlay", "kivo.folderBrowsingOverlay.done", std::move(header), sectionWidth) {
  // Built after the base so the switches are this page's own members; Done then moves after the boxes.
  addBox({O::folderLine, O::typedPaths, O::fileExtensions});
  addBox({O::openInTerminal, O::openInEditor, O::moveTo, O::copyTo, O::rename, O::moveToTrash});
  moveDoneToEnd();
  std::weak_ptr<bool> alive = alive_;
  for (auto& [option, toggle] : switches_) {
    // The option is copied into the handler, so each switch reports its own option after the
    // loop's binding is gone.
    toggle->onAction = [this, alive, option = option](platform::Control&) {
      if (!alive.expired()) toggled(option);
    };
  }
  apply(std::optional<FolderBrowsingSettings>{});
}

FolderBrowsingOverlay::~FolderBrowsingOverlay() {
  *alive_ = false;
  // The switches are shared and can outlive the page, so their handlers, which hold a raw this,
  // are cleared here.
  for (auto& [option, toggle] : switches_) toggle->onAction = nullptr;
}

void FolderBrowsingOverlay::addBox(const std::vector<FolderBrowsingOption>& options) {
  std::vector<platform::ViewRef> rows;
  // The core's order of the options decides the order of the rows within a box.
  for (O option : FolderBrowsingOptions::allCases) {
    if (std::find(options.begin(), options.end(), option) == options.end()) continue;
    auto toggle = std::make_shared<SquareSwitch>();
    std::string identifier = "kivo.folderBrowsingOverlay." + std::string(FolderBrowsingOptions::rawValue(option));
    toggle->setIdentifier(identifier);
    toggle->setAccessibilityIdentifier(identifier);
    // toggled and toggle look options up with at, which throws for an option that no box has
    // added.
    switches_[option] = toggle;
    RowText text = rowText(option);
    rows.push_back(makeSettingRow(text.title, platform::TextField::label(text.explanation), toggle, sectionWidth()));
  }
  auto box = std::make_shared<ListBoxView>();
  box->setTranslatesAutoresizingMaskIntoConstraints(false);
  box->setRows(rows);
  content().addView(box);
  platform::LayoutConstraint::activate({platform::widthAnchor(*box).equalToConstant(sectionWidth())});
}

void FolderBrowsingOverlay::apply(const std::optional<SettingsReply>& reply, bool) {
  // A reply without folder browsing settings counts the same as no reply.
  apply(reply ? reply->folderBrowsing : std::nullopt);
}

void FolderBrowsingOverlay::apply(std::optional<FolderBrowsingSettings> settings) {
  if (settings) settings_ = *settings;
  for (auto& [option, toggle] : switches_) {
    toggle->apply(settings.has_value() && settings->isOn(option));
    // Comes after the switch's own apply, which also enables it, so that missing settings leave it
    // disabled.
    toggle->setEnabled(settings.has_value());
  }
}

void FolderBrowsingOverlay::toggled(FolderBrowsingOption option) {
  // The other options keep their values from the last apply or toggle, so one flip changes one
  // option only.
  settings_.set(option, switches_.at(option)->isOn());
  if (onChange) onChange(settings_);
}

}  // namespace kivo
