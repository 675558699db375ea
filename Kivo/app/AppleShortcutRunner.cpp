/*
 * Runs the Shortcuts command-line tool as a child process and passes on what a shortcut produced.
 * The listing is taken from the tool's captured output, while a run has the tool write to a
 * randomly named file, which is classified and then removed. The ending of a run carries its
 * reason, status and classified output to the delivery step, which inserts text, copies an image
 * or logs why nothing was handed over. Listing and running wait for the child process, so neither
 * may be called on the main thread.
 */
#include "Kivo/app/AppleShortcutRunner.h"

#include <unistd.h>

#include <fmt/format.h>

#include <fstream>
#include <iterator>

#include "Kivo/services/PasteboardWriting.h"
#include "platform/foundation/TextServices.h"
#include "platform/foundation/UUID.h"
#include "shared/LogSubsystem.h"

namespace kivo::AppleShortcutRunner {

namespace {

platform::Logger runnerLog() { return platform::Logger(logSubsystem(), "apple-shortcuts"); }

// A folder can also pass the X_OK test, so the path has to be a regular file as well. The
// error_code overload makes a missing path answer false instead of throwing.
bool isExecutable(const std::filesystem::path& tool) {
  std::error_code error;
  return std::filesystem::is_regular_file(tool, error) && ::access(tool.c_str(), X_OK) == 0;
}

long reasonValue(ChildProcess::Ending::Reason reason) {
  // As the platform numbers them: 1 for an exit, 2 for an uncaught signal.
  return reason == ChildProcess::Ending::Reason::exit ? 1 : 2;
}

}  // namespace

std::optional<std::string> list(const std::filesystem::path& tool, std::chrono::nanoseconds timeout) {
  if (!isExecutable(tool)) return std::nullopt;
  ChildProcess::Task task{tool, {std::begin(AppleShortcuts::listArguments), std::end(AppleShortcuts::listArguments)},
                          std::nullopt};
  auto log = runnerLog();
  auto ending = ChildProcess::runTask(task, timeout, log);
  if (!ending) return std::nullopt;
  if (!ending->succeeded()) {
    log.error(fmt::format("shortcuts list sluttede med status {} (grund {})", ending->status,
                          reasonValue(ending->reason)));
    return std::nullopt;
  }
  if (!platform::TextServices::isValidUtf8(ending->output)) return std::nullopt;
  return ending->output;
}

AppleShortcuts::Output classify(const std::filesystem::path& file, std::uint64_t limit) {
  // The limit is applied here and nowhere else in this function, so this check has to come before
  // the whole file is loaded into memory.
  if (auto early = AppleShortcuts::precheckOutput(file, limit)) return *early;
  std::ifstream in(file, std::ios::binary);
  if (!in) return AppleShortcuts::Output::of(AppleShortcuts::Output::Kind::nothing);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return AppleShortcuts::Output::of(AppleShortcuts::Output::Kind::nothing);
  // Images are tried before text: bytes that pasteboardImage does not recognise go on to
  // decodeOutput.
  if (auto image = pasteboardImage(bytes)) {
    return {AppleShortcuts::Output::Kind::image, AppleShortcuts::Output::Image{image->first, image->second}};
  }
  return AppleShortcuts::decodeOutput(bytes);
}

std::optional<Ending> run(const std::string& identifier, const std::filesystem::path& tool,
                          const std::filesystem::path& directory, std::uint64_t limit) {
  // The random part keeps two runs in the same directory from writing to one file.
  auto file = directory / ("kivo-apple-shortcut-" + platform::UUID::random().string());
  ChildProcess::Task task{tool, AppleShortcuts::runArguments(identifier, file.string()), std::nullopt};
  // The tool runs as long as the shortcut takes; a day stands for no limit.
  auto ending = ChildProcess::runTask(task, std::chrono::hours(24), runnerLog());
  std::optional<Ending> result;
  // The file has to be read before the removal below. A failed run gets an Ending too; deliver is
  // what turns it away.
  if (ending) result = Ending{ending->reason, ending->status, classify(file, limit)};
  // The name is ours: whatever the tool left under it goes, a folder of several items included
  // (a link is removed, not followed).
  std::error_code ignored;
  // With the error_code overload, a file the tool never wrote or a removal that fails neither
  // throws nor changes the result.
  std::filesystem::remove_all(file, ignored);
  return result;
}

void deliver(const Ending& ending, const TextInsertion::Destination& destination, TextInsertion& insertion,
             platform::Pasteboard& pasteboard) {
  auto log = runnerLog();
  using Kind = AppleShortcuts::Output::Kind;
  // Output left by a failed run is dropped, even if it was readable. An exit with status 1, for
  // instance, is logged as status 1 (grund 1) and nothing reaches the user.
  if (ending.reason != ChildProcess::Ending::Reason::exit || ending.status != 0) {
    log.notice(fmt::format("genvejen sluttede med status {} (grund {})", ending.status, reasonValue(ending.reason)));
    return;
  }
  switch (ending.output.kind) {
    case Kind::text: {
      std::string text = std::get<AppleShortcuts::Output::Text>(ending.output.payload).text;
      platform::Pasteboard* board = &pasteboard;
      // The callback owns copies of the text and the logger, so it does not depend on this call's
      // locals. The pasteboard is held by pointer and must outlive the callback.
      insertion.insert(text, 0, 0, destination, [text, board, log](std::optional<TextInsertion::Failure> failure) {
        if (!failure) return;
        log.notice(fmt::format("genvejens tekst blev kopieret i stedet for sat ind: {}", TextInsertion::name(*failure)));
        if (!writePasteboardText(text, logSubsystem(), *board)) {
          log.error("genvejens tekst kunne ikke lægges på udklipsholderen");
        }
      });
      return;
    }
    case Kind::image: {
      const auto& image = std::get<AppleShortcuts::Output::Image>(ending.output.payload);
      if (!writePasteboardItem(image.data, image.type, logSubsystem(), pasteboard)) {
        log.error("genvejens billede kunne ikke lægges på udklipsholderen");
      }
      return;
    }
    case Kind::nothing:
      return;
    case Kind::unreadable:
      log.notice("genvejens output var hverken et billede eller UTF-8");
      return;
    case Kind::richText:
      log.notice("genvejens output var rich text, som Kivo ikke sætter ind");
      return;
    case Kind::several:
      log.notice("genvejen gav flere ting, og Kivo afleverer kun én");
      return;
    case Kind::tooLarge:
      log.notice(fmt::format("genvejens output var over loftet på {} MB og blev ikke læst", 50));
      return;
  }
}

}  // namespace kivo::AppleShortcutRunner
