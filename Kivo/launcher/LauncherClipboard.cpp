// Clipboard mode: the newest nine clips at once, the whole history a moment later, the clip
// column's preview and details for the selection, and copying, pasting and deleting clips.

#include <chrono>
#include <cmath>

#include "Kivo/launcher/LauncherController.h"
#include "Kivo/services/ClipboardHistoryService.h"
#include "Kivo/services/ClipboardWatcher.h"
#include "Kivo/services/TextInsertion.h"
#include "core/clipboard/ClipboardHistory.h"
#include "core/clipboard/ClipboardListing.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/TextView.h"

namespace kivo {

namespace {

// Keeps the launcher's clipboard listing and the clip column beside it in step with a store that
// answers asynchronously. Each showing takes a new clipLoad_ number, and a later answer counts
// only while that number is current; the column's pictures are guarded the same way by
// panePreviewLoad_, its details by detailsClip_. Decoding and list building run on a background
// pool and return through answerOnMain, which posts nothing once the destructor has shut
// poolAnswers_. Rows are built from clipListing_, so that listing must be set before rows are
// asked for.
const platform::Logger& launcherLog() {
  static const platform::Logger log("dk.brenvald.kivo", "launcher");
  return log;
}

constexpr std::int64_t firstClips = 9;

}  // namespace

bool LauncherController::isClipboardOn() const {
  return env_.clipboard && ClipboardHistory::isEnabled(defaults());
}

// visibleMode looks through an open action panel, so the shortcut also closes the panel from a
// clip's actions. A panel already closing goes to showClipboard instead, which turns the close
// around.
void LauncherController::toggleClipboard() {
  if (panel_->isVisible() && !isClosing_ && visibleMode() == Mode::clipboard) {
    close(ClosingStyle::cancel);
    return;
  }
  showClipboard();
}

void LauncherController::insertEmoji(const std::string& emoji) {
  if (!env_.insertion) {
    copyEmoji(emoji);
    return;
  }
  // The answer can come after the controller is gone, so this is tested before any member is
  // touched, env_ included.
  std::weak_ptr<bool> alive = alive_;
  // The lent clipboard the emoji travels through stays out of the history; the emoji itself is
  // kept there as text Kivo inserted, a clip of Kivo's own (none while Kivo is an ignored app).
  env_.insertion->insert(emoji, 0, 0, TextInsertion::Destination::previousApp(),
                         [alive, emoji, this](std::optional<TextInsertion::Failure> failure) {
                           if (alive.expired()) return;
                           if (failure) {
                             launcherLog().notice("emojien blev kopieret i stedet for sat ind: " +
                                                  std::string(TextInsertion::name(*failure)));
                             copyEmoji(emoji);
                             return;
                           }
                           // Reached only when the insertion succeeded; the fallback above has
                           // already returned after copying.
                           if (env_.clipboard) (void)env_.clipboard->recordText(emoji);
                         });
}

void LauncherController::showClipboard() {
  if (!isClipboardOn()) return;
  auto started = std::chrono::steady_clock::now();
  // A close under way must not finish this showing: its pending finish sees a newer count.
  std::optional<std::int64_t> closeToken;
  // With closingCount_ at 4 when the close began, this makes it 5, and finishPendingClose(4) does
  // nothing. From here the callback below is responsible for ending the close.
  if (isClosing_) closeToken = ++closingCount_;
  std::int64_t load = ++clipLoad_;
  std::weak_ptr<bool> alive = alive_;
  env_.clipboard->askForKeyAgain();
  env_.clipboard->recentClips(firstClips, [alive, load, closeToken, started, this](std::vector<ClipPreview> clips) {
    if (alive.expired()) return;
    // This showing was overtaken. If its token is still the newest, no timer is left to end the
    // close, so it is ended here; otherwise isClosing_ would stay set. A second showClipboard
    // during the same close has taken a newer token, and the close is then left to that call.
    if (load != clipLoad_) {
      if (closeToken && isClosing_ && closingCount_ == *closeToken) closeNow();
      return;
    }
    std::optional<PanelMotion::Pose> start;
    if (isClosing_) {
      // The pose has to be read first, because finishClose removes the card's animation.
      start = host_->presentedPose();
      // Passing true also leaves clipLoad_ alone. With false, resetClipboardListing would raise
      // it, and the full history requested below under this load number would be thrown away as
      // stale.
      finishClose(true);
    }
    std::optional<platform::Screen> screen = env_.screenWithMouse ? env_.screenWithMouse() : platform::Screen::main();
    // The rows go in before show, which sizes the card from the content's fitting height.
    loadClipboard(std::move(clips));
    show(Mode::clipboard, screen, start);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    launcherLog().info("Panelet fremme med udklipshistorikken: " + std::to_string(static_cast<int>(ms)) + " ms");
    content_->caret().restartBlink();
    env_.clipboard->recentClips(std::nullopt, [alive, load, this](std::vector<ClipPreview> all) {
      if (alive.expired() || load != clipLoad_) return;
      auto& loop = platform::mainQueue();
      // The full listing is built against the same moment as the short one, not the time its
      // answer arrives.
      platform::PlistDate date = clipListing_.now;
      // The pool thread must not use the controller itself. It works on its own copies, and
      // members are touched only in the block posted to the main loop, after alive and load have
      // been checked again.
      platform::Dispatch::global([alive, answers = poolAnswers_, &loop, all = std::move(all), date, load, this] {
        auto listing = std::make_shared<ClipboardListing>(all, date);
        answerOnMain(answers, loop, [alive, listing, load, this] {
          if (alive.expired() || load != clipLoad_) return;
          // The full listing is adopted whatever the mode, but the visible rows are replaced only
          // in clipboard mode. An action panel opened meanwhile keeps its own rows.
          clipListing_.adopt(*listing);
          if (mode_ != Mode::clipboard) return;
          if (!field_->stringValue().empty()) {
            refreshClipRows();
            return;
          }
          // The longer list starts with the rows shown: the selection and the window stay.
          ResultsView& results = content_->results();
          int selection = results.selection();
          int top = results.firstVisibleRow();
          auto rows = clipRows("");
          // The size test must come first, since std::equal reads as many new rows as there are
          // old ones. If 9 rows are shown and 40 arrive, the first 9 must match; a clip copied in
          // between shifts them, and the old selection is then not restored.
          bool extends = rows.size() >= results.rows().size() &&
                         std::equal(results.rows().begin(), results.rows().end(), rows.begin());
          results.setRows(std::move(rows));
          if (extends && selection >= 0) {
            // Asking for the window's last row and then its first puts the old window back. Were
            // the limit 9, a first visible row of 4 would ask for row 12 and then row 4.
            results.scrollToRow(top + ResultsView::visibleRowLimit - 1);
            results.scrollToRow(top);
            results.select(selection);
          }
          selectionDidChange();
        });
      });
    });
  });
}

// Replaces everything a previous listing left behind. The listing, unkeptClips_ and historyLocked_
// must all be set before clipRows runs, since it reads all three; the two notice values then stay
// fixed for later calls, such as when the full history arrives.
void LauncherController::loadClipboard(std::vector<ClipPreview> clips) {
  leaveLayers();
  clipListing_ = ClipboardListing(clips, now());
  clipThumbnails_.clear();
  emptyField();
  content_->clipColumn().showPreview(std::nullopt);
  content_->clipColumn().showDetails(std::nullopt);
  unkeptClips_ = env_.clipboard ? env_.clipboard->takeUnkeptClips() : 0;
  historyLocked_ = env_.clipboard && env_.clipboard->keyUnavailable();
  content_->results().setRows(clipRows(""));
  // The newest clip stays where Return pastes it; the notice above it is there to be read.
  if (unkeptClips_ > 0 && content_->results().rows().size() > 1) content_->results().select(1);
}

// Notices appear only for an empty query, so search results hold nothing but clips. The notice for
// unkept copies is inserted last and so comes out on top: with both present it is row 0, the
// keyring notice row 1, and the clips start at row 2.
std::vector<SearchResult> LauncherController::clipRows(const std::string& query) {
  auto rows = clipListing_.rows(clipListing_.search(query), ownBundlePath());
  if (historyLocked_ && query.empty()) {
    // The clips are there, sealed under a key the keyring holds: nothing is lost, nothing can be
    // shown, and the person should know what to do about it.
    SearchResult notice = SearchResult::notice("The clipboard history can\u2019t be read until your keyring is unlocked",
                                               ownBundlePath());
    notice.subtitle = Subtitle::label(
        "Its key is in your keyring, which is locked or not running. Copies aren\u2019t kept until then.");
    rows.insert(rows.begin(), std::move(notice));
  }
  if (unkeptClips_ <= 0 || !query.empty()) return rows;
  SearchResult notice = SearchResult::notice(
      unkeptClips_ == 1 ? std::string("A copy couldn\u2019t be kept in the history")
                        : std::to_string(unkeptClips_) + " copies couldn\u2019t be kept in the history",
      ownBundlePath());
  notice.subtitle = Subtitle::label("The disk has no room for them, or Kivo\u2019s data folder can\u2019t be written.");
  rows.insert(rows.begin(), std::move(notice));
  return rows;
}

// Raising both counters and clearing detailsClip_ makes answers still on their way fail their
// checks, so none of them can refill the emptied listing or column.
void LauncherController::resetClipboardListing() {
  ++clipLoad_;
  clipListing_ = ClipboardListing::empty();
  clipThumbnails_.clear();
  content_->clipColumn().showPreview(std::nullopt);
  content_->clipColumn().showDetails(std::nullopt);
  ++panePreviewLoad_;
  panePreviewImage_.reset();
  detailsClip_.reset();
}

void LauncherController::refreshClipRows() {
  showRows(clipRows(field_->stringValue()));
}

// While an action panel is open the clip is the panel's subject, not the selected action row.
// Notices and other rows that open no clip give no id.
std::optional<std::int64_t> LauncherController::selectedClipID() const {
  std::optional<SearchResult> row;
  if (mode_ == Mode::clipboard) row = content_->results().selectedResult();
  else if (mode_ == Mode::actions && actionPanel_) row = actionPanel_->list.subject;
  if (!row) return std::nullopt;
  if (const auto* clip = row->entry.opens.as<Opening::Clip>()) return clip->id;
  return std::nullopt;
}

std::optional<platform::Image> LauncherController::clipIcon(const AppEntry& entry) {
  if (const auto* clip = entry.opens.as<Opening::Clip>()) return clipThumbnail(clip->id);
  return std::nullopt;
}

// Decodes a clip's stored thumbnail once and keeps it until the listing is replaced or the clip
// deleted. A failed decode is not remembered, so it is tried again at the next call.
std::optional<platform::Image> LauncherController::clipThumbnail(std::int64_t id) {
  if (auto found = clipThumbnails_.find(id); found != clipThumbnails_.end()) return found->second;
  const ClipPreview* preview = clipListing_.preview(id);
  if (!preview || !preview->summary.thumbnail) return std::nullopt;
  auto image = platform::Image::fromBytes(*preview->summary.thumbnail);
  if (!image) return std::nullopt;
  clipThumbnails_.insert_or_assign(id, *image);
  return *image;
}

// Runs at every selection change, also when the same clip stays selected, as when the full history
// arrives. detailsClip_ and panePreviewImage_ record what the column already has, so a repeated
// call neither puts shortened details back nor reads the same picture again.
void LauncherController::updateClipColumn() {
  // In the action panel of a clip the column keeps showing that clip.
  auto id = selectedClipID();
  const ClipPreview* preview = id ? clipListing_.preview(*id) : nullptr;
  ClipColumnView& column = content_->clipColumn();
  if (!preview) {
    detailsClip_.reset();
    column.showDetails(std::nullopt);
    column.showPreview(std::nullopt);
    // A sharp picture still loading would otherwise land in the emptied column.
    ++panePreviewLoad_;
    panePreviewImage_.reset();
    return;
  }
  if (detailsClip_ != preview->id) {
    // Set before the load starts, because loadFullTextDetails accepts its answer only while
    // detailsClip_ names this clip.
    detailsClip_ = preview->id;
    // Details from the preview alone at once; a text cut short counts in full a moment later.
    column.showDetails(ClipDetails(*preview));
    if (preview->summary.hasLongText()) loadFullTextDetails(*preview);
  }
  // The picture is shown or on its way. Returning before the counter is raised keeps a running
  // load valid and a sharp picture in place.
  if (preview->summary.kind == ClipKind::image && panePreviewImage_ == preview->id) return;
  ++panePreviewLoad_;
  panePreviewImage_.reset();
  if (preview->summary.kind != ClipKind::image) {
    column.showPreview(ClipColumnView::TextPreview{preview->summary.text});
    return;
  }
  panePreviewImage_ = preview->id;
  if (auto image = clipThumbnail(preview->id)) {
    column.showPreview(ClipColumnView::ImagePreview{*image, preview->id, 0});
  } else {
    // Clears what the previous clip showed while the stored picture is read.
    column.showPreview(ClipColumnView::TextPreview{""});
  }
  loadSharpImage(*preview);
}

// The width in device pixels, rounded. A shape 760 wide with its split at 320 leaves 760 - 320 -
// 14 - 28 = 398, which at a scale of 1.5 gives 597.
double LauncherController::clipColumnPixels() const {
  const PanelShape& shape = content_->shape();
  double width = shape.width() - shape.columnSplit() - 14 - 28;
  return std::round(width * panel_->backingScaleFactor());
}

// Expects panePreviewLoad_ to have been raised for this clip already, since it captures the
// current value and compares against it both before and after decoding.
void LauncherController::loadSharpImage(const ClipPreview& preview) {
  if (!env_.clipboard) return;
  std::int64_t load = panePreviewLoad_;
  double pixels = clipColumnPixels();
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  // The capture copies preview, which refers into clipListing_; the copy stays valid when the
  // listing is replaced before the answer comes.
  env_.clipboard->clipData(preview.id, [=, &loop, this](std::optional<ClipContent> content) {
    if (alive.expired() || load != panePreviewLoad_ || !content || content->items.empty() ||
        content->items.front().empty()) {
      return;
    }
    // The image's format and byte size are known now.
    if (detailsClip_ == preview.id) content_->clipColumn().showDetails(ClipDetails(preview, content));
    // The check above guarantees a first item with at least one entry, so begin() can be read. The
    // bytes are copied out because decoding happens after this callback has returned.
    std::vector<std::uint8_t> data = content->items.front().begin()->second;
    platform::Dispatch::global([=, data = std::move(data), answers = poolAnswers_, &loop, this] {
      // The stored picture at the column's own size, sharper than the row's thumbnail.
      std::optional<platform::Image> sharp;
      if (auto image = platform::Image::fromBytes(data)) {
        sharp = ClipboardWatcher::imageThumbnail(*image, static_cast<int>(pixels));
      }
      // A picture that cannot be decoded leaves the column as it is, with the thumbnail or the
      // empty preview.
      if (!sharp) return;
      answerOnMain(answers, loop, [=, sharp = std::move(*sharp), this] {
        if (alive.expired() || load != panePreviewLoad_) return;
        content_->clipColumn().showPreview(ClipColumnView::ImagePreview{sharp, preview.id, pixels});
      });
    });
  });
}

// Guarded by detailsClip_ rather than a counter: the answer is still right if the selection went
// elsewhere and came back to the same clip. The full text is extracted and its details worked out
// on the pool, so a long clip does not hold up the main thread.
void LauncherController::loadFullTextDetails(const ClipPreview& preview) {
  if (!env_.clipboard) return;
  std::weak_ptr<bool> alive = alive_;
  auto& loop = platform::mainQueue();
  env_.clipboard->clipData(preview.id, [=, &loop, this](std::optional<ClipContent> content) {
    if (alive.expired() || detailsClip_ != preview.id || !content) return;
    platform::Dispatch::global([=, content = std::move(*content), answers = poolAnswers_, &loop, this] {
      // Gives clipText an empty item to read when the clip has none, so front() is never called on
      // an empty list.
      ClipContent::Item none;
      const ClipContent::Item& flavours = content.items.empty() ? none : content.items.front();
      ClipDetails details(preview, std::nullopt, ClipboardWatcher::clipText(preview.summary.kind, flavours));
      answerOnMain(answers, loop, [=, details = std::move(details), this] {
        if (alive.expired() || detailsClip_ != preview.id) return;
        content_->clipColumn().showDetails(details);
      });
    });
  });
}

// True means only that the question was asked; the action panel opens when the answer comes. False
// means nothing was started, because there is no service, the clip is not in the listing, or its
// kind has no plain text.
bool LauncherController::askPlainText(const SearchResult& result, const ActionTarget& target, std::int64_t id,
                                      const std::optional<std::string>& abbreviation) {
  const ClipPreview* preview = clipListing_.preview(id);
  if (!env_.clipboard || !preview || !hasPlainText(preview->summary.kind)) return false;
  std::int64_t load = actionLoad_;
  std::weak_ptr<bool> alive = alive_;
  env_.clipboard->clipContent(id, [alive, load, result, target, abbreviation, this](bool plain) {
    // A later opening, or a close, moved the generation on: this answer is dropped.
    if (alive.expired() || load != actionLoad_ || mode_ == Mode::actions) return;
    ActionFacts facts;
    facts.hasPlainText = plain;
    showActionPanel(result, target, std::move(facts), abbreviation);
    launcherLog().debug("Handlingslisten fremme");
  });
  return true;
}

void LauncherController::performClipAction(const SearchResult& subject, bool plainText, bool paste) {
  const auto* clip = subject.entry.opens.as<Opening::Clip>();
  if (!clip || !env_.clipboard) return;
  // plainText alone also pastes: there is no plain-text copy, so only a call with both flags false
  // reaches copyClip.
  if (plainText || paste) {
    env_.clipboard->pasteClip(clip->id, plainText);
  } else {
    env_.clipboard->copyClip(clip->id);
  }
}

// Takes a clip first and otherwise an emoji, from the grid or as the action panel's subject. It
// returns false without closing the panel when there is neither.
bool LauncherController::copySelection() {
  if (auto id = selectedClipID()) {
    // The id was taken by value before this, because closing can reset the mode, the action panel
    // and the listing it came from.
    close(ClosingStyle::save);
    if (env_.clipboard) env_.clipboard->copyClip(*id);
    return true;
  }
  std::optional<SearchResult> emoji;
  if (mode_ == Mode::emoji) emoji = content_->emojiGrid().selectedResult();
  else if (mode_ == Mode::actions && actionPanel_) emoji = actionPanel_->list.subject;
  const auto* chosen = emoji ? emoji->entry.opens.as<Opening::Emoji>() : nullptr;
  if (!chosen) return false;
  // The copy, never the insertion Return makes: the emoji goes onto the clipboard, and is
  // learned as a use of it.
  close(ClosingStyle::save);
  // chosen points into the local emoji result, not into the grid, so it is still valid after the
  // close.
  copyEmoji(chosen->emoji);
  learnLaunch(emoji->entry.rankingKey().value_or(emoji->entry.path), std::nullopt, true);
  return true;
}

// Removes the clip from the panel first and from the store afterwards. doCommandBySelector passes
// the result on as its own answer, so with no clip selected the command counts as unhandled.
bool LauncherController::deleteSelectedClip() {
  auto id = selectedClipID();
  if (!id) return false;
  // The id has to be read before this, since it comes from the panel being closed. The selection
  // and scroll position are read after it, from the clip list.
  if (mode_ == Mode::actions) closeActionPanel();
  ResultsView& results = content_->results();
  int selection = results.selection();
  int top = results.firstVisibleRow();
  clipListing_.remove(*id);
  clipThumbnails_.erase(*id);
  refreshClipRows();
  // The selection keeps its index, so the next clip moves up under it. Deleting the last of 5 rows
  // gives min(3, 4) = 3, the new last row; an emptied list gives -1 and nothing is selected.
  int row = std::min(static_cast<int>(results.rows().size()) - 1, selection);
  if (row >= 0) {
    results.scrollToRow(top + ResultsView::visibleRowLimit - 1);
    results.scrollToRow(top);
    results.select(row);
  }
  // The row is gone at once; the store forgets the clip behind it, and says so when it cannot.
  ClipboardHistoryService* service = env_.clipboard;
  std::int64_t clip = *id;
  // On the controller's serial queue, which its end waits for, so the service is still there.
  saves_->async([service, clip] {
    // Two failures are logged apart: the store opened but could not remove the clip, or it could
    // not be opened at all. Neither puts the row back into the current listing.
    bool opened = service->archive().withStore([clip](ClipboardStore& store) {
      if (auto removed = store.remove(clip); !removed) {
        launcherLog().error("udklippet kunne ikke slettes: " + std::to_string(clip));
      }
    });
    if (!opened) launcherLog().error("udklippet kunne ikke slettes, historikken kunne ikke åbnes: " + std::to_string(clip));
  });
  return true;
}

}  // namespace kivo
