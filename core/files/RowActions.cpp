/*
 * Decides which actions a search row offers and what they act on. An ActionTarget is first derived
 * from the row's opening, and an ActionFacts gathers what is known about the surroundings; list()
 * then combines the row's verb, the target and the facts into the ordered menu. The target's
 * accessors later supply the paths, URLs and copied text for a chosen action. Row and target are
 * passed to list() separately and are not checked against each other, so both must describe the
 * same row.
 */
#include "core/files/RowActions.h"

#include <filesystem>

#include "core/search/Overloaded.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/URL.h"

namespace kivo {
namespace {

// "~" expanded and "." and ".." steps resolved, as the platform standardises a path.
std::string standardized(const std::string& path) {
  std::string expanded = path;
  std::string home = platform::Folders::home().string();
  if (expanded == "~") {
    expanded = home;
  } else if (expanded.starts_with("~/")) {
    // Dropping one character removes the tilde and keeps the slash: with the home "/home/u", "~/a"
    // becomes "/home/u/a". A form such as "~name/a" matches neither branch and stays as it is.
    expanded = home + expanded.substr(1);
  }
  // Works on the text alone, so links are not followed and the path need not exist. Normalising
  // keeps a trailing slash, which the loop below strips so that "/x/A.app/" and "/x/A.app" compare
  // equal; its size check keeps the root "/" from becoming empty.
  std::string result = std::filesystem::path(expanded).lexically_normal().string();
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

}  // namespace

// An opening that matches no branch leaves the target as Other, for which list() offers the
// primary action alone. For path openings the text is taken from the row's entry, not from the
// opening.
ActionTarget::ActionTarget(const SearchResult& row) : value(Other{}) {
  const Opening& opening = row.entry.opens;
  if (opening.is<Opening::Path>()) {
    // The desktop's applications are its desktop entries; their rows act on the program, never
    // on the entry file (no rename, move or trash of a .desktop file).
    if (AppEntry::isAppBundle(row.entry.path) || row.entry.path.ends_with(".desktop")) {
      value = Application{row.entry.path};
    } else {
      value = File{row.entry.path};
    }
  } else if (const auto* files = opening.as<Opening::Files>()) {
    value = Files{files->paths};
  } else if (const auto* clip = opening.as<Opening::Clip>()) {
    value = Clip{clip->id};
  } else if (const auto* emoji = opening.as<Opening::Emoji>()) {
    value = Emoji{emoji->emoji};
  } else if (const auto* web = opening.as<Opening::Web>()) {
    value = Address{web->url, std::nullopt};
  } else if (const auto* bookmark = opening.as<Opening::Bookmark>()) {
    // An empty browser is turned into none here, because browserPath() falls back to the default
    // application only when the optional is empty.
    value = Address{bookmark->url, bookmark->browser.empty() ? std::nullopt : std::optional(bookmark->browser)};
  }
}

// A Files target gives none even when it holds a single path; code that can handle several paths
// goes through paths().
std::optional<std::string> ActionTarget::path() const {
  if (const auto* application = std::get_if<Application>(&value)) return application->path;
  if (const auto* file = std::get_if<File>(&value)) return file->path;
  return std::nullopt;
}

std::vector<std::string> ActionTarget::paths() const {
  if (auto single = path()) return {*single};
  if (const auto* files = std::get_if<Files>(&value)) return files->paths;
  return {};
}

std::optional<std::string> ActionTarget::url() const {
  if (auto single = path()) {
    std::string text = platform::URL::fileURL(*single).absoluteString();
    // A trailing slash on the path is carried over to the URL if the conversion dropped it, so a
    // folder written as "/a/" still ends in "/".
    if (single->ends_with("/") && !text.ends_with("/")) text += "/";
    return text;
  }
  if (const auto* address = std::get_if<Address>(&value)) return address->url;
  return std::nullopt;
}

std::optional<std::string> ActionTarget::browserPath(const std::optional<std::string>& defaultApplication) const {
  const auto* address = std::get_if<Address>(&value);
  if (!address) return std::nullopt;
  // The address's own browser wins over the default. With neither there is nothing to resolve, and
  // the result is none.
  auto chosen = address->browser ? address->browser : defaultApplication;
  if (!chosen) return std::nullopt;
  return AppEntry::resolvedPath(*chosen);
}

// Puts line breaks between the paths but not after the last: "/a" and "/b" give two lines with no
// trailing break. No paths gives none rather than an empty text.
std::optional<std::string> ActionTarget::pathText() const {
  auto list = paths();
  if (list.empty()) return std::nullopt;
  std::string text;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += "\n";
    text += list[i];
  }
  return text;
}

// Unlike url(), this gives nothing for applications and files, so CopyURL yields text for
// addresses only.
std::optional<std::string> ActionTarget::absoluteString() const {
  if (const auto* address = std::get_if<Address>(&value)) return address->url;
  return std::nullopt;
}

std::optional<std::string> ActionTarget::copiedText(const RowAction& action) const {
  if (action.is<RowAction::CopyPath>()) return pathText();
  if (action.is<RowAction::CopyURL>() && is<Address>()) return absoluteString();
  return std::nullopt;
}

ActionFacts::ActionFacts(bool canQuit, bool hasPlainText, std::optional<Terminal> terminal,
                         std::vector<InstalledEditor> editors, const std::function<bool()>& hasEditorApplication,
                         FolderBrowsingSettings folderBrowsing, std::optional<ManualRanking::Direction> ranking,
                         bool canRank)
    : canQuit(canQuit),
      hasPlainText(hasPlainText),
      terminal(terminal),
      editors(std::move(editors)),
      folderBrowsing(std::move(folderBrowsing)),
      ranking(ranking),
      canRank(canRank) {
  // The member has to be named through this, since the parameter of the same name was moved from
  // in the initialiser list. The short circuit skips the callback once an editor is known, and the
  // check before the call matters because calling an empty std::function throws.
  hasEditors = !this->editors.empty() || (hasEditorApplication && hasEditorApplication());
}

namespace RowActions {

std::optional<RowAction::Verb> primaryVerb(const Opening& opening) {
  using Verb = RowAction::Verb;
  // The generic handler at the end takes every opening type not named above it, so a newly added
  // type gets Verb::open without any compile error. Named types still win, as overload resolution
  // prefers an exact non-template match.
  return std::visit(
      Overloaded{
          [](const Opening::Caffeine& o) -> std::optional<Verb> { return o.isActive ? Verb::stop : Verb::start; },
          [](const Opening::StopCaffeine&) -> std::optional<Verb> { return Verb::stop; },
          [](const Opening::StopFocus&) -> std::optional<Verb> { return Verb::stop; },
          [](const Opening::Focus& o) -> std::optional<Verb> { return o.isActive ? Verb::stop : Verb::start; },
          [](const Opening::FocusSession& o) -> std::optional<Verb> {
            return std::holds_alternative<FocusSessionTarget::Start>(o.target.value) ? Verb::start
                                                                                     : Verb::openSettings;
          },
          [](const Opening::Snippet&) -> std::optional<Verb> { return Verb::insert; },
          [](const Opening::Emoji&) -> std::optional<Verb> { return Verb::insert; },
          [](const Opening::Clip&) -> std::optional<Verb> { return Verb::paste; },
          [](const Opening::MenuItem&) -> std::optional<Verb> { return Verb::choose; },
          [](const Opening::Calculation&) -> std::optional<Verb> { return Verb::copy; },
          [](const Opening::NightLight& o) -> std::optional<Verb> {
            // Resume is the one night light row that starts something; its other kinds get stop.
            return std::holds_alternative<NightLightRow::Resume>(o.row.value) ? Verb::start : Verb::stop;
          },
          [](const Opening::AppleShortcut&) -> std::optional<Verb> { return Verb::run; },
          [](const Opening::Action&) -> std::optional<Verb> { return std::nullopt; },
          [](const auto&) -> std::optional<Verb> { return Verb::open; },
      },
      opening.value());
}

// The order of the pushes is the order of the menu, so moving a line moves its entry.
std::vector<RowAction> list(const SearchResult& row, const ActionTarget& target, const ActionFacts& facts) {
  auto verb = primaryVerb(row.entry.opens);
  if (!verb) return {};
  std::vector<RowAction> actions;
  // Enough for the longest menu without a second allocation: a file with every option on and
  // ranking allowed gets 12 entries.
  actions.reserve(16);
  actions.push_back({RowAction::Primary{*verb}});
  auto on = [&](FolderBrowsingOption option) { return facts.folderBrowsing.isOn(option); };
  bool isFile = target.is<ActionTarget::File>();
  bool isApplication = target.is<ActionTarget::Application>();
  bool isClip = target.is<ActionTarget::Clip>();
  // True for applications, files and non-empty file lists, so a multiple selection still gets
  // ShowInFinder and CopyPath though the single-file entries are withheld.
  bool hasPaths = !target.paths().empty();

  if (isClip && facts.hasPlainText) actions.push_back({RowAction::PasteAsPlainText{}});
  if (isClip) actions.push_back({RowAction::CopyClip{}});
  if (target.is<ActionTarget::Emoji>()) actions.push_back({RowAction::CopyEmoji{}});
  if (isFile || target.is<ActionTarget::Address>()) actions.push_back({RowAction::OpenWith{}});
  if (target.is<ActionTarget::Address>()) actions.push_back({RowAction::CopyURL{}});
  if (isFile && facts.terminal && on(FolderBrowsingOption::openInTerminal)) {
    actions.push_back({RowAction::OpenInTerminal{*facts.terminal}});
  }
  if (isFile && facts.hasEditors && on(FolderBrowsingOption::openInEditor) && facts.terminal) {
    // With an empty editor list, hasEditors can only have come from the application test, so the
    // entry carries no terminal.
    actions.push_back({RowAction::OpenInEditor{facts.editors.empty() ? std::nullopt : facts.terminal}});
  }
  if (hasPaths) actions.push_back({RowAction::ShowInFinder{}});
  if (hasPaths) actions.push_back({RowAction::CopyPath{}});
  if (isFile && on(FolderBrowsingOption::moveTo)) actions.push_back({RowAction::MoveTo{}});
  if (isFile && on(FolderBrowsingOption::copyTo)) actions.push_back({RowAction::CopyTo{}});
  if (isFile && on(FolderBrowsingOption::rename)) actions.push_back({RowAction::Rename{}});
  if (isApplication && facts.canQuit) actions.push_back({RowAction::Quit{}});
  if ((isApplication || isFile) && facts.canRank) {
    using Direction = ManualRanking::Direction;
    // Two rank entries are added each time, and the one matching the current ranking turns into a
    // reset. A row ranked higher gets reset and lower; an unranked row gets higher and lower.
    actions.push_back({RowAction::Rank{facts.ranking == Direction::higher ? std::nullopt
                                                                          : std::optional(Direction::higher)}});
    actions.push_back({RowAction::Rank{facts.ranking == Direction::lower ? std::nullopt
                                                                         : std::optional(Direction::lower)}});
  }
  if (isFile && on(FolderBrowsingOption::moveToTrash)) actions.push_back({RowAction::MoveToTrash{}});
  if (isClip) actions.push_back({RowAction::DeleteClip{}});
  return actions;
}

bool canQuit(const std::string& applicationPath, const std::string& ownBundlePath) {
  // Both sides must go through the same clean-up, since the comparison is plain text:
  // "/x/./A.app/" and "/x/A.app" are then the same application. The Finder path is already in that
  // form.
  std::string path = standardized(applicationPath);
  return path != "/System/Library/CoreServices/Finder.app" && path != standardized(ownBundlePath);
}

}  // namespace RowActions
}  // namespace kivo
