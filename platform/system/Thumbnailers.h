#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Languages.h"

namespace platform {

// One installed thumbnailer: a program the desktop runs to draw a PNG of a file of the types it
// names (a "[Thumbnailer Entry]" key file in a "thumbnailers" data folder).
struct Thumbnailer {
  std::filesystem::path file;  // the .thumbnailer file it came from
  std::string exec;            // the command with its field codes %i %u %o %s %%
  std::vector<std::string> mimeTypes;
  friend bool operator==(const Thumbnailer&, const Thumbnailer&) = default;
};

namespace Thumbnailers {

using Environment = Languages::Environment;

// What one .thumbnailer file may be; real ones are a few hundred bytes.
inline constexpr std::size_t largestFile = 64 * 1024;
// A thumbnailer that has not finished by then is killed and gives nothing.
inline constexpr std::chrono::milliseconds standardTimeout{5000};

// $XDG_DATA_HOME/thumbnailers (else ~/.local/share/thumbnailers), then each of $XDG_DATA_DIRS
// (else /usr/local/share:/usr/share) with "/thumbnailers".
std::vector<std::filesystem::path> folders(const Environment& environment);

// One file; none when it is no thumbnailer entry, lacks Exec or MimeType, or is past the bound.
std::optional<Thumbnailer> read(const std::filesystem::path& file);

// The thumbnailers installed, in the folders' order and by name within one: a file of a name
// found earlier hides a later one of the same name, and one whose TryExec names no program is
// left out.
std::vector<Thumbnailer> scan(const Environment& environment);

// The first of `installed` that names the type.
std::optional<Thumbnailer> forType(const std::vector<Thumbnailer>& installed, std::string_view mimeType);

// The file's MIME type from the shared MIME database, judged by its name and its first bytes.
std::string mimeTypeOf(const std::filesystem::path& path, std::span<const std::uint8_t> head);

// The thumbnailer's argument vector for one file: Exec split as the desktop entry rules quote,
// and then each field code replaced inside its argument (the input path %i, its URI %u, the
// output %o, the size %s, "%" for %%), so that a name with spaces, quotes or "$(…)" stays one
// argument and is never read by a shell. An unknown field code is dropped; an Exec that does not
// split gives none.
std::optional<std::vector<std::string>> arguments(const std::string& exec, const std::filesystem::path& input,
                                                  std::string_view uri, const std::filesystem::path& output,
                                                  int size);

enum class RunFailure {
  notStarted,  // the program could not be started
  failed,      // it ended without success
  noPicture,   // it succeeded but left no PNG we read
  timedOut,    // it outlived the time-out and was killed
  cancelled,   // the stop was asked for and it was killed
};

// Runs the thumbnailer on one file as a child process of its own process group, its output in
// a private temporary folder that is removed afterwards, and answers the PNG it wrote (read
// through the bounded thumbnail reader). At the time-out, or as soon as a stop is asked for, the
// whole group is killed. No shell is involved and nothing is read from the child's streams.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, RunFailure> run(
    const Thumbnailer& thumbnailer, const std::filesystem::path& input, std::string_view uri, int size,
    std::chrono::milliseconds timeout = standardTimeout, std::stop_token stop = {});

}  // namespace Thumbnailers
}  // namespace platform
