#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/files/FileTypeCollection.h"
#include "core/settings/IdleListOrder.h"
#include "platform/ui/PopUpButton.h"

namespace kivo {

// Fills a pop-up button from a list of values and the current value: one item per value, the
// value as the item's represented object, the current value selected. A current value that is
// not offered is added at the end, so the button always shows what is stored.
namespace PopUpChoices {

inline const std::vector<std::int64_t> levels = {0, 1, 2, 3, -1};
inline const std::vector<std::int64_t> workDurations = {300, 600, 900, 1200, 1500, 1800, 2700, 3000, 3600, 5400};
inline const std::vector<std::int64_t> rounds = {1, 2, 3, 4, 5, 6, 8};

// Seconds as "25 min", "1 min 30 sec" or "45 sec".
std::string durationText(std::int64_t seconds);
// A file kind as the pages name it: "Everything", "Folders", "Images", …
std::string kindTitle(FileTypeCollection kind);

void setLevelChoices(platform::PopUpButton& button, const std::vector<std::int64_t>& values, std::int64_t current);
void setWorkChoices(platform::PopUpButton& button, const std::vector<std::int64_t>& values, std::int64_t current);
void setRoundChoices(platform::PopUpButton& button, const std::vector<std::int64_t>& values, std::int64_t current);
void setKindChoices(platform::PopUpButton& button, const std::vector<FileTypeCollection>& values,
                    FileTypeCollection current);
// The empty identifier is the system's default browser.
void setBrowserChoices(platform::PopUpButton& button, const std::vector<std::string>& values,
                       const std::string& current, const std::map<std::string, std::string>& installed);
// The launcher's idle-list orders, "Most used" and "Recently used".
void setIdleOrderChoices(platform::PopUpButton& button, IdleListOrder current);

}  // namespace PopUpChoices
}  // namespace kivo
