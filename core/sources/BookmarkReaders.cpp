#include "core/sources/BookmarkReaders.h"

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

// The Chromium file decoded strictly: a known key of the wrong type spoils the whole file.
struct ChromiumNode {
  std::optional<std::string> type, name, url;
  std::vector<ChromiumNode> children;
};

constexpr int chromiumDepthLimit = 256;

std::optional<ChromiumNode> decodeChromiumNode(const nlohmann::json& value, int depth) {
  if (!value.is_object() || depth > chromiumDepthLimit) return std::nullopt;
  ChromiumNode node;
  for (auto [key, target] : {std::pair{"type", &node.type}, {"name", &node.name}, {"url", &node.url}}) {
    if (const auto* field = member(value, key)) {
      if (!field->is_string()) return std::nullopt;
      *target = field->get<std::string>();
    }
  }
  if (const auto* children = member(value, "children")) {
    if (!children->is_array()) return std::nullopt;
    for (const auto& child : *children) {
      auto decoded = decodeChromiumNode(child, depth + 1);
      if (!decoded) return std::nullopt;
      node.children.push_back(std::move(*decoded));
    }
  }
  return node;
}

void walkChromium(const ChromiumNode& node, std::vector<Bookmark>& into) {
  if (node.type == "url") {
    if (auto bookmark = makeBookmark(node.name, node.url)) into.push_back(std::move(*bookmark));
  }
  for (const auto& child : node.children) walkChromium(child, into);
}

std::string_view text(std::span<const std::uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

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

std::vector<Bookmark> readChromium(std::span<const std::uint8_t> data) {
  auto json = platform::Json::parse(text(data));
  if (!json || !json->is_object()) return {};
  const auto* roots = member(*json, "roots");
  if (roots == nullptr || !roots->is_object()) return {};
  std::map<std::string, ChromiumNode> decoded;
  for (const auto& [name, value] : roots->items()) {
    auto node = decodeChromiumNode(value, 0);
    if (!node) return {};
    decoded.emplace(name, std::move(*node));
  }
  std::vector<Bookmark> bookmarks;
  for (const char* root : {"bookmark_bar", "other", "synced"}) {
    auto found = decoded.find(root);
    if (found != decoded.end()) walkChromium(found->second, bookmarks);
  }
  return bookmarks;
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
  while (sql->sqlite3_step(query) == SQLITE_ROW) {
    const auto* title = reinterpret_cast<const char*>(sql->sqlite3_column_text(query, 0));
    const auto* address = reinterpret_cast<const char*>(sql->sqlite3_column_text(query, 1));
    if (address == nullptr) continue;
    auto url = WebQuery::webURL(address);
    if (!url) continue;
    bookmarks.push_back({trimmed(title == nullptr ? "" : title), std::move(*url)});
  }
  sql->sqlite3_finalize(query);
  sql->sqlite3_close_v2(database);
  return bookmarks;
}

}  // namespace kivo::Bookmarks
