/*
 * Turns pasteboard changes into clips. When the change count differs from the last one seen,
 * poll() rules out our own writes, waits out an empty pasteboard, works out the source app, asks
 * the capture rules for a kind, reads the flavours and hands the clip over. Running state, timer
 * and counters belong to the serial queue, while the context has its own mutex so that other
 * threads can set it. The static helpers work only on what they are given, and build the clip's
 * source, text, thumbnail and identity.
 */
#include "Kivo/services/ClipboardWatcher.h"

#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Kivo/services/ClipboardOwnWrites.h"
#include "Kivo/services/PasteboardWriting.h"
#include "core/clipboard/ClipboardCapture.h"
#include "core/clipboard/ClipboardHistory.h"
#include "core/search/AppNames.h"
#include "platform/foundation/Languages.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/TextServices.h"
#include "platform/foundation/URL.h"

namespace kivo {
namespace UTI = ClipboardCapture::UTI;

namespace {

std::optional<std::string> utf8(std::span<const std::uint8_t> data) {
  std::string text(data.begin(), data.end());
  if (!platform::TextServices::isValidUtf8(text)) return std::nullopt;
  return text;
}

// The most bytes of one clip of this kind the store keeps: a flavour larger than that is not
// read to its end, since the clip could never be kept.
std::size_t largestKept(ClipKind kind) { return static_cast<std::size_t>(ClipboardHistory::byteBudget(group(kind))); }

// The flavour's bytes as text where they lie, when they are UTF-8.
std::optional<std::string_view> flavourView(std::string_view type, const ClipContent::Item& flavours) {
  auto found = flavours.find(type);
  if (found == flavours.end()) return std::nullopt;
  // The view borrows the bytes held in the map, so it is valid only while that entry stays in
  // place.
  std::string_view text(reinterpret_cast<const char*>(found->second.data()), found->second.size());
  if (!platform::TextServices::isValidUtf8(text)) return std::nullopt;
  return text;
}

// The clip's text when it is one flavour's bytes as they are, as clipText would give it; none
// where clipText has to make it (from RTF, a colour) or finds none.
std::optional<std::string_view> textInPlace(ClipKind kind, const ClipContent::Item& flavours) {
  switch (kind) {
    case ClipKind::text:
      return flavourView(UTI::plainText, flavours);
    case ClipKind::url:
      if (auto text = flavourView(UTI::url, flavours)) return text;
      return flavourView(UTI::plainText, flavours);
    case ClipKind::color:
      // Without the colour flavour clipText gives nothing either, so plain text alone does not
      // count here.
      if (!flavours.contains(UTI::color)) return std::nullopt;
      return flavourView(UTI::plainText, flavours);
    case ClipKind::image:
    case ClipKind::files:
      return std::nullopt;
  }
  return std::nullopt;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // Line feeds go only between parts: "a" and "b" give "a\nb", and an empty list gives an empty
    // string.
    if (i > 0) joined += '\n';
    joined += parts[i];
  }
  return joined;
}

}  // namespace

ClipboardWatcher::ClipboardWatcher(platform::Pasteboard& pasteboard, int thumbnailPixels, Handover onClip,
                                   platform::Workspace& workspace, Timing timing)
    : pasteboard_(pasteboard),
      thumbnailPixels_(thumbnailPixels),
      onClip_(std::move(onClip)),
      workspace_(workspace),
      timing_(timing),
      name_(pasteboard.name()) {}

ClipboardWatcher::~ClipboardWatcher() {
  bool told = false;
  // The timer and told_ belong to the queue, so they are cancelled and read there. Observer work
  // that runs after this block sees running_ false and does nothing.
  queue_.sync([this, &told] {
    running_ = false;
    if (timer_) timer_.cancel();
    told = told_;
  });
  // Waits for a call in progress; what it queued runs, and finds the watcher stopped.
  if (told) (void)pasteboard_.observeChanges({});
}

void ClipboardWatcher::start() {
  queue_.async([this] { startOnQueue(); });
}

// Leaves the observer registered; its callback checks running_. Changes made while stopped are not
// caught up on, since the next start takes a fresh count.
void ClipboardWatcher::stop() {
  queue_.async([this] {
    running_ = false;
    if (timer_) timer_.cancel();
    timer_ = {};
  });
}

void ClipboardWatcher::tick() {
  queue_.sync([this] {
    if (running_) poll();
  });
}

void ClipboardWatcher::waitUntilIdle() {
  // The queue is serial, so an empty block returns only after the work queued before it.
  queue_.sync([] {});
}

// Replaces the frontmost app together with the ignored list; setFrontmost leaves the list as it
// is.
void ClipboardWatcher::setContext(Context context) {
  std::lock_guard lock(contextMutex_);
  context_ = std::move(context);
}

void ClipboardWatcher::setFrontmost(std::optional<ClipSource> frontmost) {
  std::lock_guard lock(contextMutex_);
  context_.frontmost = std::move(frontmost);
}

// Gives a copy, so that a poll works on one consistent state without holding the lock while it
// reads the pasteboard.
ClipboardWatcher::Context ClipboardWatcher::context() const {
  std::lock_guard lock(contextMutex_);
  return context_;
}

void ClipboardWatcher::startOnQueue() {
  // A second start must not move lastSeen_, or a change not yet polled would be passed over.
  if (running_) return;
  // What the pasteboard holds now was copied before the history was on: only later changes count.
  lastSeen_ = pasteboard_.changeCount();
  emptyCount_ = 0;
  running_ = true;
  // By hand, neither observer nor timer is set up: tick() does the polling.
  if (timing_ != Timing::timer) return;
  if (!told_) {
    // The callback only queues work, because the polling state may be touched on the queue alone.
    // told_ stays true across stop and start, so a successful registration is not repeated; after
    // a failed one the timer does the watching.
    told_ = pasteboard_.observeChanges([this] {
      queue_.async([this] {
        if (running_) pollTold();
      });
    });
  }
  // A change between reading the count above and the observer's start is looked at once.
  if (told_) {
    pollTold();
  } else {
    schedule();
  }
}

void ClipboardWatcher::pollTold() {
  // Drops a pending second look first, so that several notifications in a row leave one timer
  // rather than a chain for each.
  if (timer_) timer_.cancel();
  timer_ = {};
  poll();
  // poll() moves lastSeen_ only when it is done with a change. A count that still differs means an
  // empty pasteboard, our own write in progress or a newer change, so another look is due.
  if (pasteboard_.changeCount() == lastSeen_) return;
  timer_ = queue_.after(period, [this] {
    if (running_) pollTold();
  });
}

void ClipboardWatcher::schedule() {
  // The next poll is armed only after the current one ends, so a slow read delays it instead of
  // letting polls pile up.
  timer_ = queue_.after(period, [this] {
    if (!running_) return;
    poll();
    if (running_) schedule();
  });
}

void ClipboardWatcher::poll() {
  const std::int64_t count = pasteboard_.changeCount();
  if (count == lastSeen_) return;

  // The registry's lock is held for the check alone, not while flavours are read.
  auto check = ClipboardOwnWrites::shared().withState(
      [&](ClipboardOwnWrites::State& state) { return state.check(name_, count); });
  // lastSeen_ stays as it was, so the same count is judged again once the write has ended.
  if (check == ClipboardOwnWrites::Check::inProgress) return;
  if (check == ClipboardOwnWrites::Check::own) {
    lastSeen_ = count;
    return;
  }

  auto types = pasteboard_.itemTypes();
  if (types.empty() || types.front().empty()) {
    // An app that clears and then fills the pasteboard is given a moment before the change is
    // judged (and skipped) as empty.
    if (++emptyCount_ <= emptyPollsWaited) return;
  }
  // Marked as seen before the decision, so a change that is skipped or cannot be read is not tried
  // again at each poll. The wait above returns earlier and keeps its change open: with seven polls
  // waited the eighth goes on, about 1.75 seconds after the first at the 250 ms period.
  lastSeen_ = count;
  emptyCount_ = 0;

  Context context = this->context();
  std::optional<std::string> marker;
  // The marker's bytes are asked for only when the first item lists that type; one that is not
  // UTF-8 counts as absent.
  if (!types.empty() && std::ranges::find(types.front(), UTI::source) != types.front().end()) {
    if (auto data = pasteboard_.boundedData(0, UTI::source, largestKept(ClipKind::text))) marker = utf8(*data);
  }
  ClipSource source = resolveClipSource(marker, context.frontmost, workspace_);
  // The name is always derived from the path here, replacing any name the frontmost source
  // brought; without a path there is none.
  source.name = source.path ? std::optional(shownName(*source.path, workspace_)) : std::nullopt;

  auto decision = ClipboardCapture::decide(types, source.bundleID, context.ignored);
  auto kind = decision.kept();
  if (!kind) return;
  auto clip = capturedClip(*kind, types, pasteboard_, source, thumbnailPixels_);
  if (!clip) return;
  // Changed while we read it: a later poll takes the newer content.
  if (pasteboard_.changeCount() != count) return;
  onClip_(std::move(*clip));
}

std::string ClipboardWatcher::shownName(const std::string& path, platform::Workspace& workspace) {
  // On the desktop an app is its desktop entry, whose Name in the user's language is what a
  // person knows it by; bundles (Kivo's own) carry their names inside.
  if (std::filesystem::path(path).extension() == ".desktop") {
    // An entry that is not listed, or has an empty name, falls through to the name made from the
    // path.
    for (const auto& app : workspace.applications()) {
      if (app.path == path && !app.name.empty()) return app.name;
    }
  }
  return AppNames::shownName(path, platform::Languages::preferred());
}

// Leaves the name unset; poll() fills it in from the path.
std::optional<ClipSource> ClipboardWatcher::appSource(const platform::RunningApplicationRef& app) {
  if (!app) return std::nullopt;
  ClipSource source;
  source.bundleID = app->bundleIdentifier();
  if (app->bundleURL()) source.path = app->bundleURL()->string();
  return source;
}

ClipSource ClipboardWatcher::resolveClipSource(const std::optional<std::string>& marker,
                                               const std::optional<ClipSource>& frontmost,
                                               platform::Workspace& workspace) {
  // The marker counts only when it names another app than the frontmost one. If both are the same,
  // the frontmost source is returned as it is, with the path it already has; if the frontmost app
  // is unknown or has no identifier, the marker decides.
  if (marker && !marker->empty() && (!frontmost || !frontmost->bundleID || *marker != *frontmost->bundleID)) {
    ClipSource source;
    source.bundleID = *marker;
    if (auto path = workspace.urlForApplication(*marker)) source.path = path->string();
    return source;
  }
  if (frontmost) return *frontmost;
  return {};
}

std::optional<std::string> ClipboardWatcher::utf8Flavour(std::string_view type, const ClipContent::Item& flavours) {
  auto found = flavours.find(type);
  if (found == flavours.end()) return std::nullopt;
  return utf8(found->second);
}

std::optional<std::string> ClipboardWatcher::clipText(ClipKind kind, const ClipContent::Item& flavours) {
  switch (kind) {
    case ClipKind::text: {
      // Plain text that is missing or not UTF-8 gives way to the text taken from the RTF.
      if (auto text = utf8Flavour(UTI::plainText, flavours)) return text;
      auto rtf = flavours.find(UTI::rtf);
      if (rtf != flavours.end()) return rtfPlainText(std::string_view(reinterpret_cast<const char*>(rtf->second.data()), rtf->second.size()));
      return std::nullopt;
    }
    case ClipKind::url:
      if (auto text = utf8Flavour(UTI::url, flavours)) return text;
      return utf8Flavour(UTI::plainText, flavours);
    case ClipKind::color: {
      auto color = flavours.find(UTI::color);
      if (color == flavours.end()) return std::nullopt;
      if (auto text = utf8Flavour(UTI::plainText, flavours)) return text;
      // Other text is preferred to the hex form, and a colour that yields no RGB value still gets
      // a label, so a colour clip has text whenever its colour flavour is there.
      if (auto hex = colorHex(color->second)) return hex;
      return "Color";
    }
    case ClipKind::image:
    case ClipKind::files:
      return std::nullopt;
  }
  return std::nullopt;
}

// Text, links, colours and images are read from the first item alone; files take one entry from
// each item.
std::optional<NewClip> ClipboardWatcher::capturedClip(ClipKind kind, std::span<const std::vector<std::string>> types,
                                                      platform::Pasteboard& pasteboard, const ClipSource& source,
                                                      int thumbnailPixels) {
  if (types.empty()) return std::nullopt;
  const auto& first = types.front();
  switch (kind) {
    case ClipKind::text:
    case ClipKind::url:
    case ClipKind::color: {
      const std::size_t largest = largestKept(kind);
      std::size_t read = 0;
      ClipContent::Item flavours;
      // A type that gives no data is left out, and the clip is built from the flavours that
      // remain.
      for (const auto& type : storedTypes(kind, first)) {
        if (auto data = pasteboard.boundedData(0, type, largest)) {
          read += data->size();
          // Together they are more than a clip may have: the store would refuse it.
          if (read > largest) return std::nullopt;
          flavours[type] = std::move(*data);
        }
      }
      // A large text is read where it lies in its flavour: beside the flavours only the
      // identity holds the bytes again.
      std::optional<std::string> made;
      std::optional<std::string_view> text = textInPlace(kind, flavours);
      if (!text) {
        made = clipText(kind, flavours);
        if (!made) return std::nullopt;
        // From here the view points either into flavours or into made, so both must stay unchanged
        // until it is dropped.
        text = *made;
      }
      std::vector<std::uint8_t> identity;
      auto color = flavours.find(UTI::color);
      // A colour is identified by its own bytes, not its text: two colours that both show as
      // "Color" remain different clips.
      if (kind == ClipKind::color && color != flavours.end()) {
        identity = color->second;
      } else {
        identity.assign(text->begin(), text->end());
      }
      NewClip clip;
      clip.summary = ClipSummary(kind, source, *text);
      // Summary and identity are finished, so the view is let go before the flavours it may point
      // into are moved away.
      text.reset();
      made.reset();
      clip.content.items.push_back(std::move(flavours));
      clip.identity = std::move(identity);
      return clip;
    }
    case ClipKind::image: {
      auto stored = storedTypes(ClipKind::image, first);
      if (stored.empty()) return std::nullopt;
      auto data = pasteboard.boundedData(0, stored.front(), largestKept(ClipKind::image));
      if (!data) return std::nullopt;
      return imageClip(*data, stored.front(), source, thumbnailPixels);
    }
    case ClipKind::files: {
      std::vector<std::string> names, paths;
      ClipContent content;
      // An item without a readable file URL is skipped, and the clip fails only when no item gives
      // a path.
      for (std::size_t i = 0; i < types.size(); ++i) {
        auto data = pasteboard.boundedData(i, UTI::fileURL, largestKept(ClipKind::files));
        if (!data) continue;
        auto url = platform::URL::parse(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
        if (!url) continue;
        auto path = url->filePath();
        if (!path) continue;
        names.push_back(path->filename().string());
        paths.push_back(path->string());
        content.items.push_back(ClipContent::Item{{std::string(UTI::fileURL), std::move(*data)}});
      }
      if (paths.empty()) return std::nullopt;
      // Identity uses full paths, the summary only file names: /a/x.txt and /b/x.txt both show as
      // "x.txt" but are different clips.
      std::string identity = join(paths);
      NewClip clip;
      clip.summary = ClipSummary(ClipKind::files, source, join(names));
      clip.content = std::move(content);
      clip.identity.assign(identity.begin(), identity.end());
      return clip;
    }
  }
  return std::nullopt;
}

std::optional<NewClip> ClipboardWatcher::imageClip(std::span<const std::uint8_t> data, std::string_view type,
                                                   const ClipSource& source, int thumbnailPixels) {
  // Decoding comes first, so bytes that are no readable image never become a clip.
  auto image = platform::Image::fromBytes(data);
  if (!image) return std::nullopt;
  std::vector<std::uint8_t> stored(data.begin(), data.end());
  std::string storedType(type);
  // TIFF is stored as PNG. If encoding fails, the original bytes and type stay together, so the
  // type always matches the data.
  if (type == UTI::tiff) {
    if (auto png = encodeImage(*image, UTI::png)) {
      stored = std::move(*png);
      storedType = UTI::png;
    }
  }
  std::string detail = std::to_string(image->pixelWidth()) + " \u00D7 " + std::to_string(image->pixelHeight());
  std::optional<std::vector<std::uint8_t>> thumbnail;
  // A failed thumbnail leaves the field empty and does not cost the clip.
  if (auto small = imageThumbnail(*image, thumbnailPixels)) thumbnail = encodeImage(*small, UTI::png);
  NewClip clip;
  clip.summary = ClipSummary(ClipKind::image, source, "", detail, std::move(thumbnail));
  // Copies the bytes into the item before the next line moves them into the identity; the other
  // way round the item would be empty. A converted TIFF is thus identified by its PNG bytes.
  clip.content.items.push_back(ClipContent::Item{{storedType, stored}});
  clip.identity = std::move(stored);
  return clip;
}

std::optional<platform::Image> ClipboardWatcher::imageThumbnail(const platform::Image& image, int largestSide) {
  const int width = image.pixelWidth(), height = image.pixelHeight();
  if (width <= 0 || height <= 0 || largestSide <= 0) return std::nullopt;
  // Capped at 1, so small images are not enlarged. With a largest side of 200, 4000 by 1000 gives
  // a factor of 0.05 and a thumbnail of 200 by 50.
  const double factor = std::min(1.0, static_cast<double>(largestSide) / std::max(width, height));
  // A very thin image would round to zero, as a height of 1 does at 0.05, so each side is kept at
  // one pixel or more.
  const int thumbWidth = std::max(1, static_cast<int>(std::lround(width * factor)));
  const int thumbHeight = std::max(1, static_cast<int>(std::lround(height * factor)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, thumbWidth, thumbHeight);
  // Cairo reports failure through a surface in an error state, not a null pointer, and that
  // surface is destroyed too.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_t* cr = cairo_create(surface);
  // Each axis is scaled by its rounded size, so the image fills the thumbnail to its edges. The
  // scale must be set before the source, since Cairo fixes a source's position by the transform in
  // force when it is set.
  cairo_scale(cr, static_cast<double>(thumbWidth) / width, static_cast<double>(thumbHeight) / height);
  cairo_set_source_surface(cr, image.surface(), 0, 0);
  // The filter belongs to the source pattern that the line above created, so it cannot be set
  // earlier.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Finishes pending drawing before the pixels are used outside this Cairo context.
  cairo_surface_flush(surface);
  auto thumbnail = platform::Image::fromSurface(surface);
  cairo_surface_destroy(surface);
  return thumbnail;
}

std::optional<std::string> ClipboardWatcher::colorHex(std::span<const std::uint8_t> data) {
  auto archive = platform::PropertyList::decode(data);
  if (!archive) return std::nullopt;
  const platform::PlistValue* objects = archive->find("$objects");
  if (!objects || !objects->array()) return std::nullopt;
  // The first object with NSRGB data decides: if it holds fewer than three numbers the result is
  // none, and later objects are not tried.
  for (const auto& object : *objects->array()) {
    const platform::PlistValue* rgb = object.find("NSRGB");
    if (!rgb || !rgb->data()) continue;
    // The components as the archive writes them: decimal numbers separated by blanks.
    std::string text(rgb->data()->begin(), rgb->data()->end());
    double components[3];
    std::size_t found = 0;
    const char* at = text.c_str();
    // Ends the text at its first zero byte, so a terminator stored in the archive is not parsed as
    // part of a number.
    const char* end = at + std::strlen(at);
    while (found < 3 && at < end) {
      while (at < end && *at == ' ') ++at;
      // from_chars accepts no leading blanks, which is why they are skipped first, and it reads a
      // decimal point whatever the locale.
      auto [next, error] = std::from_chars(at, end, components[found]);
      if (error != std::errc()) break;
      ++found;
      at = next;
    }
    if (found < 3) return std::nullopt;
    auto channel = [](double value) {
      // Values outside 0 to 1 are clamped, then rounded: "1 0.5 0" gives 255, 128 (from 127.5) and
      // 0, so "#FF8000".
      return static_cast<int>(std::round(std::clamp(value, 0.0, 1.0) * 255.0));
    };
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", channel(components[0]), channel(components[1]),
                  channel(components[2]));
    return std::string(hex);
  }
  return std::nullopt;
}

// Walks the bytes once, tracking groups, control words and text. Whatever may reach the output
// goes through emit, which drops it in a skipped group or as the fallback of a Unicode character.
std::string ClipboardWatcher::rtfPlainText(std::string_view rtf) {
  static constexpr std::string_view skipped[] = {"fonttbl", "colortbl", "stylesheet", "info",   "pict",
                                                 "header",  "footer",   "object",     "themedata", "listtable",
                                                 "listoverridetable", "generator", "expandedcolortbl"};
  std::string out;
  // One entry for each open group, above a bottom entry for text outside any group; true means the
  // group's text is left out.
  std::vector<bool> skipStack{false};
  int unicodeSkip = 1;
  int pendingSkip = 0;
  std::size_t i = 0;
  auto emit = [&](char32_t c) {
    if (skipStack.back()) return;
    if (pendingSkip > 0) {
      --pendingSkip;
      return;
    }
    out += platform::TextServices::utf8(c);
  };
  while (i < rtf.size()) {
    char c = rtf[i];
    if (c == '{') {
      // A nested group inherits the state, so everything inside a skipped table stays out, and the
      // closing brace brings the outer state back.
      skipStack.push_back(skipStack.back());
      ++i;
    } else if (c == '}') {
      // The bottom entry is kept even when closing braces outnumber opening ones, since emit reads
      // the top of the stack.
      if (skipStack.size() > 1) skipStack.pop_back();
      ++i;
    } else if (c == '\\') {
      ++i;
      if (i >= rtf.size()) break;
      char next = rtf[i];
      if (next == '\\' || next == '{' || next == '}') {
        emit(static_cast<unsigned char>(next));
        ++i;
      } else if (next == '\'') {
        // Two hex digits give one character: \'e9 is 233, "é". At a cut-off end nothing is
        // emitted, and the step of three ends the loop.
        unsigned value = 0;
        if (i + 2 < rtf.size() + 0 && std::from_chars(rtf.data() + i + 1, rtf.data() + i + 3, value, 16).ec == std::errc())
          emit(static_cast<char32_t>(value));  // the Western code page's letters are Latin-1's here
        i += 3;
      } else if (next == '*') {
        // Marks a destination that readers may ignore, so the rest of its group is left out.
        skipStack.back() = true;
        ++i;
      } else if (next == '\n' || next == '\r') {
        emit('\n');
        ++i;
      } else if (std::isalpha(static_cast<unsigned char>(next))) {
        std::size_t start = i;
        while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i]))) ++i;
        // A control word is a run of letters, then an optional signed number, then at most one
        // blank that belongs to it: in "\fs24 Hi" the word is "fs", the parameter 24 and the text
        // "Hi".
        std::string_view word = rtf.substr(start, i - start);
        std::optional<long> parameter;
        std::size_t numberStart = i;
        if (i < rtf.size() && (rtf[i] == '-' || std::isdigit(static_cast<unsigned char>(rtf[i])))) {
          ++i;
          while (i < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[i]))) ++i;
          long value = 0;
          if (std::from_chars(rtf.data() + numberStart, rtf.data() + i, value).ec == std::errc()) parameter = value;
        }
        if (i < rtf.size() && rtf[i] == ' ') ++i;
        pendingSkip = 0;
        if (word == "par" || word == "line") {
          emit('\n');
        } else if (word == "tab") {
          emit('\t');
        } else if (word == "uc" && parameter) {
          unicodeSkip = static_cast<int>(std::max(0L, *parameter));
        } else if (word == "u" && parameter) {
          // RTF writes codes above 32767 as negative 16-bit numbers: -4064 becomes 61472.
          long code = *parameter < 0 ? *parameter + 65536 : *parameter;
          emit(code > 0 && code < 0x110000 ? static_cast<char32_t>(code) : U'\uFFFD');
          pendingSkip = unicodeSkip;
        } else if (std::ranges::find(skipped, word) != std::end(skipped)) {
          skipStack.back() = true;
        }
      } else {
        ++i;  // a control symbol we do not show (\~, \-, \_ …)
      }
    } else {
      // Bare line breaks in RTF source only wrap the file; line feeds in the text come from \par,
      // \line or an escaped break.
      if (c != '\n' && c != '\r') emit(static_cast<unsigned char>(c));
      ++i;
    }
  }
  return out;
}

}  // namespace kivo
