/*
 * Builds the tab once, then refreshes it from each reply in two stages: texts and row visibility
 * at once, new icons later. Paths not yet warmed go to a background queue, and its completion is
 * posted back to the main thread, which records them and asks for their icons. Icons that arrive
 * while the overview has no window wait until it appears, when every warmed path is tried again.
 * The item list, icon cache and warmed set are touched on the main thread only.
 */
#include "KivoSettings/pages/StatisticsPage.h"

#include <algorithm>
#include <filesystem>

#include "KivoSettings/pages/UsageFormatting.h"
#include "platform/foundation/RunLoop.h"
#include "platform/system/SystemPlatform.h"
#include "platform/system/Workspace.h"
#include "platform/ui/DynamicColor.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace kivo {
namespace {

std::string resolvingLinks(const std::string& path) {
  std::error_code error;
  // Works even when the end of the path does not exist; on an error the path is used as given.
  auto resolved = std::filesystem::weakly_canonical(path, error);
  return error || resolved.empty() ? path : resolved.string();
}

std::optional<platform::Image> workspaceIcon(const std::string& path) {
  auto& workspace = platform::SystemPlatform::get<platform::Workspace>();
  if (auto icon = workspace.iconForFile(path)) return icon;
  // A file that is gone still gets the desktop's plain document icon.
  return workspace.iconForContentType("application/octet-stream");
}

void fixWidth(platform::View& view, double width) {
  view.setTranslatesAutoresizingMaskIntoConstraints(false);
  platform::LayoutConstraint::activate({platform::widthAnchor(view).equalToConstant(width)});
}

}  // namespace

StatisticsPage::StatisticsPage()
    : warmUp(&StatisticsPage::defaultWarmUp), lookUpIcon(&workspaceIcon), overview_(std::make_shared<UsageOverviewView>()) {}

StatisticsPage::~StatisticsPage() = default;

platform::SerialQueue& StatisticsPage::warmUpQueue() {
  static platform::SerialQueue queue(warmUpQueueLabel);
  return queue;
}

void StatisticsPage::defaultWarmUp(const std::vector<std::string>& paths) {
  for (const auto& path : paths) {
    // The error_code overload does not throw for a missing file, so the remaining paths are still
    // visited.
    std::error_code error;
    (void)std::filesystem::status(resolvingLinks(path), error);
  }
}

void StatisticsPage::build(qor::QorSettingsContentView& page, platform::ViewRef heading, double width) {
  std::weak_ptr<bool> alive = alive_;
  // Catches up on icons skipped while there was no window; the weak token keeps a late call from
  // using a destroyed page.
  overview_->onAppear = [this, alive] {
    if (alive.lock()) showIcons(warmed_);
  };
  fixWidth(*overview_, width);
  page.addGroup()->addWideRow(overview_);
  page.addView(std::move(heading));

  auto group = page.addGroup();
  topGroup_ = group;
  for (std::size_t i = 0; i < rowCount; ++i) {
    auto row = std::make_shared<MostOpenedRow>();
    fixWidth(*row, width);
    auto& gridRow = group->addWideRow(row);
    topRows_.push_back({&gridRow, row});
  }
  auto label = platform::TextField::label(emptyText);
  label->setFont(platform::Font::system(13));
  label->setTextColor(platform::DynamicColor::secondaryLabel());
  label->setTruncation(platform::TextTruncation::tail);
  auto stack = std::make_shared<platform::StackView>();
  stack->setOrientation(platform::StackView::Orientation::horizontal);
  stack->setAlignment(platform::StackView::Alignment::centerY);
  stack->setSpacing(4);
  stack->addArrangedSubview(label);
  stack->setTranslatesAutoresizingMaskIntoConstraints(false);
  platform::LayoutConstraint::activate({platform::heightAnchor(*stack).equalToConstant(MostOpenedRow::height)});
  emptyRow_ = &group->addWideRow(stack);
  apply(std::nullopt);
}

void StatisticsPage::apply(const std::optional<SettingsReply>& reply) {
  overview_->setSummary(reply ? reply->usage : std::nullopt);
  items_ = reply && reply->mostUsed ? *reply->mostUsed : std::vector<UsageTopItem>{};

  // Both caches shrink to the listed paths, so one that drops out and returns in a later reply is
  // warmed and looked up afresh.
  std::set<std::string> listed;
  for (const auto& item : items_) listed.insert(item.path);
  std::erase_if(icons_, [&](const auto& entry) { return !listed.contains(entry.first); });
  std::erase_if(warmed_, [&](const std::string& path) { return !listed.contains(path); });

  // The raw row pointers belong to this group, so they are used only while the lock succeeds.
  auto group = topGroup_.lock();
  for (std::size_t i = 0; i < topRows_.size(); ++i) {
    auto& [gridRow, view] = topRows_[i];
    if (i < items_.size()) {
      const auto& item = items_[i];
      view->name().setStringValue(item.name);
      view->count().setStringValue(usageCountStyle().format(item.count));
      view->setToolTip(item.path);
      auto cached = icons_.find(item.path);
      // Without a cached icon the row is cleared, or it would show the previous item's icon beside
      // the new name.
      view->icon().setImage(cached == icons_.end() ? std::nullopt : cached->second);
      if (group) group->setRowHidden(*gridRow, false);
    } else {
      // The labels keep their last texts: a hidden row shows nothing of them.
      view->icon().setImage(std::nullopt);
      if (group) group->setRowHidden(*gridRow, true);
    }
  }
  if (emptyRow_ && group) group->setRowHidden(*emptyRow_, !items_.empty());

  std::vector<std::string> cold;
  for (const auto& item : items_) {
    if (!warmed_.contains(item.path)) cold.push_back(item.path);
  }
  if (!cold.empty()) startWarmUp(std::move(cold));
}

void StatisticsPage::startWarmUp(std::vector<std::string> paths) {
  std::weak_ptr<bool> alive = alive_;
  platform::RunLoop& main = platform::mainQueue();
  // The worker gets its own copies of the function and paths and never dereferences the page; that
  // happens only on the main thread, after the token check.
  warmUpQueue().async([this, alive, &main, work = warmUp, paths = std::move(paths)] {
    if (work) work(paths);
    main.post([this, alive, paths] {
      if (!alive.lock()) return;
      warmed_.insert(paths.begin(), paths.end());
      showIcons(std::set<std::string>(paths.begin(), paths.end()));
    });
  });
}

void StatisticsPage::showIcons(const std::set<std::string>& paths) {
  if (!overview_->window()) return;
  // Seven items in five rows give 5, two items give 2, so neither index runs past its end.
  std::size_t shown = std::min(items_.size(), topRows_.size());
  for (std::size_t i = 0; i < shown; ++i) {
    const std::string& path = items_[i].path;
    auto& icon = topRows_[i].view->icon();
    if (auto cached = icons_.find(path); cached != icons_.end()) {
      // A path listed twice was looked up for its first row; the second shows the same icon.
      icon.setImage(cached->second);
      continue;
    }
    if (!paths.contains(path)) continue;
    auto image = lookUpIcon ? lookUpIcon(resolvingLinks(path)) : std::nullopt;
    // A look-up that finds nothing is stored too, so it is not repeated while the path stays
    // listed.
    icons_[path] = image;
    icon.setImage(std::move(image));
  }
}

}  // namespace kivo
