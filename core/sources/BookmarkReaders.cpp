#include "core/sources/BookmarkReaders.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <set>

#include "core/clipboard/SQLiteLibrary.h"
#include "core/search/Hashing.h"
#include "core/sources/WebQuery.h"
#include "platform/foundation/Json.h"

namespace kivo::Bookmarks {

namespace {

bool isTrimmed(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The white space and line breaks beyond ASCII, in UTF-8: next line, no-break space, line and
// paragraph separators, the ideographic space and the other wide spaces.
constexpr std::string_view wideSpaces[] = {"\xC2\x85",     "\xC2\xA0",     "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE3\x80\x80",
                                           "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
                                           "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
                                           "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE1\x9A\x80"};

// Trims white space and line breaks, the Unicode ones included (no-break space, line and
// paragraph separators, next line), as titles come from every kind of editor.
std::string trimmed(std::string_view text) {
  auto leadingWidth = [](std::string_view t) -> std::size_t {
    if (t.empty()) return 0;
    if (isTrimmed(static_cast<unsigned char>(t[0]))) return 1;
    for (auto w : wideSpaces) {
      if (t.starts_with(w)) return w.size();
    }
    return 0;
  };
  auto trailingWidth = [](std::string_view t) -> std::size_t {
    if (t.empty()) return 0;
    if (isTrimmed(static_cast<unsigned char>(t.back()))) return 1;
    for (auto w : wideSpaces) {
      if (t.ends_with(w)) return w.size();
    }
    return 0;
  };
  while (std::size_t width = leadingWidth(text)) text.remove_prefix(width);
  while (std::size_t width = trailingWidth(text)) text.remove_suffix(width);
  return std::string(text);
}

const std::string* plistString(const platform::PlistDictionary& node, std::string_view key) {
  auto found = node.find(key);
  return found == node.end() ? nullptr : found->second.string();
}

std::optional<std::string> jsonString(const nlohmann::json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
  return object.is_object() ? platform::Json::member(object, key) : nullptr;
}

constexpr int chromiumDepthLimit = 256;

std::string_view text(std::span<const std::uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// A file's bytes a piece at a time, as the parser asks for them: one piece in memory, however
// large the file.
class FileChunks {
 public:
  // Gives at most `bytes` of the file (0: all of it).
  FileChunks(platform::FileManager& files, int descriptor, std::uint64_t bytes)
      : files_(files), descriptor_(descriptor), bytes_(bytes) {}
  bool failed() const { return failed_; }
  // The file went on past the bytes given.
  bool cutShort() const { return cutShort_; }

  // The input iterator the parser reads through; the default one is the end.
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    Iterator() = default;
    explicit Iterator(FileChunks* chunks) : chunks_(chunks) {
      if (!chunks_->fill()) chunks_ = nullptr;
    }
    const char& operator*() const { return chunks_->buffer_[chunks_->at_]; }
    Iterator& operator++() {
      if (++chunks_->at_ >= chunks_->length_ && !chunks_->fill()) chunks_ = nullptr;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.chunks_ == b.chunks_; }

   private:
    FileChunks* chunks_ = nullptr;
  };

 private:
  bool fill() {
    at_ = 0;
    length_ = 0;
    std::size_t wanted = buffer_.size();
    bool probing = false;
    if (bytes_ > 0) {
      if (given_ >= bytes_) {
        probing = true;  // one byte more says whether the file goes on
        wanted = 1;
      } else {
        wanted = static_cast<std::size_t>(std::min<std::uint64_t>(wanted, bytes_ - given_));
      }
    }
    auto read = files_.read(descriptor_, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buffer_.data()), wanted));
    if (!read) {
      failed_ = true;
      return false;
    }
    if (probing) {
      cutShort_ = *read > 0;
      return false;
    }
    length_ = *read;
    given_ += length_;
    return length_ > 0;
  }

  platform::FileManager& files_;
  int descriptor_;
  std::array<char, 64 * 1024> buffer_{};
  std::uint64_t bytes_;
  std::uint64_t given_ = 0;
  std::size_t at_ = 0, length_ = 0;
  bool failed_ = false;
  bool cutShort_ = false;
};

// The Chromium store read as it streams past, with no tree of it in memory. A node's known keys
// must hold the right types ("type", "name" and "url" texts, "children" a list of nodes), else
// the whole file is spoilt; a key given twice counts as its last value, as a decoded object
// keeps it. Bookmarks come in the walk's order (a node before its children), the roots in the
// bar-other-synced order; other roots are read, to be judged, but not kept.
class ChromiumStream final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // With a `limit`, at most that many distinct addresses of a root are kept.
  explicit ChromiumStream(std::size_t limit) : limit_(limit) {}

  std::vector<Bookmark> bookmarks() {
    std::vector<Bookmark> all;
    for (int index = 0; index < 3; ++index) {
      auto root = std::ranges::find(roots_, index, &Root::index);
      if (root == roots_.end()) continue;
      for (auto& bookmark : root->bookmarks) all.push_back(std::move(bookmark));
    }
    return all;
  }
  // Every bookmark of the kept roots, kept or not.
  std::size_t seen() const {
    std::size_t count = 0;
    for (const auto& root : roots_) {
      if (root.index >= 0) count += root.seen;
    }
    return count;
  }
  bool failed() const { return failed_; }

  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t) override { return scalar(); }
  bool number_unsigned(number_unsigned_t) override { return scalar(); }
  bool number_float(number_float_t, const string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool string(string_t& value) override {
    if (frames_.empty() || frames_.back().kind != Kind::node) return scalar();
    Node& node = nodes_.back();
    int known = knownKey(key_);
    if (known < 0) return true;
    if (known == childrenKey) {
      node.bad |= bit(known);
      return true;
    }
    node.bad &= ~bit(known);
    node.field(known) = std::move(value);
    return true;
  }

  bool key(string_t& value) override {
    key_ = std::move(value);
    return true;
  }

  bool start_object(std::size_t) override {
    Kind kind = Kind::other;
    if (frames_.empty()) {
      kind = Kind::top;
    } else if (frames_.back().kind == Kind::top && key_ == "roots") {
      kind = Kind::roots;
      roots_.clear();  // a second "roots" replaces the first
    } else if (frames_.back().kind == Kind::roots) {
      kind = Kind::node;
      beginRoot(key_);
    } else if (frames_.back().kind == Kind::children) {
      kind = Kind::node;
    } else if (frames_.back().kind == Kind::node && knownKey(key_) >= 0) {
      nodes_.back().bad |= bit(knownKey(key_));  // an object where a text or a list belongs
    }
    if (kind == Kind::node) {
      if (static_cast<int>(nodes_.size()) > chromiumDepthLimit) return fail();
      Node node;
      node.at = roots_.back().bookmarks.size();
      node.seenBefore = roots_.back().seen;
      nodes_.push_back(std::move(node));
    }
    frames_.push_back({kind});
    return true;
  }

  bool end_object() override {
    Kind kind = frames_.back().kind;
    frames_.pop_back();
    if (kind == Kind::top && !sawRoots_) return fail();
    if (kind == Kind::roots) sawRoots_ = true;
    if (kind != Kind::node) return true;
    Node node = std::move(nodes_.back());
    nodes_.pop_back();
    if (node.bad != 0) return fail();
    if (node.type == "url") keep(node);
    return true;
  }

  bool start_array(std::size_t) override {
    Kind kind = Kind::other;
    if (frames_.empty()) return fail();
    Kind parent = frames_.back().kind;
    if (parent == Kind::roots || parent == Kind::children) return fail();
    if (parent == Kind::top && key_ == "roots") return fail();
    if (parent == Kind::node) {
      int known = knownKey(key_);
      Node& node = nodes_.back();
      if (known == childrenKey) {
        kind = Kind::children;
        node.bad &= ~bit(known);
        // A second list of children replaces the first: its bookmarks go.
        Root& root = roots_.back();
        if (node.sawChildren) {
          if (root.bookmarks.size() > node.at) root.bookmarks.resize(node.at);
          root.seen = node.seenBefore;
        }
        node.sawChildren = true;
      } else if (known >= 0) {
        node.bad |= bit(known);
      }
    }
    frames_.push_back({kind});
    return true;
  }
  bool end_array() override {
    frames_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return fail(); }

 private:
  enum class Kind { other, top, roots, node, children };
  struct Frame {
    Kind kind = Kind::other;
  };
  static constexpr int childrenKey = 3;
  struct Node {
    std::size_t at = 0;  // where its bookmark goes among its root's: before its children's
    std::size_t seenBefore = 0;
    std::optional<std::string> type, name, url;
    unsigned bad = 0;    // known keys whose last value has the wrong type
    bool sawChildren = false;
    std::optional<std::string>& field(int known) { return known == 0 ? type : known == 1 ? name : url; }
  };
  struct Root {
    int index = -1;  // in the bar-other-synced order; -1 for a root that is read but not kept
    std::size_t seen = 0;
    std::vector<Bookmark> bookmarks;
    std::set<std::string> addresses;
  };

  static int knownKey(const std::string& key) {
    if (key == "type") return 0;
    if (key == "name") return 1;
    if (key == "url") return 2;
    if (key == "children") return childrenKey;
    return -1;
  }
  static unsigned bit(int known) { return 1u << known; }

  // Anything but a text, an object or a list: wrong for a node, a root or a node's known key.
  bool scalar() {
    if (frames_.empty()) return fail();
    Kind kind = frames_.back().kind;
    if (kind == Kind::roots || kind == Kind::children) return fail();
    if (kind == Kind::top && key_ == "roots") return fail();
    if (kind == Kind::node && knownKey(key_) >= 0) nodes_.back().bad |= bit(knownKey(key_));
    return true;
  }
  bool fail() {
    failed_ = true;
    return false;
  }

  void beginRoot(const std::string& name) {
    constexpr std::string_view kept[] = {"bookmark_bar", "other", "synced"};
    Root root;
    for (int index = 0; index < 3; ++index) {
      if (name == kept[index]) root.index = index;
    }
    // A root given twice counts as its last.
    for (auto& earlier : roots_) {
      if (root.index >= 0 && earlier.index == root.index) earlier.index = -1;
    }
    roots_.push_back(std::move(root));
  }

  // Counts the node's bookmark. With a limit it is kept while its root holds fewer addresses, and
  // only as the first bookmark of its address: the rows show an address once, by its first title.
  void keep(Node& node) {
    Root& root = roots_.back();
    if (root.index < 0) return;
    auto bookmark = makeBookmark(node.name, node.url);
    if (!bookmark) return;
    ++root.seen;
    if (limit_ > 0) {
      if (root.addresses.size() >= limit_) return;
      if (!root.addresses.insert(bookmark->url.absoluteString()).second) return;
    }
    auto at = static_cast<std::ptrdiff_t>(std::min(node.at, root.bookmarks.size()));
    root.bookmarks.insert(root.bookmarks.begin() + at, std::move(*bookmark));
  }

  std::size_t limit_;
  std::vector<Frame> frames_;
  std::vector<Node> nodes_;
  std::vector<Root> roots_;
  std::string key_;
  bool sawRoots_ = false;
  bool failed_ = false;
};

}  // namespace

std::size_t Bookmark::hash() const {
  std::size_t seed = 0;
  hashAppend(seed, title);
  hashAppend(seed, url.absoluteString());
  return seed;
}

std::optional<Bookmark> makeBookmark(const std::optional<std::string>& title, const std::optional<std::string>& urlText) {
  if (!urlText) return std::nullopt;
  auto url = WebQuery::webURL(*urlText);
  if (!url) return std::nullopt;
  return Bookmark{trimmed(title.value_or("")), std::move(*url)};
}

void walkSafari(const platform::PlistDictionary& node, std::vector<Bookmark>& into) {
  const std::string* type = plistString(node, "WebBookmarkType");
  if (type == nullptr) return;
  if (*type == "WebBookmarkTypeLeaf") {
    std::optional<std::string> title;
    auto uri = node.find("URIDictionary");
    if (uri != node.end() && uri->second.dictionary() != nullptr) {
      if (const std::string* found = plistString(*uri->second.dictionary(), "title")) title = *found;
    }
    std::optional<std::string> address;
    if (const std::string* found = plistString(node, "URLString")) address = *found;
    if (auto bookmark = makeBookmark(title, address)) into.push_back(std::move(*bookmark));
  } else if (*type == "WebBookmarkTypeList") {
    const std::string* title = plistString(node, "Title");
    if (title != nullptr && *title == "com.apple.ReadingList") return;
    auto children = node.find("Children");
    if (children == node.end() || children->second.array() == nullptr) return;
    const auto& list = *children->second.array();
    for (const auto& child : list) {
      if (child.dictionary() == nullptr) return;  // one stray element leaves the list without children
    }
    for (const auto& child : list) walkSafari(*child.dictionary(), into);
  }
}

std::vector<Bookmark> readSafari(std::span<const std::uint8_t> data) {
  auto list = platform::PropertyList::decode(data);
  if (!list || list->dictionary() == nullptr) return {};
  std::vector<Bookmark> bookmarks;
  walkSafari(*list->dictionary(), bookmarks);
  return bookmarks;
}

platform::FileResult<std::vector<Bookmark>> readChromiumFile(platform::FileManager& files, const std::string& path,
                                                             ReadLimit& limit) {
  auto opened = files.open(path, O_RDONLY | O_CLOEXEC, 0);
  if (!opened) return std::unexpected(opened.error());
  FileChunks chunks(files, *opened, limit.bytes);
  ChromiumStream stream(limit.limit);
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(FileChunks::Iterator(&chunks), FileChunks::Iterator(), &stream);
  } catch (const std::exception&) {
    parsed = false;
  }
  files.close(*opened);
  limit.seen = 0;
  // A file cut short ends in the middle: what it held up to there stands, as judged.
  if (chunks.cutShort()) {
    limit.cutShort = true;
  } else if (!parsed || stream.failed() || chunks.failed()) {
    return std::vector<Bookmark>{};
  }
  limit.seen = stream.seen();
  return stream.bookmarks();
}

std::vector<Bookmark> readChromium(std::span<const std::uint8_t> data) {
  ChromiumStream stream(0);
  std::string_view bytes = text(data);
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(bytes.begin(), bytes.end(), &stream);
  } catch (const std::exception&) {
    parsed = false;
  }
  if (!parsed || stream.failed()) return {};
  return stream.bookmarks();
}

std::vector<std::pair<const nlohmann::json*, const nlohmann::json*>> pairs(std::string_view key,
                                                                        const nlohmann::json& dictionary) {
  std::vector<std::pair<const nlohmann::json*, const nlohmann::json*>> result;
  const auto* array = member(dictionary, key);
  if (array == nullptr || !array->is_array()) return result;
  for (std::size_t index = 0; index + 1 < array->size(); index += 2) {
    result.emplace_back(&(*array)[index], &(*array)[index + 1]);
  }
  return result;
}

void walkArcItem(const std::string& id, const ArcItems& items, std::set<std::string>& visited,
                 std::vector<Bookmark>& into) {
  auto item = items.find(id);
  if (item == items.end()) return;
  const auto* children = member(*item->second, "childrenIds");
  if (children == nullptr || !children->is_array()) return;
  for (const auto& childValue : *children) {
    if (!childValue.is_string()) return;  // the list is read only when every id is a string
  }
  for (const auto& childValue : *children) {
    std::string child = childValue.get<std::string>();
    if (!visited.insert(child).second) continue;
    auto recorded = items.find(child);
    if (recorded == items.end()) continue;
    const auto* data = member(*recorded->second, "data");
    const auto* tab = data == nullptr ? nullptr : member(*data, "tab");
    if (tab != nullptr && tab->is_object()) {
      auto title = jsonString(member(*recorded->second, "title"));
      if (!title) title = jsonString(member(*tab, "savedTitle"));
      if (auto bookmark = makeBookmark(title, jsonString(member(*tab, "savedURL")))) into.push_back(std::move(*bookmark));
    }
    walkArcItem(child, items, visited, into);
  }
}

std::vector<Bookmark> readArc(std::span<const std::uint8_t> data) {
  auto json = platform::Json::parse(text(data));
  if (!json || !json->is_object()) return {};
  const auto* sidebar = member(*json, "sidebar");
  if (sidebar == nullptr || !sidebar->is_object()) return {};
  const auto* containers = member(*sidebar, "containers");
  if (containers == nullptr || !containers->is_array()) return {};
  for (const auto& container : *containers) {
    if (!container.is_object()) return {};
  }
  const nlohmann::json* container = nullptr;
  for (const auto& candidate : *containers) {
    if (candidate.contains("items")) {
      container = &candidate;
      break;
    }
  }
  if (container == nullptr) return {};

  ArcItems items;
  for (auto [key, value] : pairs("items", *container)) {
    if (key->is_string() && value->is_object()) items[key->get<std::string>()] = value;
  }
  std::vector<std::string> roots;
  for (auto [first, second] : pairs("topAppsContainerIDs", *container)) {
    (void)first;
    if (second->is_string()) roots.push_back(second->get<std::string>());
  }
  for (auto [first, space] : pairs("spaces", *container)) {
    (void)first;
    if (!space->is_object()) continue;
    const auto* ids = member(*space, "containerIDs");
    if (ids == nullptr || !ids->is_array() || ids->size() <= 1) continue;
    for (auto [kind, id] : pairs("containerIDs", *space)) {
      if (kind->is_string() && kind->get<std::string>() == "pinned" && id->is_string()) {
        roots.push_back(id->get<std::string>());
      }
    }
  }
  std::set<std::string> visited;
  std::vector<Bookmark> bookmarks;
  for (const auto& root : roots) walkArcItem(root, items, visited, bookmarks);
  return bookmarks;
}

std::vector<Bookmark> readFirefox(const std::string& path) {
  ReadLimit none;
  return readFirefox(path, none);
}

std::vector<Bookmark> readFirefox(const std::string& path, ReadLimit& limit) {
  static constexpr const char* statement =
      "WITH RECURSIVE tree(id, fk, title, sort) AS (\n"
      "    SELECT id, fk, title,\n"
      "           CASE guid WHEN 'toolbar_____' THEN '0' WHEN 'menu________' THEN '1'\n"
      "                     WHEN 'unfiled_____' THEN '2' ELSE '3' END\n"
      "    FROM moz_bookmarks\n"
      "    WHERE guid IN ('toolbar_____', 'menu________', 'unfiled_____', 'mobile______')\n"
      "    UNION ALL\n"
      "    SELECT b.id, b.fk, b.title, tree.sort || '.' || printf('%08d', b.position)\n"
      "    FROM moz_bookmarks b JOIN tree ON b.parent = tree.id\n"
      ")\n"
      "SELECT tree.title, p.url FROM tree JOIN moz_places p ON p.id = tree.fk\n"
      "ORDER BY tree.sort";
  if (path.empty() || path.front() != '/') return {};
  const SQLiteLibrary* sql = SQLiteLibrary::shared();
  if (sql == nullptr) return {};
  std::string uri = "file:" + platform::PercentEncoding::encode(path, platform::CharacterSet::urlPathAllowed()) +
                    "?immutable=1";
  sqlite3* database = nullptr;
  if (sql->sqlite3_open_v2(uri.c_str(), &database, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
    sql->sqlite3_close_v2(database);
    return {};
  }
  sqlite3_stmt* query = nullptr;
  if (sql->sqlite3_prepare_v2(database, statement, -1, &query, nullptr) != SQLITE_OK) {
    sql->sqlite3_finalize(query);
    sql->sqlite3_close_v2(database);
    return {};
  }
  std::vector<Bookmark> bookmarks;
  std::set<std::string> addresses;
  limit.seen = 0;
  while (sql->sqlite3_step(query) == SQLITE_ROW) {
    const auto* title = reinterpret_cast<const char*>(sql->sqlite3_column_text(query, 0));
    const auto* address = reinterpret_cast<const char*>(sql->sqlite3_column_text(query, 1));
    if (address == nullptr) continue;
    auto url = WebQuery::webURL(address);
    if (!url) continue;
    ++limit.seen;
    if (limit.limit > 0) {
      // Counted, but kept only as the first of its address, while the first `limit` are not all found.
      if (addresses.size() >= limit.limit || !addresses.insert(url->absoluteString()).second) continue;
    }
    bookmarks.push_back({trimmed(title == nullptr ? "" : title), std::move(*url)});
  }
  sql->sqlite3_finalize(query);
  sql->sqlite3_close_v2(database);
  return bookmarks;
}

}  // namespace kivo::Bookmarks
