#pragma once

// The folder chooser of "Move to…" and "Copy to…": a start folder, the folders entered from it,
// the typed text as a filter or as a file-index search, and a "Move Here"/"Copy Here" row.
// A plain value used on the main thread; the launcher reads folders and searches for it.

#include <optional>
#include <string>
#include <vector>

#include "core/files/FileIndexHit.h"
#include "core/files/FileTransfer.h"
#include "core/files/FolderListing.h"
#include "core/search/SearchResult.h"

namespace kivo {

struct DestinationPicker {
  static constexpr std::size_t hitLimit = 50;

  struct Found {
    std::string query;
    std::vector<SearchResult> rows;
    friend bool operator==(const Found&, const Found&) = default;
  };

  FileTransfer::Kind kind = FileTransfer::Kind::move;
  bool searchesIndex = false;
  FolderListing start;
  FolderStack stack;
  std::optional<Found> found;
  std::optional<FileTransfer::Refusal> refusal;
  bool showsFolderLine = false;

  DestinationPicker(FileTransfer::Kind kind, std::string startPath, bool searchesIndex, bool showsFolderLine);

  Opening destinationOpening(const std::string& folder) const;
  // Only rows of this picker's kind go into a start listing that still loads.
  bool fillStart(std::optional<std::vector<AppEntry>> rows);
  bool needsSearch(const std::string& text) const;
  void destinationRows(const std::string& query, const std::vector<FileIndexHit>& hits);
  void enterFolder(const std::string& path, FolderStack::Return below);
  bool fillTop(std::optional<std::vector<AppEntry>> rows, const std::string& path);
  std::optional<FolderStack::Return> goBack();
  std::optional<std::string> currentPath() const;
  std::vector<SearchResult> rows(const std::string& query, const std::string& noticePath) const;

  friend bool operator==(const DestinationPicker&, const DestinationPicker&) = default;

 private:
  bool allDestinations(const std::vector<AppEntry>& rows) const;
};

}  // namespace kivo
