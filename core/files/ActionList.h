/*
 * Keeps the state of one row's action panel with the shown level as a single variant, so two
 * levels are never open at once and opening one discards what the last one held. The application
 * and editor levels open in a loading state and take their entries from a later call, while the
 * destination level opens with a finished picker. The row and its actions sit outside the variant,
 * so they outlast a change of level. Comparison is by value and covers the level with its
 * contents.
 */
#pragma once

// The action panel of one result row: the row, its actions as rows, and the level shown (the
// actions themselves, or one step of "Open With…", "Open in Editor…", "Move to…"/"Copy to…" or
// "Rename…"). A plain value on the main thread; the launcher loads what the levels wait for and
// hands it in only while they still wait.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/files/DestinationPicker.h"
#include "core/files/EditorApplication.h"
#include "core/files/FileTransfer.h"
#include "core/files/InstalledEditor.h"
#include "core/files/RowAction.h"
#include "core/files/Terminal.h"
#include "core/search/LaunchHistory.h"
#include "core/search/SearchResult.h"

namespace kivo {

struct ActionList {
  static constexpr std::string_view noApplications = "No Applications";
  static constexpr std::string_view loadingNotice = "Loading\u2026";

  // Being an alternative of its own, this keeps "still waiting" apart from "loaded, but with no
  // entries", which an empty vector alone could not express.
  struct Loading { friend bool operator==(const Loading&, const Loading&) = default; };
  struct LoadedApplications {
    std::vector<AppEntry> entries;
    friend bool operator==(const LoadedApplications&, const LoadedApplications&) = default;
  };
  using Applications = std::variant<LoadedApplications, Loading>;
  // The launch history and its read date stay beside the entries because ordering by habit and
  // building the editor rows take all three together.
  struct LoadedEditors {
    std::vector<AppEntry> entries;
    LaunchHistory habits;
    platform::PlistDate read;
    friend bool operator==(const LoadedEditors&, const LoadedEditors&) = default;
  };
  using EditorApplications = std::variant<LoadedEditors, Loading>;

  struct ApplicationsLevel {
    Applications state;
    friend bool operator==(const ApplicationsLevel&, const ApplicationsLevel&) = default;
  };
  struct EditorsLevel {
    // Kept outside the variant below, so the terminal is already known while the editors are still
    // loading.
    std::optional<Terminal> terminal;
    EditorApplications state;
    friend bool operator==(const EditorsLevel&, const EditorsLevel&) = default;
  };
  struct DestinationLevel {
    DestinationPicker picker;
    friend bool operator==(const DestinationLevel&, const DestinationLevel&) = default;
  };
  struct RenameLevel {
    // Empty when the level opens; a refusal here belongs to the open level and goes away with it.
    std::optional<FileTransfer::Refusal> refusal;
    friend bool operator==(const RenameLevel&, const RenameLevel&) = default;
  };
  // Carries nothing, because the actions live in the panel itself and are still there when another
  // level closes.
  struct ActionsLevel { friend bool operator==(const ActionsLevel&, const ActionsLevel&) = default; };
  using Level = std::variant<ApplicationsLevel, EditorsLevel, DestinationLevel, RenameLevel, ActionsLevel>;

  SearchResult subject;
  std::vector<RowAction> actions;
  std::vector<InstalledEditor> editors;
  std::string iconPath;
  std::vector<AppEntry> actionEntries;
  // The initialiser matters: ActionsLevel is the last alternative, and a variant without one would
  // start as its first, the applications level.
  Level level = ActionsLevel{};

  ActionList(SearchResult subject, std::vector<RowAction> actions, std::vector<InstalledEditor> editors,
             std::string iconPath);

  std::vector<SearchResult> rows(const std::string& query) const;

  // Treat the pointer as borrowed: showing another level destroys the state held in the variant.
  const Applications* applications() const;
  const DestinationPicker* destination() const;
  bool isRenaming() const { return std::holds_alternative<RenameLevel>(level); }

  // Loading has to be named here, since a default Applications would be its first alternative, a
  // loaded list with no entries.
  void showApplicationsLoading() { level = ApplicationsLevel{Loading{}}; }
  bool setApplications(std::vector<AppEntry> entries);
  void showEditorsLoading(std::optional<Terminal> terminal) { level = EditorsLevel{terminal, Loading{}}; }
  bool loadEditors(const std::vector<EditorApplication>& applications, LaunchHistory history,
                   platform::PlistDate read);
  // The launch history with the chosen editor counted once more; none off the loaded editors level.
  std::optional<LaunchHistory> noteEditorChoice(const RowAction& action, platform::PlistDate date) const;
  // Replaces the level as a whole, so the entered folders, search hits and refusal of an earlier
  // picker are gone.
  void showDestination(DestinationPicker picker) { level = DestinationLevel{std::move(picker)}; }
  // The accessor above gives a read-only picker; this callback receives it by reference instead
  // and can edit it in place.
  bool updateDestination(const std::function<bool(DestinationPicker&)>& change);
  // Starts with no refusal, so opening the level again also clears an earlier message.
  void beginRename() { level = RenameLevel{}; }
  void setRenameRefusal(std::optional<FileTransfer::Refusal> refusal);
  // The action that opened the shown level; none at the top.
  std::optional<RowAction> popLevel();

  static RowAction transferAction(FileTransfer::Kind kind);
  static std::vector<AppEntry> applicationEntries(const std::optional<std::string>& defaultPath,
                                                  const std::vector<std::string>& paths,
                                                  const std::function<std::string(const std::string&)>& name);
  // Static, with the history and the date passed in, so weighing and ordering can be used without
  // a panel.
  static double habitWeight(const AppEntry& entry, const LaunchHistory& history, platform::PlistDate read);
  static std::vector<AppEntry> orderByHabit(std::vector<AppEntry> entries, const LaunchHistory& history,
                                            platform::PlistDate read);
  static std::vector<SearchResult> editorRows(const std::vector<AppEntry>& entries, const LaunchHistory& history,
                                              platform::PlistDate read, const std::string& query);
  static std::size_t rowIndex(const RowAction& action, const std::vector<SearchResult>& rows);
  static std::size_t findRow(const SearchResult& subject, const std::vector<SearchResult>& rows, std::size_t oldPosition);

  friend bool operator==(const ActionList&, const ActionList&) = default;
};

}  // namespace kivo
