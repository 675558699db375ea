/*
 * Moves clips between the pasteboard, the store and the caller by hopping between two queues.
 * Incoming clips, from the watcher, a screenshot or text Kivo typed, are stamped with the time at
 * hand-over and queued on `archiveQueue_`, where `storeClip` gives them to the archive. Requests
 * read the store on that same queue and post the answer to `mainQueue_`, where `alive_` is checked
 * before anything of the service is touched. Putting a clip back chains these: read, write to the
 * pasteboard, queue the new time of use, then paste if asked. `applySettings` must run again after
 * a settings change, since the watcher and the screenshot gate work from what it last read.
 */
#include "Kivo/services/ClipboardHistoryService.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/clipboard/ClipboardCapture.h"
#include "core/clipboard/ClipboardHistory.h"
#include "core/clipboard/ClipboardHistorySettings.h"
#include "core/search/AppNames.h"
#include "platform/foundation/Languages.h"

namespace kivo {
namespace UTI = ClipboardCapture::UTI;

ClipboardHistoryService::ClipboardHistoryService(platform::UserDefaults& defaults, platform::Pasteboard& pasteboard,
                                                 platform::Workspace& workspace,
                                                 std::unique_ptr<ClipboardArchive> archive, TextInsertion& insertion,
                                                 platform::RunLoop& mainQueue, std::optional<std::string> ownPath,
                                                 ClipboardWatcher::Timing timing, platform::Clock& clock)
    : defaults_(defaults),
      pasteboard_(pasteboard),
      workspace_(workspace),
      archive_(std::move(archive)),
      insertion_(insertion),
      mainQueue_(mainQueue),
      ownPath_(std::move(ownPath)),
      clock_(clock),
      paste_([this](const TextInsertion::Destination& destination, TextInsertion::Completion done) {
        sendPaste(destination, std::move(done));
      }),
      watcher_(pasteboard, thumbnailPixels, [this](NewClip clip) { archiveClip(std::move(clip)); }, workspace, timing) {
  // Only here are `archiveQueue_` and `watcher_` built, being declared last, and this call uses
  // both.
  applySettings();
}

// Clearing the flag comes first, so an answer already waiting on the main queue finds it false.
// The watcher is then stopped and waited for, because its callback uses `this` and queues on
// `archiveQueue_`.
ClipboardHistoryService::~ClipboardHistoryService() {
  *alive_ = false;
  if (activation_) workspace_.removeObserver(*activation_);
  watcher_.stop();
  watcher_.waitUntilIdle();
}

// Puts a made-up PNG copy from the screenshot app through the same decision as a real one, so
// ignoring that app in the settings closes the gate too.
bool ClipboardHistoryService::acceptsScreenshots() const {
  if (!ClipboardHistory::isEnabled(defaults_)) return false;
  const std::vector<ClipboardCapture::Item> items = {{std::string(UTI::png)}};
  auto ignored = ClipboardHistory::ignoredApps(defaults_);
  return ClipboardCapture::decide(items, std::string(screenshotApp), ignored).kept().has_value();
}

void ClipboardHistoryService::applySettings() {
  // Kept in an atomic so that other threads can ask the gate without reading `defaults_`.
  screenshotGate_ = acceptsScreenshots();
  if (ClipboardHistory::isEnabled(defaults_)) {
    auto settings = ClipboardHistorySettings::load(defaults_);
    watcher_.setContext({settings.ignoredApps, ClipboardWatcher::appSource(workspace_.frontmostApplication())});
    // `applySettings` may run many times while the history is on. A second registration would
    // overwrite the first token, and that observer could then no longer be removed.
    if (!activation_) {
      std::weak_ptr<bool> alive = alive_;
      activation_ = workspace_.addObserver(platform::WorkspaceNotification::didActivateApplication,
                                           [this, alive](const platform::WorkspaceEvent& event) {
                                             if (auto living = alive.lock(); living && *living) noteActivation(event);
                                           });
    }
    watcher_.start();
    // The job holds its own copy of the settings, and hands them over before pruning so that the
    // pruning follows the new ones.
    archiveQueue_.async([this, settings] {
      archive_->useSettings(settings);
      archive_->prune(clock_.now());
    });
  } else {
    watcher_.stop();
    if (activation_) workspace_.removeObserver(*activation_);
    activation_.reset();
  }
}

void ClipboardHistoryService::noteActivation(const platform::WorkspaceEvent& event) {
  watcher_.setFrontmost(ClipboardWatcher::appSource(event.application));
}

std::expected<void, std::string> ClipboardHistoryService::clearAll() {
  // Starts as the failure, because the callback below does not run when the store cannot be
  // opened.
  std::expected<void, std::string> result = std::unexpected(std::string("the history's store could not be opened"));
  // Waiting here lets the job write to `result` by reference. Clips queued before this call are
  // stored first and then removed with the rest; one queued later stays.
  archiveQueue_.sync([&] {
    archive_->withStore([&](ClipboardStore& store) {
      if (auto removed = store.removeAll(); removed) {
        result = {};
      } else {
        result = std::unexpected("the store refused with case " + std::to_string(static_cast<int>(removed.error().kind)) +
                                 ", code " + std::to_string(removed.error().code));
      }
    });
  });
  return result;
}

void ClipboardHistoryService::recentClips(std::optional<std::int64_t> limit,
                                          std::function<void(std::vector<ClipPreview>)> done) {
  // With the history off, `done` runs inside this call, before it returns, not later from the main
  // queue.
  if (!ClipboardHistory::isEnabled(defaults_)) {
    done({});
    return;
  }
  archiveQueue_.async([this, limit, done = std::move(done), alive = std::weak_ptr<bool>(alive_)]() mutable {
    std::vector<ClipPreview> clips;
    archive_->withStore([&](ClipboardStore& store) {
      // A listing that fails leaves the list empty, so the caller cannot tell it from a history
      // without clips.
      if (auto listed = store.list(limit)) clips = std::move(*listed);
    });
    mainQueue_.post([alive, done = std::move(done), clips = std::move(clips)]() mutable {
      if (auto living = alive.lock(); living && *living) done(std::move(clips));
    });
  });
}

// Answers only whether the clip has plain text to paste, not the content itself. A clip that is
// gone or cannot be read also answers false.
void ClipboardHistoryService::clipContent(std::int64_t id, std::function<void(bool)> done) {
  archiveQueue_.async([this, id, done = std::move(done), alive = std::weak_ptr<bool>(alive_)]() mutable {
    bool plain = false;
    archive_->withStore([&](ClipboardStore& store) {
      auto content = store.content(id);
      if (content && *content) plain = !plainTextItems(**content).empty();
    });
    mainQueue_.post([alive, done = std::move(done), plain] {
      if (auto living = alive.lock(); living && *living) done(plain);
    });
  });
}

void ClipboardHistoryService::clipData(std::int64_t id, std::function<void(std::optional<ClipContent>)> done) {
  archiveQueue_.async([this, id, done = std::move(done), alive = std::weak_ptr<bool>(alive_)]() mutable {
    std::optional<ClipContent> found;
    archive_->withStore([&](ClipboardStore& store) {
      if (auto content = store.content(id); content && *content) found = std::move(**content);
    });
    mainQueue_.post([alive, done = std::move(done), found = std::move(found)]() mutable {
      if (auto living = alive.lock(); living && *living) done(std::move(found));
    });
  });
}

// Flavours are sorted by their place in `ranked`, and a type not found there gets 4, the position
// past the end. An item with PNG, plain text and RTF comes out as RTF (0), plain text (2), PNG
// (4). Types of equal rank go by name, which keeps the order the same each time.
PasteboardFlavours ClipboardHistoryService::orderedFlavours(const ClipContent::Item& item) {
  static constexpr std::array<std::string_view, 4> ranked = {UTI::rtf, UTI::html, UTI::plainText, UTI::url};
  auto rank = [](const std::string& type) {
    return static_cast<std::size_t>(std::ranges::find(ranked, type) - ranked.begin());
  };
  PasteboardFlavours flavours(item.begin(), item.end());
  std::ranges::stable_sort(flavours, [&](const auto& a, const auto& b) {
    auto ra = rank(a.first), rb = rank(b.first);
    return ra != rb ? ra < rb : a.first < b.first;
  });
  return flavours;
}

// An item without plain text is left out, so the result can be shorter than the content: two text
// items and an image give two entries.
std::vector<PasteboardFlavours> ClipboardHistoryService::plainTextItems(const ClipContent& content) {
  std::vector<PasteboardFlavours> items;
  for (const auto& item : content.items) {
    auto text = item.find(UTI::plainText);
    if (text != item.end()) items.push_back({{text->first, text->second}});
  }
  return items;
}

void ClipboardHistoryService::writeClip(std::int64_t id, bool plainText, std::function<void(bool)> done) {
  archiveQueue_.async([this, id, plainText, done = std::move(done), alive = std::weak_ptr<bool>(alive_)]() mutable {
    std::optional<ClipContent> content;
    bool opened = archive_->withStore([&](ClipboardStore& store) {
      if (auto read = store.content(id)) content = std::move(*read);
    });
    // `this` is captured bare, so the check of `alive` has to stay ahead of every use of a member.
    mainQueue_.post([this, alive, id, plainText, opened, content = std::move(content), done = std::move(done)] {
      auto living = alive.lock();
      if (!living || !*living) return;
      if (!opened || !content) {
        done(false);
        return;
      }
      std::vector<PasteboardFlavours> items;
      if (plainText) {
        items = plainTextItems(*content);
      } else {
        for (const auto& item : content->items) items.push_back(orderedFlavours(item));
      }
      if (!putPasteboardItems(items, pasteboard_, true)) {
        clipboardLog().error("historikkens post kunne ikke lægges på udklipsholderen");
        done(false);
        return;
      }
      auto now = clock_.now();
      // The time is read before queueing, so it is that of the write. `done` does not wait for
      // this job, and a failed `touch` is let go since the clip is already on the pasteboard.
      archiveQueue_.async([this, id, now] {
        archive_->withStore([&](ClipboardStore& store) { (void)store.touch(id, now); });
      });
      done(true);
    });
  });
}

// No key is sent unless the write succeeded. `done` runs after success and failure alike and is
// not told which; it may be empty, hence the tests.
void ClipboardHistoryService::pasteClip(std::int64_t id, bool plainText, std::function<void()> done) {
  writeClip(id, plainText, [this, plainText, done = std::move(done)](bool written) {
    if (!written) {
      if (done) done();
      return;
    }
    // The clip is on the pasteboard by now, so a failure here still leaves the person able to
    // paste by hand.
    paste_(TextInsertion::Destination::previousApp(), [plainText, done](std::optional<TextInsertion::Failure> failure) {
      if (failure) {
        clipboardLog().notice(std::string("historikkens indsætning") + (plainText ? " som ren tekst" : "") +
                              " faldt tilbage til kun at kopiere: " + std::string(TextInsertion::name(*failure)));
      }
      if (done) done();
    });
  });
}

// The answer is dropped: a clip that cannot be read leaves the pasteboard as it was, and the
// caller is not told.
void ClipboardHistoryService::copyClip(std::int64_t id) {
  writeClip(id, false, [](bool) {});
}

// The key goes out only once the destination is ready; `done` gets the outcome of that
// preparation, not of the key press.
void ClipboardHistoryService::sendPaste(const TextInsertion::Destination& destination, TextInsertion::Completion done) {
  insertion_.prepareDestination(destination, [this, done = std::move(done)](std::optional<TextInsertion::Failure> failure) {
    if (!failure) insertion_.postKey(TextInsertion::vKey, TextInsertion::commandFlag);
    done(failure);
  });
}

// True means the text was accepted and queued, not that it is stored. A later failure shows only
// in the log and in `unkeptClips_`.
bool ClipboardHistoryService::recordText(const std::string& text) {
  if (!ClipboardHistory::isEnabled(defaults_)) return false;
  const std::vector<ClipboardCapture::Item> items = {{std::string(UTI::plainText)}};
  auto ignored = ClipboardHistory::ignoredApps(defaults_);
  auto kind = ClipboardCapture::decide(items, std::string(ownBundleIdentifier), ignored).kept();
  if (!kind) return false;
  auto capturedAt = clock_.now();
  archiveQueue_.async([this, text, kind = *kind, capturedAt] {
    ClipSource source;
    source.bundleID = std::string(ownBundleIdentifier);
    if (ownPath_) {
      source.path = *ownPath_;
      source.name = AppNames::shownName(*ownPath_, platform::Languages::preferred());
    }
    storeClip(NewClip::fromText(text, kind, source), capturedAt);
  });
  return true;
}

void ClipboardHistoryService::archiveClip(NewClip clip) {
  auto capturedAt = clock_.now();
  // Shared, not copied: a large clip travels to the store as the one copy the watcher read.
  auto shared = std::make_shared<NewClip>(std::move(clip));
  // The pointer is const in this lambda but the clip behind it is not, so it can be moved out; the
  // job runs once and nothing else reads the clip.
  archiveQueue_.async([this, shared, capturedAt] { storeClip(std::move(*shared), capturedAt); });
}

namespace {

std::string_view caseName(ClipboardStoreFailure::Case kind) {
  using Case = ClipboardStoreFailure::Case;
  switch (kind) {
    case Case::open: return "open";
    case Case::statement: return "statement";
    case Case::sealing: return "sealing";
    case Case::fileSystem: return "fileSystem";
    case Case::opening: return "opening";
    case Case::decoding: return "decoding";
  }
  // Reached only by a value outside the enum. Without a `default`, the compiler can warn when a
  // new case is not handled above.
  return "unknown";
}

}  // namespace

// The clip is moved into the archive, so a failed one is not tried again, only counted. The count
// is atomic because `takeUnkeptClips` resets it from another thread: after three failures it
// answers 3, then 0.
void ClipboardHistoryService::storeClip(NewClip clip, platform::PlistDate capturedAt) {
  auto recorded = archive_->record(std::move(clip), capturedAt);
  if (!recorded) {
    // A copy that is gone from the history must at least leave a trace: a full data folder
    // otherwise drops every copy without a word.
    clipboardLog().error(fmt::format("udklippet kunne ikke gemmes i historikken: {} {}", caseName(recorded.error().kind),
                                     recorded.error().code));
    // The log is read by no one at the keyboard: the next showing of the history says so too.
    unkeptClips_.fetch_add(1);
  }
}

bool ClipboardHistoryService::readScreenshotGate() const { return screenshotGate_.load(); }

// The caller keeps its clip: passing it by value makes the copy that then travels to the store.
void ClipboardHistoryService::recordScreenshot(const NewClip& clip) { archiveClip(clip); }

// The watcher goes first, since its last clip may still add a job to the queue. The empty job then
// returns once everything queued before it has run; answers posted to `mainQueue_` are not waited
// for.
void ClipboardHistoryService::waitUntilIdle() {
  watcher_.waitUntilIdle();
  archiveQueue_.sync([] {});
}

}  // namespace kivo
