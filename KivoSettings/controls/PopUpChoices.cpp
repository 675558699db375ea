/*
 * Turns stored settings values into pop-up menu items. The setters for levels, work times, rounds,
 * kinds, browsers and idle order differ only in the title function they hand to one shared
 * template, which rebuilds the whole menu on each call. Nothing is kept between calls, so a page
 * calls a setter again when its stored value or its list of choices changes.
 */
#include "KivoSettings/controls/PopUpChoices.h"

#include <algorithm>
#include <any>
#include <functional>

namespace kivo::PopUpChoices {

namespace {

// The list is taken by value, so adding a missing current value never alters the caller's list.
// The title function runs only during the call, which lets callers capture their arguments by
// reference.
template <class Value>
void fill(platform::PopUpButton& button, std::vector<Value> values, const Value& current,
          const std::function<std::string(const Value&)>& title) {
  // With the offered levels 0, 1, 2, 3, -1 and a stored 5, the menu gets a sixth item, "5 levels",
  // and index 5 is selected.
  if (std::find(values.begin(), values.end(), current) == values.end()) values.push_back(current);
  button.removeAllItems();
  for (const Value& value : values) {
    button.addItemWithTitle(title(value));
    button.itemAtIndex(static_cast<int>(button.numberOfItems()) - 1)->setRepresentedObject(value);
  }
  // Items were added in list order, so a value's position here is also its menu index. A value
  // listed twice selects its first item.
  auto found = std::find(values.begin(), values.end(), current);
  button.selectItemAtIndex(found == values.end() ? 0 : static_cast<int>(found - values.begin()));
}

}  // namespace

// Whole minutes are tested first, so 60 reads "1 min" rather than "1 min 0 sec", and 0 reads "0
// min". There is no hour unit: 5400 reads "90 min".
std::string durationText(std::int64_t seconds) {
  if (seconds % 60 == 0) return std::to_string(seconds / 60) + " min";
  if (seconds >= 60) return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " sec";
  return std::to_string(seconds) + " sec";
}

void setLevelChoices(platform::PopUpButton& button, const std::vector<std::int64_t>& values, std::int64_t current) {
  // Only -1 means every level; 0 and any other negative number read "None".
  fill<std::int64_t>(button, values, current, [](const std::int64_t& levels) -> std::string {
    if (levels == -1) return "All levels";
    if (levels == 1) return "1 level";
    if (levels >= 2) return std::to_string(levels) + " levels";
    return "None";
  });
}

void setWorkChoices(platform::PopUpButton& button, const std::vector<std::int64_t>& values, std::int64_t current) {
  fill<std::int64_t>(button, values, current,
                     [](const std::int64_t& seconds) { return "Work " + durationText(seconds); });
}

void setRoundChoices(platform::PopUpButton& button, const std::vector<std::int64_t>& values, std::int64_t current) {
  fill<std::int64_t>(button, values, current, [](const std::int64_t& count) -> std::string {
    return count == 1 ? "1 round" : std::to_string(count) + " rounds";
  });
}

std::string kindTitle(FileTypeCollection kind) {
  switch (kind) {
    case FileTypeCollection::everything: return "Everything";
    case FileTypeCollection::folders: return "Folders";
    case FileTypeCollection::documents: return "Documents";
    case FileTypeCollection::images: return "Images";
    case FileTypeCollection::movies: return "Movies";
    case FileTypeCollection::audio: return "Audio";
    case FileTypeCollection::code: return "Code";
  }
  // Reached only by a value outside the enumerators above.
  return "Everything";
}

void setKindChoices(platform::PopUpButton& button, const std::vector<FileTypeCollection>& values,
                    FileTypeCollection current) {
  fill<FileTypeCollection>(button, values, current, [](const FileTypeCollection& kind) { return kindTitle(kind); });
}

void setBrowserChoices(platform::PopUpButton& button, const std::vector<std::string>& values,
                       const std::string& current, const std::map<std::string, std::string>& installed) {
  fill<std::string>(button, values, current, [&installed](const std::string& identifier) -> std::string {
    // The empty identifier is handled before the lookup, so it never reads as a missing browser.
    // An identifier absent from the map keeps its item, marked as not installed.
    if (identifier.empty()) return "Default Browser";
    if (auto found = installed.find(identifier); found != installed.end()) return found->second;
    return identifier + " (not installed)";
  });
}

void setIdleOrderChoices(platform::PopUpButton& button, IdleListOrder current) {
  fill<IdleListOrder>(button, {IdleListOrder::mostUsed, IdleListOrder::latestUsed}, current,
                      [](const IdleListOrder& order) -> std::string {
                        return order == IdleListOrder::mostUsed ? "Most used" : "Recently used";
                      });
}

}  // namespace kivo::PopUpChoices
