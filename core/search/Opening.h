#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/clipboard/Snippet.h"
#include "core/files/RowAction.h"
#include "core/models/CaffeinePreset.h"
#include "core/models/FocusPreset.h"
#include "core/models/FocusSession.h"
#include "core/models/NightLightRow.h"
#include "core/settings/SettingsDestination.h"
#include "core/sources/MenuCommand.h"

namespace kivo {

// What choosing a result row does. Openings are values: equal when the case and every
// associated value are equal; never stored or sent.
class Opening final {
 public:
  // The cases, in their numbered order. Web addresses are kept as their text.
  struct Path { std::string path; friend bool operator==(const Path&, const Path&) = default; };
  struct Settings {
    SettingsDestination destination = SettingsDestination::general;
    friend bool operator==(const Settings&, const Settings&) = default;
  };
  struct Web { std::string url; friend bool operator==(const Web&, const Web&) = default; };
  struct Caffeine {
    CaffeinePreset preset;
    bool isActive = false;
    friend bool operator==(const Caffeine&, const Caffeine&) = default;
  };
  struct StopCaffeine {
    CaffeinePreset preset;
    friend bool operator==(const StopCaffeine&, const StopCaffeine&) = default;
  };
  struct Focus {
    FocusPreset preset;
    std::string note;
    bool isActive = false;
    friend bool operator==(const Focus&, const Focus&) = default;
  };
  struct FocusSession {
    kivo::FocusSession session;
    FocusSessionTarget target;
    friend bool operator==(const FocusSession&, const FocusSession&) = default;
  };
  struct FocusHistory { friend bool operator==(const FocusHistory&, const FocusHistory&) = default; };
  struct Intro { friend bool operator==(const Intro&, const Intro&) = default; };
  struct IntroTour { friend bool operator==(const IntroTour&, const IntroTour&) = default; };
  struct StopFocus {
    FocusPreset preset;
    FocusPhase phase = FocusPhase::work;
    friend bool operator==(const StopFocus&, const StopFocus&) = default;
  };
  struct Snippet {
    kivo::Snippet snippet;
    friend bool operator==(const Snippet&, const Snippet&) = default;
  };
  struct Clip {
    std::int64_t id = 0;
    std::string label;
    friend bool operator==(const Clip&, const Clip&) = default;
  };
  struct ClipboardHistory { friend bool operator==(const ClipboardHistory&, const ClipboardHistory&) = default; };
  struct MenuItem { MenuCommand command; friend bool operator==(const MenuItem&, const MenuItem&) = default; };
  struct MenuSearch { friend bool operator==(const MenuSearch&, const MenuSearch&) = default; };
  struct Action { RowAction action; friend bool operator==(const Action&, const Action&) = default; };
  struct Files { std::vector<std::string> paths; friend bool operator==(const Files&, const Files&) = default; };
  struct SystemSettings { std::string url; friend bool operator==(const SystemSettings&, const SystemSettings&) = default; };
  struct Calculation {
    std::string result;
    std::string expression;
    friend bool operator==(const Calculation&, const Calculation&) = default;
  };
  struct Bookmark {
    std::string url;
    std::string browser;
    std::string label;
    friend bool operator==(const Bookmark&, const Bookmark&) = default;
  };
  struct Emoji { std::string emoji; friend bool operator==(const Emoji&, const Emoji&) = default; };
  struct NightLight { NightLightRow row; friend bool operator==(const NightLight&, const NightLight&) = default; };
  struct AppleShortcut { std::string id; friend bool operator==(const AppleShortcut&, const AppleShortcut&) = default; };

  using Value = std::variant<Path, Settings, Web, Caffeine, StopCaffeine, Focus, FocusSession, FocusHistory, Intro,
                             IntroTour, StopFocus, Snippet, Clip, ClipboardHistory, MenuItem, MenuSearch, Action,
                             Files, SystemSettings, Calculation, Bookmark, Emoji, NightLight, AppleShortcut>;

  Opening() : value_(Path{}) {}
  template <typename Case>
    requires std::is_constructible_v<Value, Case&&>
  Opening(Case&& value) : value_(std::forward<Case>(value)) {}  // NOLINT: a case is an opening

  static Opening path(std::string path) { return Path{std::move(path)}; }
  static Opening settings(SettingsDestination destination) { return Settings{destination}; }
  static Opening web(std::string url) { return Web{std::move(url)}; }
  static Opening action(RowAction action) { return Action{std::move(action)}; }

  const Value& value() const { return value_; }
  // The case's number in the table of cases.
  std::size_t caseNumber() const { return value_.index(); }
  template <typename Case>
  bool is() const {
    return std::holds_alternative<Case>(value_);
  }
  template <typename Case>
  const Case* as() const {
    return std::get_if<Case>(&value_);
  }

  // The row goes after otherwise equal rows.
  bool yieldsOnATie() const;
  // The row goes before otherwise equal rows: only the guided tour.
  bool leadsOnATie() const;
  // Manual marks and abbreviation habits may move the row, and its launches are recorded.
  bool isRankable() const;
  // Choosing the row leaves the panel open.
  bool keepsPanelOpen() const;
  // A row that only shows a message.
  bool isNotice() const;
  // The row's second line, when the opening gives one.
  std::optional<std::string> subtitleLabel() const;

  std::size_t hash() const;
  friend bool operator==(const Opening&, const Opening&) = default;

 private:
  Value value_;
};

}  // namespace kivo

template <>
struct std::hash<kivo::Opening> {
  std::size_t operator()(const kivo::Opening& opening) const { return opening.hash(); }
};
