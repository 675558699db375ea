/*
 * Draws icons for files, content types, bookmarks and emoji, and keeps the bitmaps in a
 * least-recently-used cache bounded by bytes. A request becomes a key of path, date, size, scale
 * and appearance; icon looks it up, then checks the keys known to have no picture, and only then
 * renders and inserts. The cache, the usage list, the single slots and the byte count describe the
 * same bitmaps, so insert, evict and keepOnly must change them together. Nothing here takes a
 * lock, so calls on one loader must not overlap.
 */
#include "shared/IconLoader.h"

#include <cmath>
#include <filesystem>
#include <iterator>
#include <unordered_set>

#include "platform/foundation/Bundle.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Appearance.h"

namespace kivo {

namespace {

// Shifting the seed makes the result depend on the order of the parts, so swapping points and
// scale gives another hash.
void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

// The shape of a content type: a MIME type, an extension or a dotted identifier.
bool isValidType(const std::string& type) {
  if (type.empty()) return false;
  // The characters are read as unsigned because std::isalnum is undefined for negative values,
  // which bytes of UTF-8 text can be.
  for (unsigned char c : type) {
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '+' && c != '/' && c != '_') return false;
  }
  return true;
}

std::string resolvedPath(const std::string& path) {
  std::error_code error;
  // canonical fails for a path that does not exist; the path is then used as it was given.
  auto resolved = std::filesystem::canonical(path, error);
  return error ? path : resolved.string();
}

std::string mainBundlePath() { return platform::Bundle::main().bundlePath().string(); }

// An emoji is drawn from its text as a 64-point picture: the text at 0.8 of the picture's
// height, centred on its own measured size.
constexpr double emojiSide = 64;

void drawEmoji(platform::GraphicsContext& context, const std::string& text) {
  platform::AttributedString string(text, platform::TextAttributes{platform::Font::system(emojiSide * 0.8), platform::Color::black(), 0});
  platform::Size size = platform::TextLayout::measure(string);
  platform::TextLayout layout(string);
  layout.draw(context, {emojiSide / 2 - size.width / 2, emojiSide / 2 - size.height / 2});
}

}  // namespace

std::size_t IconLoader::KeyHash::operator()(const Key& key) const {
  std::size_t seed = std::hash<std::string>{}(key.identity.path);
  combine(seed, std::hash<double>{}(key.identity.modified.secondsSinceReferenceDate));
  combine(seed, std::hash<double>{}(key.points));
  combine(seed, std::hash<double>{}(key.scale));
  combine(seed, std::hash<std::string>{}(key.appearance));
  return seed;
}

std::size_t IconLoader::SlotHash::operator()(const Slot& slot) const {
  std::size_t seed = std::hash<double>{}(slot.points);
  combine(seed, std::hash<double>{}(slot.scale));
  return seed;
}

std::set<double> IconLoader::cardIconSides() {
  std::set<double> sides;
  // Takes 32/55 of the height and rounds to the nearest even number: 99 gives 57.6, halved 28.8,
  // rounded 29, so 58. The five heights give 58, 70, 80, 92 and 104.
  for (double height : {99.0, 119.0, 139.0, 159.0, 179.0}) sides.insert(2 * std::round(height * 32 / 55 / 2));
  return sides;
}

IconLoader::IconLoader(std::set<double> singleSlotPoints, Sources sources)
    : singleSlotPoints_(std::move(singleSlotPoints)), sources_(std::move(sources)) {}

std::string IconLoader::pathFor(const IconSubject& entry) const {
  switch (entry.kind) {
    case IconSubject::Kind::appleShortcut: return std::string(shortcutsAppPath);
    case IconSubject::Kind::bookmark: return entry.text;
    default: return entry.path;
  }
}

IconLoader::Key IconLoader::cacheKey(const IconRequest& request, double scale, std::string_view appearance) const {
  std::string path = pathFor(request.entry);
  // The app's own icon never depends on a date, so rebuilding the bundle keeps its bitmap.
  platform::PlistDate modified = path == mainBundlePath() ? platform::Dates::distantPast : request.entry.modified;
  // The path is moved only here, after the comparison above has read it. For other subjects a new
  // modification date makes a new key, so a changed file is drawn again.
  return Key{{std::move(path), modified}, request.points, scale, std::string(appearance)};
}

std::optional<IconLoader::Key> IconLoader::singleSlot(double points, double scale) const {
  auto found = singleSlots_.find(Slot{points, scale});
  if (found == singleSlots_.end()) return std::nullopt;
  return found->second;
}

std::optional<platform::Image> IconLoader::icon(const IconRequest& request, std::string_view appearance,
                                                double scale) {
  Key key = cacheKey(request, scale, appearance);
  if (auto found = cache_.find(key); found != cache_.end()) {
    // splice moves the list node without copying it, so the iterator stored with the bitmap stays
    // valid.
    recentlyUsed_.splice(recentlyUsed_.end(), recentlyUsed_, found->second.place);
    return found->second.bitmap;
  }
  // A failed picture lookup is remembered, so it is not repeated on each request; keepOnly forgets
  // the keys it is not asked to keep.
  if (withoutPicture_.contains(key)) return std::nullopt;
  platform::AppearanceRef drawingAppearance = platform::Appearance::named(appearance);
  if (!drawingAppearance) return std::nullopt;
  std::optional<platform::Image> bitmap;
  bool pictureMissing = false;
  drawingAppearance->performAsCurrent([&] { bitmap = render(request, scale, pictureMissing); });
  // Only a missing picture is remembered. A size out of range or a bitmap that could not be made
  // also gives no icon, but is tried again next time.
  if (pictureMissing) withoutPicture_.insert(key);
  if (!bitmap) return std::nullopt;
  insert(*bitmap, key);
  return bitmap;
}

std::optional<platform::Image> IconLoader::sourceImage(const IconRequest& request) {
  const IconSubject& entry = request.entry;
  // A valid type decides alone: if its lookup finds nothing, the path is not tried. An ill-formed
  // type is ignored and the path is used.
  if (entry.iconType && isValidType(*entry.iconType)) {
    return sources_.lookUpType ? sources_.lookUpType(*entry.iconType) : std::nullopt;
  }
  std::string path = pathFor(entry);
  bool own = path == mainBundlePath();
  if (own && ownImage_) return ownImage_;
  std::optional<platform::Image> image = sources_.lookUp ? sources_.lookUp(resolvedPath(path)) : std::nullopt;
  // The app's own picture is kept apart from the cache, so other sizes and keepOnly do not cost
  // another lookup. An empty result is not kept in effect, as the check above then fails and the
  // lookup runs again.
  if (own) ownImage_ = image;
  return image;
}

std::optional<platform::Image> IconLoader::render(const IconRequest& request, double scale, bool& pictureMissing) {
  double side = std::round(request.points * scale);
  // Written as a negated comparison so that NaN is refused too, before the side is cast to int. 32
  // points at scale 1.5 make 48 pixels.
  if (!(side >= 1) || side > platform::Image::kMaxSide) return std::nullopt;
  std::optional<platform::Image> source;
  bool emoji = request.entry.kind == IconSubject::Kind::emoji;
  if (!emoji) {
    source = sourceImage(request);
    if (!source) {
      pictureMissing = true;
      return std::nullopt;
    }
  }
  auto bitmap = platform::BitmapContext::make(static_cast<int>(side), static_cast<int>(side), scale,
                                              platform::Origin::bottomLeft, platform::ColorSpace::displayP3);
  if (!bitmap) return std::nullopt;
  platform::GraphicsContext& context = bitmap->context();
  context.save();
  context.setInterpolationQuality(platform::InterpolationQuality::high);
  if (emoji) {
    // drawEmoji works in a square of 64 units, so a 32-point icon scales the context by 0.5.
    context.scaleBy(request.points / emojiSide, request.points / emojiSide);
    drawEmoji(context, request.entry.text);
  } else {
    context.drawImage(*source, platform::Rect(0, 0, request.points, request.points));
  }
  context.restore();
  return bitmap->makeImage();
}

void IconLoader::insert(const platform::Image& bitmap, const Key& key) {
  // Sizes in this set keep one bitmap per size and scale: a new subject or appearance pushes out
  // the one before it, even when there is room under the byte bound.
  if (singleSlotPoints_.contains(key.points)) {
    Slot slot{key.points, key.scale};
    if (auto held = singleSlots_.find(slot); held != singleSlots_.end() && !(held->second == key)) {
      Key previous = held->second;
      evict(previous);
    }
    singleSlots_.insert_or_assign(slot, key);
  }
  // The key must not be in the cache already, which icon ensures by returning early on a hit.
  // Inserting it twice would leave a second list node and count its bytes twice.
  recentlyUsed_.push_back(key);
  cache_.insert_or_assign(key, Cached{bitmap, std::prev(recentlyUsed_.end())});
  cachedBytes_ += static_cast<std::int64_t>(bitmap.bytesPerRow()) * bitmap.pixelHeight();
  // The key just inserted is last and never evicted here: an icon larger than the bound stays
  // alone until the next insertion.
  while (cachedBytes_ > byteBound && recentlyUsed_.size() >= 2) {
    // A copy is needed: evict erases the list node and reads the key again afterwards, so a
    // reference to the front would dangle.
    Key oldest = recentlyUsed_.front();
    evict(oldest);
  }
}

void IconLoader::evict(const Key& key) {
  auto found = cache_.find(key);
  if (found == cache_.end()) return;
  const platform::Image& bitmap = found->second.bitmap;
  // The bytes are subtracted before the erase because `bitmap` refers into the entry that is about
  // to go.
  cachedBytes_ -= static_cast<std::int64_t>(bitmap.bytesPerRow()) * bitmap.pixelHeight();
  recentlyUsed_.erase(found->second.place);
  cache_.erase(found);
  // The slot is cleared only while it still names this key; another bitmap of the same size and
  // scale keeps its place.
  if (auto held = singleSlots_.find(Slot{key.points, key.scale}); held != singleSlots_.end() && held->second == key) {
    singleSlots_.erase(held);
  }
}

void IconLoader::prepare(const std::vector<IconRequest>& requests, const std::set<double>& scales,
                         std::string_view appearance) {
  for (double scale : scales) {
    // Only the effect on the cache matters here. Later requests count as more recently used, so
    // when the bound is reached the earlier ones go first, and a single-slot size keeps just the
    // last subject per scale.
    for (const auto& request : requests) (void)icon(request, appearance, scale);
  }
}

void IconLoader::keepOnly(const std::vector<IconRequest>& requests, const std::set<double>& scales,
                          std::string_view appearance) {
  std::unordered_set<Key, KeyHash> wanted;
  for (const auto& request : requests) {
    // The keys come from cacheKey, as in icon, so a bitmap made for an older modification date is
    // not wanted and goes.
    for (double scale : scales) wanted.insert(cacheKey(request, scale, appearance));
  }
  std::erase_if(cache_, [&](const auto& entry) { return !wanted.contains(entry.first); });
  std::erase_if(withoutPicture_, [&](const Key& key) { return !wanted.contains(key); });
  // The list and the slots are filtered by what is left in the cache, so the cache has to be
  // filtered first. Nodes that stay are not moved, and the stored iterators remain valid.
  recentlyUsed_.remove_if([&](const Key& key) { return !cache_.contains(key); });
  std::erase_if(singleSlots_, [&](const auto& entry) { return !cache_.contains(entry.second); });
  // The entries were erased without going through evict, so the byte count is added up again from
  // those that remain.
  cachedBytes_ = 0;
  for (const auto& [key, cached] : cache_) {
    cachedBytes_ += static_cast<std::int64_t>(cached.bitmap.bytesPerRow()) * cached.bitmap.pixelHeight();
  }
}

}  // namespace kivo
