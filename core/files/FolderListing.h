#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/search/SearchResult.h"

namespace kivo {

// One folder shown in the panel: its loading state, its rows and the folder line under them.
struct FolderListing {
  static constexpr int rowLimit = 50;
  static constexpr std::string_view loadingNotice = "Loading\u2026";
  static constexpr std::string_view emptyNotice = "Empty Folder";
  static constexpr std::string_view unreadableNotice = "Can\u2019t Open Folder";

  struct Loaded {
    std::vector<AppEntry> entries;
    friend bool operator==(const Loaded&, const Loaded&) = default;
  };
  struct Loading {
    friend bool operator==(const Loading&, const Loading&) = default;
  };
  struct Unreadable {
    friend bool operator==(const Unreadable&, const Unreadable&) = default;
  };
  using State = std::variant<Loaded, Loading, Unreadable>;

  std::string path;
  State state = Loading{};
  std::optional<Subtitle> subtitle;
  bool showsFolderLine = false;
  bool filtersByExtension = false;

  FolderListing() = default;
  // Loaded with the entries, or unreadable without them.
  FolderListing(std::string path, std::optional<std::vector<AppEntry>> entries, bool showsFolderLine,
                bool filtersByExtension);
  static FolderListing loading(std::string path, bool showsFolderLine, bool filtersByExtension);

  // The path itself for a folder, else its parent.
  static std::string containingFolder(const std::string& path, bool isFolder);
  // Only a loading listing takes a read; a later one is refused.
  bool fill(std::optional<std::vector<AppEntry>> entries);
  // "/" for the root, else the last component.
  std::string title() const;
  // A notice while there is nothing to list, else the entries filtered by the text (no rows at
  // all when none is left), each with the listing's folder line.
  std::vector<SearchResult> results(std::string_view text, const std::string& iconPath) const;
  static std::vector<SearchResult> filter(const std::vector<AppEntry>& entries, std::string_view text,
                                          bool filtersByExtension);

  friend bool operator==(const FolderListing&, const FolderListing&) = default;

 private:
  void applyFolderLine();
};

// The entered folders, the last one shown, each with the point to return to.
struct FolderStack {
  struct Return {
    std::string query;
    std::int64_t row = 0;
    std::int64_t top = 0;
    std::optional<AppEntry> entry;
    friend bool operator==(const Return&, const Return&) = default;
  };
  struct Level {
    FolderListing listing;
    Return below;
    friend bool operator==(const Level&, const Level&) = default;
  };

  std::vector<Level> levels;

  const FolderListing* top() const { return levels.empty() ? nullptr : &levels.back().listing; }
  std::size_t depth() const { return levels.size(); }
  void push(FolderListing listing, Return below) { levels.push_back({std::move(listing), std::move(below)}); }
  // Fills the top listing when it shows that path; a late read for a left level is refused.
  bool fillTop(const std::string& path, std::optional<std::vector<AppEntry>> entries);
  std::optional<Return> pop();

  friend bool operator==(const FolderStack&, const FolderStack&) = default;
};

// Whether paths can be entered as folders, for at most 50 paths.
struct FolderAnswers {
  static constexpr std::size_t limit = 50;
  std::map<std::string, bool> answers;

  std::optional<bool> answer(const std::string& path) const;
  void remember(bool answer, const std::string& path);
  friend bool operator==(const FolderAnswers&, const FolderAnswers&) = default;
};

}  // namespace kivo
