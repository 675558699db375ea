/*
 * Stores finished focus sessions as property-list dictionaries and words their rows. `title` and
 * `rowSubtitle` complement each other: a note that is not blank becomes the title and moves the
 * preset's name into the subtitle. Dates are held relative to the platform's reference date but
 * stored relative to 1970.
 */
#include "core/models/FocusSession.h"

#include <cstdio>

#include "core/models/ModelValues.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

std::string trimmedOfSpacesAndTabs(const std::string& text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) {
    return {};
  }
  auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::size_t FocusSession::hash() const {
  std::size_t seed = std::hash<std::string>{}(preset);
  hashAppend(seed, note);
  hashAppend(seed, workedSeconds);
  hashAppend(seed, completed);
  hashAppend(seed, endedAt.secondsSinceReferenceDate);
  return seed;
}

std::size_t FocusSessionTarget::hash() const {
  // The variant's index separates the kinds. `ModuleOff` and `PresetGone` have no fields, so 1 or
  // 2 is their whole hash.
  std::size_t seed = value.index();
  if (const auto* start = std::get_if<Start>(&value)) {
    hashCombine(seed, start->preset.hash());
  }
  return seed;
}

std::optional<std::string> FocusSessionTarget::label() const {
  if (std::holds_alternative<ModuleOff>(value)) {
    return "Turned off";
  }
  if (std::holds_alternative<PresetGone>(value)) {
    return "Entry deleted";
  }
  return std::nullopt;
}

std::string FocusSession::title() const {
  std::string trimmed = trimmedOfSpacesAndTabs(note);
  return trimmed.empty() ? preset : trimmed;
}

platform::PlistDictionary FocusSession::dictionary() const {
  return {{"preset", preset},
          {"note", note},
          {"worked", workedSeconds},
          {"completed", completed},
          {"ended", endedAt.secondsSinceReferenceDate + platform::referenceDateFromUnixEpoch}};
}

std::optional<FocusSession> FocusSession::fromDictionary(const platform::PlistValue& value) {
  const std::string* name = ModelValues::text(value, "preset");
  auto ended = ModelValues::number(value.find("ended"));
  // Only the preset's name and the end time are required. A missing note stays empty, a bad work
  // time becomes 0 and a missing `completed` reads as false.
  if (name == nullptr || !ended) return std::nullopt;
  FocusSession session;
  session.preset = *name;
  if (const std::string* note = ModelValues::text(value, "note")) session.note = *note;
  auto worked = ModelValues::integerValue(value.find("worked"));
  session.workedSeconds = worked && *worked >= 1 ? *worked : 0;
  auto completed = ModelValues::number(value.find("completed"));
  // Read as a number, so any value other than 0 counts as completed.
  session.completed = completed && *completed != 0;
  session.endedAt = platform::PlistDate{*ended - platform::referenceDateFromUnixEpoch};
  return session;
}

namespace FocusTimer {

std::string countdown(std::int64_t seconds) {
  long long s = seconds < 0 ? 0 : static_cast<long long>(seconds);
  // Ample room: the largest 64-bit count has 16 hour digits, plus ":mm:ss" and the terminator.
  char buffer[48];
  // 3599 gives "59:59" and 3600 gives "1:00:00"; the leading unit is not padded, so 65 gives
  // "1:05".
  if (s < 3600) {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 60, s % 60);
  } else {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
  }
  return buffer;
}

// A session of 1500 seconds with preset "Deep", a note and a deleted preset reads "Focus timer ·
// Entry deleted · Deep · 25:00".
std::string rowSubtitle(const FocusSession& session, const FocusSessionTarget& target) {
  std::string text = "Focus timer";
  if (auto label = target.label()) {
    text += " \u00B7 " + *label;
  }
  if (!trimmedOfSpacesAndTabs(session.note).empty()) {
    text += " \u00B7 " + session.preset;
  }
  text += " \u00B7 " + countdown(session.workedSeconds);
  return text;
}

}  // namespace FocusTimer
}  // namespace kivo
