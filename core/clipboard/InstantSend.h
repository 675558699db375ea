#pragma once

// Instant send: what is selected in the front app brought into the panel with one shortcut.
// The pure model: its keys and texts, a reading turned into a selection, the web-address test,
// the rows shown while and after reading, and the copy fallback that presses Copy in the front
// app and puts the user's clipboard back afterwards.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/search/SearchResult.h"
#include "core/settings/ShortcutStore.h"
#include "core/sources/WebQuery.h"
#include "platform/foundation/UserDefaults.h"

namespace kivo {

struct InstantSend {
  static constexpr std::string_view enabledKey = "instantSendEnabled";
  static constexpr std::string_view copyFallbackKey = "instantSendCopyFallback";
  static constexpr std::string_view keyCodeKey = "instantSendKeyCode";
  static constexpr std::string_view modifiersKey = "instantSendModifiers";
  static constexpr std::string_view settingsTitle = "Instant Send Settings";
  static constexpr std::string_view readingText = "Reading Selection\u2026";
  static constexpr std::string_view nothingText = "Nothing Selected";
  static constexpr std::string_view fallbackOffText = "Copy fallback is off";
  static constexpr std::string_view needsAccessText = "Instant Send needs Accessibility access";
  static constexpr std::size_t maxTextLength = 1000;
  static constexpr std::chrono::milliseconds pollInterval{10};
  static constexpr std::chrono::milliseconds slowAfter{250};
  static constexpr std::chrono::milliseconds copyTimeout{1000};

  struct Text { std::string text; friend bool operator==(const Text&, const Text&) = default; };
  struct File { std::string path; friend bool operator==(const File&, const File&) = default; };
  struct Files { std::vector<std::string> paths; friend bool operator==(const Files&, const Files&) = default; };
  struct Nothing { friend bool operator==(const Nothing&, const Nothing&) = default; };
  using Selection = std::variant<Text, File, Files, Nothing>;

  struct Landing {
    Selection selection;
    std::optional<WebTarget> address;
    Landing(Selection selection, const std::optional<std::string>& readText);
    friend bool operator==(const Landing&, const Landing&) = default;
  };

  struct Reading { std::string path; friend bool operator==(const Reading&, const Reading&) = default; };
  struct NothingFound {
    std::string path;
    bool copyFallback = false;
    friend bool operator==(const NothingFound&, const NothingFound&) = default;
  };
  struct NeedsAccess { friend bool operator==(const NeedsAccess&, const NeedsAccess&) = default; };
  using Panel = std::variant<Reading, NothingFound, NeedsAccess>;

  struct Copied {
    std::optional<std::string> text;
    std::vector<std::string> paths;
    friend bool operator==(const Copied&, const Copied&) = default;
  };
  struct TimedOut { friend bool operator==(const TimedOut&, const TimedOut&) = default; };
  struct RestoredLate { friend bool operator==(const RestoredLate&, const RestoredLate&) = default; };
  struct NotSent { friend bool operator==(const NotSent&, const NotSent&) = default; };
  using CopyOutcome = std::variant<Copied, TimedOut, RestoredLate, NotSent>;

  static bool isEnabled(const platform::UserDefaults& defaults);
  static void setEnabled(bool enabled, platform::UserDefaults& defaults);
  static bool copyFallback(const platform::UserDefaults& defaults);
  static void setCopyFallback(bool enabled, platform::UserDefaults& defaults);
  static ShortcutStore shortcutStore(platform::UserDefaults& defaults, Shortcut fallback);

  static Selection selection(const std::optional<std::string>& text, const std::vector<std::string>& paths,
                             const std::function<bool(const std::string&)>& keep);
  static std::optional<std::string> cleanText(std::string_view text);
  // Only a whole http or https address, as a link detector finds one.
  static std::optional<WebTarget> detectAddress(std::string_view text);
  // The file browser whose selection is files, by its desktop file id on Linux as well.
  static bool isFinder(const std::optional<std::string>& bundleIdentifier);
  static bool wantsCopyFallback(const Selection& selection, bool copyFallback);
  static bool isReading(const Panel& panel) { return std::holds_alternative<Reading>(panel); }
  static std::vector<SearchResult> panelRows(const Panel& panel, const std::string& iconPath);
  static std::optional<SearchResult> row(const Selection& selection);

  // The pasteboard the fallback works through: a type with a `Snapshot` type and the members
  // changeCount(), snapshot() -> optional<Snapshot>, beforeCopy(), pressCopy() -> bool,
  // readCopied() -> pair<optional<string>, vector<string>>, restore(Snapshot), afterCopy().
  // `now` reads a monotonic clock; `sleep` pauses.
  template <typename Pasteboard>
  static CopyOutcome copy(Pasteboard& pasteboard, const std::function<std::chrono::steady_clock::duration()>& now,
                          const std::function<void(std::chrono::steady_clock::duration)>& sleep,
                          const std::function<void()>& onSlow) {
    const auto before = pasteboard.changeCount();
    auto saved = pasteboard.snapshot();
    if (!saved) return NotSent{};
    pasteboard.beforeCopy();
    if (!pasteboard.pressCopy()) {
      pasteboard.afterCopy();
      return NotSent{};
    }
    const auto start = now();
    bool slow = false;
    if (pasteboard.changeCount() == before) {
      while (true) {
        const auto elapsed = now() - start;
        if (!slow && elapsed >= slowAfter) {
          onSlow();
          slow = true;
        }
        if (elapsed >= copyTimeout) {
          pasteboard.afterCopy();
          return TimedOut{};
        }
        sleep(pollInterval);
        if (pasteboard.changeCount() != before) break;
      }
    }
    if (slow) {
      pasteboard.restore(std::move(*saved));
      pasteboard.afterCopy();
      return RestoredLate{};
    }
    auto [text, paths] = pasteboard.readCopied();
    pasteboard.restore(std::move(*saved));
    pasteboard.afterCopy();
    return Copied{std::move(text), std::move(paths)};
  }
};

}  // namespace kivo
