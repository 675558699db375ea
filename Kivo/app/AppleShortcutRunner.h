#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Kivo/app/ChildProcess.h"
#include "Kivo/services/TextInsertion.h"
#include "core/sources/AppleShortcuts.h"

namespace platform {
class Pasteboard;
}

namespace kivo {

// Starts the Shortcuts command-line tool: lists the user's shortcuts, runs one with its output
// written to a temporary file, classifies that output and hands it to the user. Linux has no
// such tool at its usual path, so there the listing is none and nothing runs; the tool's path is
// a parameter, so tests give a program of their own.
namespace AppleShortcutRunner {

inline constexpr std::chrono::seconds listTimeout{5};
inline std::filesystem::path tool() { return std::filesystem::path(AppleShortcuts::toolPath); }

struct Ending {
  ChildProcess::Ending::Reason reason = ChildProcess::Ending::Reason::exit;
  std::int32_t status = 0;
  AppleShortcuts::Output output;
};

// The tool's list output; none when it is missing, cannot start, fails or prints no UTF-8.
// Blocks for at most the time-out: run it off the main thread.
std::optional<std::string> list(const std::filesystem::path& tool = AppleShortcutRunner::tool(),
                                std::chrono::nanoseconds timeout = listTimeout);

// Runs one shortcut and classifies what it wrote; none when the tool could not be started. The
// output file is gone when this returns. Blocks until the tool ends: run it off the main thread.
std::optional<Ending> run(const std::string& identifier, const std::filesystem::path& tool,
                          const std::filesystem::path& directory, std::uint64_t limit = AppleShortcuts::outputLimit);

// The output read from its file: what the file's entry is, then what its bytes are.
AppleShortcuts::Output classify(const std::filesystem::path& file, std::uint64_t limit);

// Hands the output to the user on the main thread: text typed into the destination (or copied
// when that is refused), an image onto the pasteboard; everything else logged and dropped.
void deliver(const Ending& ending, const TextInsertion::Destination& destination, TextInsertion& insertion,
             platform::Pasteboard& pasteboard);

}  // namespace AppleShortcutRunner
}  // namespace kivo
