// Checks over the whole repository's sources, read through KIVO_SOURCE_DIR: the libraries include
// one another only along the arrows of the repository's map, and every function a header offers
// that answers a std::expected is [[nodiscard]], so that the compiler refuses a dropped failure.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Source {
  std::string path;  // from the repository root, with "/"
  std::string text;
};

// The folders that hold the libraries and programs; everything else (the build, scripts, the
// benchmarks, which each link one library) is left out.
const std::set<std::string> kTopFolders = {"platform", "core",          "design", "QorApp",
                                           "shared",   "window-engine", "Kivo",   "KivoSettings"};

fs::path root() { return fs::path(KIVO_SOURCE_DIR); }

std::vector<Source> sources() {
  std::vector<Source> out;
  for (const std::string& top : kTopFolders) {
    if (!fs::is_directory(root() / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root() / top)) {
      auto extension = entry.path().extension();
      if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
      std::ifstream stream(entry.path(), std::ios::binary);
      std::stringstream text;
      text << stream.rdbuf();
      out.push_back({fs::relative(entry.path(), root()).generic_string(), text.str()});
    }
  }
  std::sort(out.begin(), out.end(), [](const Source& a, const Source& b) { return a.path < b.path; });
  return out;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// ---------------------------------------------------------------------------------------------
// Includes

struct Include {
  int line;
  std::string path;  // resolved from the repository root
};

std::vector<Include> includesOf(const Source& source) {
  static const std::regex directive(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<Include> out;
  std::istringstream lines(source.text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    std::smatch match;
    if (!std::regex_search(line, match, directive)) continue;
    std::string named = match[1];
    std::string first = named.substr(0, named.find('/'));
    if (kTopFolders.contains(first) && fs::exists(root() / named)) {
      out.push_back({number, named});
    } else {
      // A name beside the including file.
      fs::path beside = (fs::path(source.path).parent_path() / named).lexically_normal();
      out.push_back({number, beside.generic_string()});
    }
  }
  return out;
}

// The library a file belongs to: "platform/ui", "core", "design", … Design's value headers
// (those that need nothing but the standard library, the Foundation stand-in and one another)
// form "design values", the one part of design that the core may see.
class Areas {
 public:
  explicit Areas(const std::vector<Source>& all) {
    for (const Source& source : all) includes_[source.path] = includesOf(source);
  }

  const std::vector<Include>& includes(const std::string& path) const {
    static const std::vector<Include> none;
    auto found = includes_.find(path);
    return found == includes_.end() ? none : found->second;
  }

  std::string of(const std::string& path) {
    std::string first = path.substr(0, path.find('/'));
    if (first == "platform") {
      std::string rest = path.substr(first.size() + 1);
      return "platform/" + rest.substr(0, rest.find('/'));
    }
    if (first == "design" && path.ends_with(".h") && isDesignValue(path)) return "design values";
    return first;
  }

 private:
  bool isDesignValue(const std::string& path) {
    if (auto known = values_.find(path); known != values_.end()) return known->second;
    values_[path] = false;  // a cycle is no value header
    bool value = true;
    for (const Include& include : includes(path)) {
      if (startsWith(include.path, "platform/foundation/")) continue;
      if (startsWith(include.path, "design/") && include.path.ends_with(".h") && isDesignValue(include.path)) continue;
      value = false;
    }
    return values_[path] = value;
  }

  std::map<std::string, std::vector<Include>> includes_;
  std::map<std::string, bool> values_;
};

// What each library may use directly, as the repository's map draws it; what a library may
// include is what it uses and all that those use in turn.
const std::map<std::string, std::vector<std::string>> kUses = {
    {"platform/foundation", {}},
    {"platform/ipc", {"platform/foundation"}},
    {"platform/security", {"platform/foundation"}},
    {"platform/graphics", {"platform/foundation"}},
    {"platform/x11", {"platform/foundation"}},
    {"platform/ui", {"platform/ipc", "platform/security", "platform/graphics", "platform/x11"}},
    {"platform/system", {"platform/ipc", "platform/security", "platform/graphics", "platform/x11"}},
    {"design values", {"platform/foundation"}},
    {"core", {"platform/foundation", "platform/security", "design values"}},
    {"design", {"design values", "platform/ui", "platform/graphics"}},
    {"QorApp", {"design", "platform/ui"}},
    {"shared", {"design", "platform/ui", "platform/graphics"}},
    {"window-engine", {"core", "platform/system"}},
    {"Kivo", {"core", "design", "QorApp", "shared", "window-engine", "platform/ui", "platform/system", "platform/ipc"}},
    {"KivoSettings", {"core", "QorApp", "shared", "platform/ui", "platform/ipc", "platform/system"}},
};

std::set<std::string> reachable(const std::string& area) {
  std::set<std::string> out{area};
  std::vector<std::string> pending{area};
  while (!pending.empty()) {
    std::string next = pending.back();
    pending.pop_back();
    auto uses = kUses.find(next);
    if (uses == kUses.end()) continue;
    for (const std::string& used : uses->second)
      if (out.insert(used).second) pending.push_back(used);
  }
  return out;
}

std::string listed(const std::set<std::string>& areas) {
  std::string out;
  for (const std::string& area : areas) out += (out.empty() ? "" : ", ") + area;
  return out;
}

TEST(RepositoryLayering, IncludesFollowTheArrowsBetweenLibraries) {
  std::vector<Source> all = sources();
  ASSERT_GT(all.size(), 100u) << "the sources were not found under " << KIVO_SOURCE_DIR;
  Areas areas(all);
  std::vector<std::string> broken;
  for (const Source& source : all) {
    std::string from = areas.of(source.path);
    if (!kUses.contains(from)) continue;
    std::set<std::string> allowed = reachable(from);
    for (const Include& include : areas.includes(source.path)) {
      std::string to = areas.of(include.path);
      if (!kUses.contains(to)) continue;  // not one of the libraries
      // A test may start another program the way that program's own tests do: the helpers in a
      // tests/support folder link no library code of theirs.
      if (source.path.find("/tests/") != std::string::npos && include.path.find("/tests/support/") != std::string::npos) {
        continue;
      }
      std::string where = source.path + ":" + std::to_string(include.line) + ": includes " + include.path + ": ";
      if (!allowed.contains(to)) {
        broken.push_back(where + from + " may include only " + listed(allowed));
      } else if (from == "window-engine" && to == "core" && !startsWith(include.path, "core/models/")) {
        broken.push_back(where + "the window engine may use only the core's models");
      }
    }
  }
  std::string report;
  for (const std::string& line : broken) report += line + "\n";
  EXPECT_TRUE(broken.empty()) << broken.size() << " includes cross the arrows between libraries:\n" << report;
}

// The lines of a program's files below its app/ folder (the program's entry and the tests left
// out) that include a file of app/.
std::vector<std::string> includesOfTheStartFromBelow(const std::vector<Source>& all, const std::string& program) {
  const std::string start = program + "/app/";
  std::vector<std::string> broken;
  for (const Source& source : all) {
    if (!startsWith(source.path, program + "/") || startsWith(source.path, start) ||
        source.path == program + "/main.cpp" || source.path.find("/tests/") != std::string::npos) {
      continue;
    }
    for (const Include& include : includesOf(source)) {
      if (startsWith(include.path, start)) {
        broken.push_back(source.path + ":" + std::to_string(include.line) + ": includes " + include.path);
      }
    }
  }
  return broken;
}

std::string reportOf(const std::vector<std::string>& broken) {
  std::string report;
  for (const std::string& line : broken) report += line + "\n";
  return report;
}

// Inside Kivo, app/ starts and assembles the program: the launcher, the panel, the services and
// the window glue below it are handed what they need and never reach up into it. Only the
// program's entry and the tests see the whole.
TEST(RepositoryLayering, NothingBelowKivosStartIncludesIt) {
  std::vector<std::string> broken = includesOfTheStartFromBelow(sources(), "Kivo");
  EXPECT_TRUE(broken.empty()) << broken.size() << " files below Kivo/app include it:\n" << reportOf(broken);
}

// So it is in KivoSettings: app/ holds the program's start, its delegate, the window that hosts
// the pages and the tour's wiring, and the pages, the intro and the controls below it are handed
// what they need.
TEST(RepositoryLayering, NothingBelowKivoSettingsStartIncludesIt) {
  std::vector<std::string> broken = includesOfTheStartFromBelow(sources(), "KivoSettings");
  EXPECT_TRUE(broken.empty()) << broken.size() << " files below KivoSettings/app include it:\n" << reportOf(broken);
}

// KivoSettings' folders stand in floors, each including only its own and those below it: the
// bridge client (client/) and the controls every page and the setup share (controls/) at the
// bottom, side by side; the feature pages (pages/) and the intro, the tour and the setup
// (intro/) on them, neither using the other; app/ on top. A new folder takes its place here.
const std::map<std::string, std::set<std::string>> kSettingsFloors = {
    {"client", {}},
    {"controls", {}},
    {"pages", {"client", "controls"}},
    {"intro", {"client", "controls"}},
    {"app", {"client", "controls", "pages", "intro"}},
};

TEST(RepositoryLayering, KivoSettingsFloorsIncludeOnlyWhatIsBelowThem) {
  std::vector<std::string> broken;
  auto floorOf = [](const std::string& path) -> std::optional<std::string> {
    std::string rest = path.substr(std::string("KivoSettings/").size());
    if (rest.find('/') == std::string::npos) return std::nullopt;  // the program's entry
    return rest.substr(0, rest.find('/'));
  };
  for (const Source& source : sources()) {
    if (!startsWith(source.path, "KivoSettings/") || startsWith(source.path, "KivoSettings/tests/")) continue;
    std::optional<std::string> from = floorOf(source.path);
    if (!from) continue;
    auto floor = kSettingsFloors.find(*from);
    if (floor == kSettingsFloors.end()) {
      broken.push_back(source.path + ": KivoSettings/" + *from + " is no floor of the program");
      continue;
    }
    for (const Include& include : includesOf(source)) {
      if (!startsWith(include.path, "KivoSettings/")) continue;
      std::optional<std::string> to = floorOf(include.path);
      if (!to || *to == *from || floor->second.contains(*to)) continue;
      broken.push_back(source.path + ":" + std::to_string(include.line) + ": includes " + include.path + ": " +
                       *from + "/ may include only " + (floor->second.empty() ? "itself" : listed(floor->second)));
    }
  }
  EXPECT_TRUE(broken.empty()) << broken.size() << " includes in KivoSettings reach up or across its floors:\n"
                              << reportOf(broken);
}

// ---------------------------------------------------------------------------------------------
// [[nodiscard]] on functions answering std::expected

// The text with comments, literals and preprocessor lines blanked out (line breaks kept), so
// that only declarations are left to read.
std::string code(const std::string& text) {
  std::string out = text;
  enum class State { code, line, block, string, character, raw } state = State::code;
  std::string rawEnd;
  bool lineStart = true;
  for (size_t i = 0; i < out.size(); ++i) {
    char c = out[i];
    char next = i + 1 < out.size() ? out[i + 1] : '\0';
    switch (state) {
      case State::code:
        if (lineStart && c == '#') {
          // A directive, with its continued lines.
          while (i < out.size() && !(out[i] == '\n' && out[i - 1] != '\\')) {
            if (out[i] != '\n') out[i] = ' ';
            ++i;
          }
          lineStart = true;
          continue;
        }
        if (c == '/' && next == '/') state = State::line, out[i] = ' ';
        else if (c == '/' && next == '*') state = State::block, out[i] = ' ';
        else if (c == 'R' && next == '"' && (i == 0 || !std::isalnum(static_cast<unsigned char>(out[i - 1])))) {
          size_t open = out.find('(', i);
          rawEnd = ")" + out.substr(i + 2, open - i - 2) + "\"";
          state = State::raw;
          i = open;
        } else if (c == '"') state = State::string;
        else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(out[i - 1])))) state = State::character;
        break;
      case State::line:
        if (c == '\n') state = State::code;
        else out[i] = ' ';
        break;
      case State::block:
        if (c == '*' && next == '/') state = State::code, out[i] = out[i + 1] = ' ', ++i;
        else if (c != '\n') out[i] = ' ';
        break;
      case State::string:
      case State::character:
        if (c == '\\') out[i] = ' ', out[i + 1] = out[i + 1] == '\n' ? '\n' : ' ', ++i;
        else if ((state == State::string && c == '"') || (state == State::character && c == '\'')) state = State::code;
        else if (c != '\n') out[i] = ' ';
        break;
      case State::raw:
        if (out.compare(i, rawEnd.size(), rawEnd) == 0) {
          i += rawEnd.size() - 1;
          state = State::code;
        } else if (c != '\n') {
          out[i] = ' ';
        }
        break;
    }
    if (c == '\n') lineStart = true;
    else if (!std::isspace(static_cast<unsigned char>(c))) lineStart = false;
  }
  return out;
}

struct Statement {
  int line;
  std::string text;  // white space collapsed
  bool visible;      // at namespace scope, or public in a class
};

// Splits a header into the statements that could declare something: what comes before each
// ";" or "{" outside function bodies and other blocks, with whether it is public.
std::vector<Statement> statementsOf(const std::string& text) {
  struct Scope {
    enum Kind { space, type, block } kind;
    bool publicAccess;
  };
  std::vector<Scope> scopes{{Scope::space, true}};
  std::vector<Statement> out;
  std::string current;
  int line = 1, start = 1;
  int parentheses = 0;
  auto flush = [&] {
    std::string collapsed;
    for (char c : current) {
      if (std::isspace(static_cast<unsigned char>(c))) {
        if (!collapsed.empty() && collapsed.back() != ' ') collapsed += ' ';
      } else {
        collapsed += c;
      }
    }
    while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
    current.clear();
    return collapsed;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') ++line;
    bool inBlock = scopes.back().kind == Scope::block;
    if (!inBlock && current.find_first_not_of(" \t\n") == std::string::npos && !std::isspace(static_cast<unsigned char>(c)))
      start = line;
    if (c == '(') ++parentheses;
    if (c == ')') --parentheses;
    if (c == '{' && parentheses == 0) {
      std::string head = flush();
      if (inBlock) {
        scopes.push_back({Scope::block, false});
        continue;
      }
      static const std::regex typeHead(R"((^|[ >])(class|struct|union) [^(]*$)");
      static const std::regex enumHead(R"((^|[ ])enum( |$))");
      if (startsWith(head, "namespace") || startsWith(head, "extern \"")) {
        scopes.push_back({Scope::space, true});
      } else if (std::regex_search(head, typeHead) && !std::regex_search(head, enumHead)) {
        bool isClass = std::regex_search(head, std::regex(R"((^|[ >])class )"));
        scopes.push_back({Scope::type, !isClass});
      } else {
        // A function's body (its head is a declaration too) or an initializer.
        out.push_back({start, head, scopes.back().publicAccess});
        scopes.push_back({Scope::block, false});
      }
      continue;
    }
    if (c == '}' && parentheses == 0) {
      flush();
      if (scopes.size() > 1) scopes.pop_back();
      continue;
    }
    if (inBlock) continue;
    if (c == ';' && parentheses == 0) {
      out.push_back({start, flush(), scopes.back().publicAccess});
      continue;
    }
    if (c == ':' && scopes.back().kind == Scope::type && (i + 1 >= text.size() || text[i + 1] != ':') &&
        (i == 0 || text[i - 1] != ':')) {
      std::string label = current;
      label.erase(0, label.find_first_not_of(" \t\n"));
      label.erase(label.find_last_not_of(" \t\n") + 1);
      if (label == "public" || label == "private" || label == "protected") {
        scopes.back().publicAccess = label == "public";
        current.clear();
        continue;
      }
    }
    current += c;
  }
  return out;
}

// Skips a balanced "<…>" starting at `at`; answers the position after it.
size_t afterAngles(const std::string& text, size_t at) {
  int depth = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] == '<') ++depth;
    if (text[i] == '>' && --depth == 0) return i + 1;
  }
  return std::string::npos;
}

// The names that stand for std::expected: the aliases that headers declare for it.
std::set<std::string> expectedAliases(const std::vector<Statement>& statements) {
  std::set<std::string> names;
  static const std::regex alias(R"(^(template ?<.*> ?)?using (\w+) ?= ?(std::expected|[\w:]+) ?<)");
  for (bool grew = true; grew;) {
    grew = false;
    for (const Statement& statement : statements) {
      std::smatch match;
      if (!std::regex_search(statement.text, match, alias)) continue;
      std::string target = match[3];
      std::string bare = target.substr(target.rfind(':') == std::string::npos ? 0 : target.rfind(':') + 1);
      if ((target == "std::expected" || names.contains(bare)) && names.insert(match[2]).second) grew = true;
    }
  }
  return names;
}

// The function a statement declares when it answers a std::expected (or an alias of it) and
// lacks [[nodiscard]]; none otherwise.
std::optional<std::string> unmarkedFunction(const std::string& statement, const std::set<std::string>& aliases) {
  std::string text = statement;
  if (startsWith(text, "template")) {
    size_t end = afterAngles(text, text.find('<'));
    if (end == std::string::npos) return std::nullopt;
    text = text.substr(end);
    text.erase(0, text.find_first_not_of(' '));
  }
  bool marked = false;
  for (bool stripped = true; stripped;) {
    stripped = false;
    if (startsWith(text, "[[")) {
      size_t end = text.find("]]");
      if (end == std::string::npos) return std::nullopt;
      marked = marked || text.substr(0, end).find("nodiscard") != std::string::npos;
      text = text.substr(end + 2);
      stripped = true;
    }
    for (const char* specifier : {"static ", "virtual ", "inline ", "constexpr ", "explicit ", "extern ", "const "}) {
      if (startsWith(text, specifier)) {
        text = text.substr(std::string_view(specifier).size());
        stripped = true;
      }
    }
    text.erase(0, text.find_first_not_of(' '));
  }
  if (startsWith(text, "friend ") || startsWith(text, "using ") || startsWith(text, "typedef ")) return std::nullopt;
  // The return type: std::expected<…> or an alias, possibly qualified by a namespace.
  static const std::regex typeName(R"(^((\w+::)*)(\w+))");
  std::smatch match;
  if (!std::regex_search(text, match, typeName)) return std::nullopt;
  bool isExpected = match[1].str() + match[3].str() == "std::expected";
  if (!isExpected && !aliases.contains(match[3])) return std::nullopt;
  size_t typeEnd = static_cast<size_t>(match[0].length());
  size_t angle = text.find_first_not_of(' ', typeEnd);
  if (angle != std::string::npos && text[angle] == '<') typeEnd = afterAngles(text, angle);
  else if (isExpected) return std::nullopt;
  if (typeEnd == std::string::npos) return std::nullopt;
  static const std::regex name(R"(^ ?[&*]? ?(~?\w+) ?\()");
  std::string rest = text.substr(typeEnd);
  if (!std::regex_search(rest, match, name)) return std::nullopt;  // a variable, or a member defined elsewhere
  if (marked) return std::nullopt;
  return match[1].str();
}

TEST(RepositoryLayering, FunctionsAnsweringExpectedAreNodiscard) {
  std::vector<Source> all = sources();
  Areas areas(all);
  std::map<std::string, std::vector<Statement>> headers;
  for (const Source& source : all)
    if (source.path.ends_with(".h")) headers[source.path] = statementsOf(code(source.text));
  // An alias counts where it is seen: in its own header and in those that include it.
  auto aliasesSeenIn = [&](const std::string& header) {
    std::vector<Statement> seen;
    std::set<std::string> visited{header};
    std::vector<std::string> pending{header};
    while (!pending.empty()) {
      std::string next = pending.back();
      pending.pop_back();
      if (auto found = headers.find(next); found != headers.end())
        seen.insert(seen.end(), found->second.begin(), found->second.end());
      for (const Include& include : areas.includes(next))
        if (visited.insert(include.path).second) pending.push_back(include.path);
    }
    return expectedAliases(seen);
  };
  ASSERT_TRUE(aliasesSeenIn("platform/foundation/FileManager.h").contains("FileResult"))
      << "the alias of the file manager's results is not recognised";
  std::vector<std::string> broken;
  for (const auto& [path, statements] : headers) {
    // Test helpers are no library's offer to its users.
    if (path.find("/tests/") != std::string::npos) continue;
    std::set<std::string> aliases = aliasesSeenIn(path);
    for (const Statement& statement : statements) {
      if (!statement.visible) continue;
      if (auto function = unmarkedFunction(statement.text, aliases))
        broken.push_back(path + ":" + std::to_string(statement.line) + ": " + *function +
                         " answers a std::expected but is not [[nodiscard]]");
    }
  }
  std::string report;
  for (const std::string& line : broken) report += line + "\n";
  EXPECT_TRUE(broken.empty()) << broken.size() << " functions may have their failure dropped:\n" << report;
}

// The scanner itself, on a small header that holds each form it must tell apart.
TEST(RepositoryLayering, TheScanTellsDeclarationsApart) {
  const std::string header = R"(
#include "x.h"
namespace platform {
template <typename T>
using Result = std::expected<T, int>;
using Answer = Result<bool>;
// std::expected<int, int> commented(int);
std::expected<int, int> bare(int);
[[nodiscard]] std::expected<int, int> marked(int);
[[nodiscard]] static Result<void> markedAlias();
Answer viaAlias(const char* text = "std::expected<int, int> no(int);");
class Thing final {
 public:
  virtual std::expected<void, int> open() = 0;
  std::optional<int> other();
  std::expected<int, int> value_;
 private:
  std::expected<int, int> hidden();
 public:
  template <typename U> std::expected<U, int> templated(U u) { return helper(u); }
};
struct Open {
  std::expected<int, int> inStruct() const;
};
inline std::expected<int, int> Thing::defined() { return 1; }
}
)";
  auto statements = statementsOf(code(header));
  auto aliases = expectedAliases(statements);
  EXPECT_EQ(aliases, (std::set<std::string>{"Answer", "Result"}));
  std::vector<std::pair<int, std::string>> found;
  for (const Statement& statement : statements)
    if (statement.visible)
      if (auto function = unmarkedFunction(statement.text, aliases)) found.emplace_back(statement.line, *function);
  EXPECT_EQ(found, (std::vector<std::pair<int, std::string>>{
                       {8, "bare"}, {11, "viaAlias"}, {14, "open"}, {20, "templated"}, {23, "inStruct"}}));
}

}  // namespace
