#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivo {

// A leading ".ext" word of a query: it narrows a listing or a file search to names with that
// ending, and the rest of the query is searched among them.
struct FileEnding {
  // The folded ending with its leading ".", e.g. ".pdf".
  std::string ending;
  // The text after the ending, trimmed of white space and line breaks.
  std::string rest;
  // The ending's characters after folding, one per typed character, "." first.
  std::vector<std::string> folded;

  friend bool operator==(const FileEnding&, const FileEnding&) = default;

  static std::optional<FileEnding> parse(std::string_view text);
  // Whether the name ends with the folded characters and has at least one character before them.
  static bool matches(std::string_view name, std::span<const std::string> folded);
  bool matches(std::string_view name) const { return matches(name, folded); }
  // Every character is a single ASCII scalar or CR LF.
  static bool isASCII(std::span<const std::string> folded);
};

}  // namespace kivo
