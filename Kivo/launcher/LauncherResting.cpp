// The launcher controller's resting files: recent files and folders that still exist.
#include "Kivo/launcher/LauncherController.h"

#include <filesystem>

#include "core/files/FileSearchSettings.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"

namespace kivo {

void LauncherController::refreshRestingFiles() {
  // The stored switches decide, read at each show as a keystroke reads them: recent files rest
  // only while file search and its prefix are both on.
  auto settings = env_.fileSearchSettings ? env_.fileSearchSettings : FileSearchSettings::load(defaults());
  if (!settings->prefix) {
    restingFiles_.clear();
    return;
  }
  // No generation: when shows follow each other quickly, the answer that lands last stays.
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  platform::Dispatch::global([alive, answers = poolAnswers_, history = history_, at = now(), &loop, this] {
    auto rows = PanelResults::recentRows(history, at, [](const std::string& path) {
      std::error_code error;
      return std::filesystem::exists(path, error);
    });
    answerOnMain(answers, loop, [alive, rows = std::move(rows), this]() mutable {
      if (!alive.expired()) restingFiles_ = std::move(rows);
    });
  });
}

}  // namespace kivo
