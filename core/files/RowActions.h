#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/files/FolderBrowsing.h"
#include "core/files/InstalledEditor.h"
#include "core/files/RowAction.h"
#include "core/files/Terminal.h"
#include "core/search/ManualRanking.h"
#include "core/search/SearchResult.h"

namespace kivo {

// What a row's actions act on.
struct ActionTarget {
  struct Application { std::string path; friend bool operator==(const Application&, const Application&) = default; };
  struct File { std::string path; friend bool operator==(const File&, const File&) = default; };
  struct Files { std::vector<std::string> paths; friend bool operator==(const Files&, const Files&) = default; };
  struct Clip { std::int64_t id = 0; friend bool operator==(const Clip&, const Clip&) = default; };
  struct Emoji { std::string emoji; friend bool operator==(const Emoji&, const Emoji&) = default; };
  struct Address {
    std::string url;
    std::optional<std::string> browser;
    friend bool operator==(const Address&, const Address&) = default;
  };
  struct Other { friend bool operator==(const Other&, const Other&) = default; };
  std::variant<Application, File, Files, Clip, Emoji, Address, Other> value;

  explicit ActionTarget(const SearchResult& row);
  template <typename Case>
  ActionTarget(Case target) : value(std::move(target)) {}  // NOLINT: a case is a target

  template <typename Case>
  bool is() const {
    return std::holds_alternative<Case>(value);
  }

  std::optional<std::string> path() const;
  std::vector<std::string> paths() const;
  // A file URL for applications and files, the address's URL; none otherwise.
  std::optional<std::string> url() const;
  // An address's browser, else the given default, links resolved; none for other targets.
  std::optional<std::string> browserPath(const std::optional<std::string>& defaultApplication) const;
  std::optional<std::string> pathText() const;
  std::optional<std::string> absoluteString() const;
  std::optional<std::string> copiedText(const RowAction& action) const;

  friend bool operator==(const ActionTarget&, const ActionTarget&) = default;
};

// What the launcher knows before the menu opens.
struct ActionFacts {
  bool canQuit = false;
  bool hasPlainText = false;
  std::optional<Terminal> terminal;
  std::vector<InstalledEditor> editors;
  bool hasEditors = false;
  FolderBrowsingSettings folderBrowsing;
  std::optional<ManualRanking::Direction> ranking;
  bool canRank = false;

  ActionFacts() = default;
  // The editor-application test runs only when no terminal editor was found.
  ActionFacts(bool canQuit, bool hasPlainText, std::optional<Terminal> terminal, std::vector<InstalledEditor> editors,
              const std::function<bool()>& hasEditorApplication, FolderBrowsingSettings folderBrowsing,
              std::optional<ManualRanking::Direction> ranking, bool canRank);
};

namespace RowActions {

// The row's own verb, or none for action and notice rows.
std::optional<RowAction::Verb> primaryVerb(const Opening& opening);
// The ordered entries of a row's action menu; empty when the row has no verb.
std::vector<RowAction> list(const SearchResult& row, const ActionTarget& target, const ActionFacts& facts);
// Neither Finder nor the launcher itself may be quit from its row.
bool canQuit(const std::string& applicationPath, const std::string& ownBundlePath);

}  // namespace RowActions
}  // namespace kivo
