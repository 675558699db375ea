#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace kivo {

class ScannedPaths;

// Turns the scanner's ordered path list into the index file that FileIndex maps: a 16 KiB
// header and six little-endian arrays on 16 KiB boundaries.
namespace FileIndexBuilder {

// One section's content: bytes as they are, or u32 numbers as 4-byte little-endian images.
using Payload = std::variant<std::vector<std::uint8_t>, std::vector<std::uint32_t>>;

struct WriteError {
  enum class Kind { couldNotOpen, couldNotWrite, stalled, tooLarge };
  Kind kind;
  std::string path;
  int code = 0;  // the error number, for couldNotOpen and couldNotWrite

  friend bool operator==(const WriteError&, const WriteError&) = default;
  // "indeksfilen <path> kunne ikke åbnes: <system text>" and its siblings.
  std::string description() const;
};

// Writes the complete file at `destination` (created or truncated, mode 0644) and answers the
// number of entries. A failed write leaves no file behind. Lists beyond the format's limits
// are refused before anything is written.
[[nodiscard]]
std::expected<std::uint32_t, WriteError> build(std::span<const std::string> paths,
                                               const std::filesystem::path& destination);

// The same file for the paths of a scan, read as they are kept (no whole-path strings are made).
[[nodiscard]]
std::expected<std::uint32_t, WriteError> buildFromScan(const ScannedPaths& paths, const std::filesystem::path& destination);

// The six payloads for the paths, in section order (for tests and tools that inspect them).
std::vector<Payload> payloads(std::span<const std::string> paths);

}  // namespace FileIndexBuilder
}  // namespace kivo
