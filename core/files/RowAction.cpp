/*
 * Derives everything a row action shows and how it behaves from the one alternative held in its
 * variant. title, symbolName and hash visit the variant with a set of lambdas, while detail and
 * the two yes-or-no questions test for particular alternatives. The methods only read the value,
 * so they can be called in any order. An alternative added to the variant needs a lambda in title
 * and symbolName before the code compiles, but the other methods accept it silently with their
 * default answer.
 */
#include "core/files/RowAction.h"

#include "core/search/Overloaded.h"
#include "platform/foundation/KeyNames.h"

namespace kivo {
namespace {

// Trailing slashes are trimmed first, so "/Apps/Foo.app//" gives "Foo.app". The size check keeps
// "/" from being trimmed to nothing, and text without a slash comes back whole.
std::string lastPathComponent(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') {
    trimmed.pop_back();
  }
  auto slash = trimmed.rfind('/');
  // The condition covers both tests before the question mark. Without the "/" case the root would
  // yield an empty name, since nothing follows its slash.
  return slash == std::string::npos || trimmed == "/" ? trimmed : trimmed.substr(slash + 1);
}

}  // namespace

// The switch has no default, so compilers that check enum switches can point out a verb left
// without a title. The final return only serves a value outside the enumerators.
const char* RowAction::verbTitle(Verb verb) {
  switch (verb) {
    case Verb::open: return "Open";
    case Verb::openSettings: return "Open Settings";
    case Verb::paste: return "Paste";
    case Verb::insert: return "Insert";
    case Verb::choose: return "Choose";
    case Verb::start: return "Start";
    case Verb::stop: return "Stop";
    case Verb::copy: return "Copy";
    case Verb::run: return "Run";
  }
  return "Open";
}

// Each lambda states its return type because std::visit requires all of them to return the same
// one, and several return plain literals.
std::string RowAction::title() const {
  return std::visit(
      Overloaded{
          [](const Primary& action) -> std::string { return verbTitle(action.verb); },
          [](const OpenWith&) -> std::string { return "Open With\u2026"; },
          [](const OpenWithApplication& action) -> std::string {
            std::string name = lastPathComponent(action.path);
            // The length test comes first because size() - 4 is unsigned and would wrap around for
            // shorter names. "Notes.app" has 9 characters and is cut to 5, "Notes". The match is
            // case-sensitive, so "Notes.APP" keeps its ending.
            if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".app") == 0) {
              name.resize(name.size() - 4);
            }
            return name;
          },
          [](const ShowInFinder&) -> std::string { return "Show in Folder"; },
          [](const CopyPath&) -> std::string { return "Copy Path"; },
          [](const CopyURL&) -> std::string { return "Copy URL"; },
          [](const Quit&) -> std::string { return "Quit"; },
          [](const PasteAsPlainText&) -> std::string { return "Paste as Plain Text"; },
          [](const CopyClip&) -> std::string { return "Copy"; },
          [](const DeleteClip&) -> std::string { return "Delete"; },
          [](const CopyEmoji&) -> std::string { return "Copy"; },
          [](const OpenInTerminal&) -> std::string { return "Open in Terminal"; },
          [](const OpenInEditor&) -> std::string { return "Open in Editor\u2026"; },
          [](const Editor& action) -> std::string { return editorTitle(action.editor.editor); },
          [](const MoveTo&) -> std::string { return "Move to\u2026"; },
          [](const CopyTo&) -> std::string { return "Copy to\u2026"; },
          [](const Destination& action) -> std::string {
            return action.path == "/" ? "/" : lastPathComponent(action.path);
          },
          [](const Rename&) -> std::string { return "Rename\u2026"; },
          [](const RenameTo& action) -> std::string { return "Rename to \u201C" + action.name + "\u201D"; },
          [](const MoveToTrash&) -> std::string { return "Move to Trash"; },
          [](const Rank& action) -> std::string {
            // A missing direction is a meaningful value here: it stands for clearing the ranking,
            // and symbolName and hash treat it as a third case too.
            if (!action.direction) {
              return "Reset Ranking";
            }
            return *action.direction == ManualRanking::Direction::higher ? "Rank Higher" : "Rank Lower";
          },
          [](const Notice&) -> std::string { return ""; },
      },
      value);
}

// Start and run share one symbol, so a symbol name cannot be mapped back to its verb.
const char* RowAction::verbSymbolName(Verb verb) {
  switch (verb) {
    case Verb::open: return "arrow.up.forward.app";
    case Verb::openSettings: return "gearshape";
    case Verb::paste: return "doc.on.clipboard";
    case Verb::insert: return "text.insert";
    case Verb::choose: return "filemenu.and.selection";
    case Verb::start: return "play";
    case Verb::stop: return "stop";
    case Verb::copy: return "doc.on.doc";
    case Verb::run: return "play";
  }
  return "arrow.up.forward.app";
}

// nullopt means the action has no symbol of its own, which holds for applications, destinations
// and notices. Copying actions share "doc.on.doc", and both ways of deleting share "trash".
std::optional<std::string> RowAction::symbolName() const {
  return std::visit(
      Overloaded{
          [](const Primary& action) -> std::optional<std::string> { return verbSymbolName(action.verb); },
          [](const OpenWith&) -> std::optional<std::string> { return "ellipsis.circle"; },
          [](const OpenWithApplication&) -> std::optional<std::string> { return std::nullopt; },
          [](const ShowInFinder&) -> std::optional<std::string> { return "folder"; },
          [](const CopyPath&) -> std::optional<std::string> { return "doc.on.doc"; },
          [](const CopyURL&) -> std::optional<std::string> { return "doc.on.doc"; },
          [](const Quit&) -> std::optional<std::string> { return "xmark.circle"; },
          [](const PasteAsPlainText&) -> std::optional<std::string> { return "doc.plaintext"; },
          [](const CopyClip&) -> std::optional<std::string> { return "doc.on.doc"; },
          [](const DeleteClip&) -> std::optional<std::string> { return "trash"; },
          [](const CopyEmoji&) -> std::optional<std::string> { return "doc.on.doc"; },
          [](const OpenInTerminal&) -> std::optional<std::string> { return "apple.terminal"; },
          [](const OpenInEditor&) -> std::optional<std::string> { return "chevron.left.forwardslash.chevron.right"; },
          [](const Editor&) -> std::optional<std::string> { return "character.cursor.ibeam"; },
          [](const MoveTo&) -> std::optional<std::string> { return "arrow.forward.folder"; },
          [](const CopyTo&) -> std::optional<std::string> { return "plus.square.on.square"; },
          [](const Destination&) -> std::optional<std::string> { return std::nullopt; },
          [](const Rename&) -> std::optional<std::string> { return "pencil"; },
          [](const RenameTo&) -> std::optional<std::string> { return "pencil"; },
          [](const MoveToTrash&) -> std::optional<std::string> { return "trash"; },
          [](const Rank& action) -> std::optional<std::string> {
            if (!action.direction) return "arrow.uturn.backward.circle";
            return *action.direction == ManualRanking::Direction::higher ? "arrow.up.circle" : "arrow.down.circle";
          },
          [](const Notice&) -> std::optional<std::string> { return std::nullopt; },
      },
      value);
}

// Secondary text for the few actions that have any: the default mark, a terminal's title or a key
// chord. The alternatives exclude one another, so the order of the tests does not affect the
// answer.
std::optional<std::string> RowAction::detail() const {
  if (const auto* action = std::get_if<OpenWithApplication>(&value)) {
    return action->isDefault ? std::optional<std::string>("Default") : std::nullopt;
  }
  if (const auto* action = std::get_if<OpenInTerminal>(&value)) return terminalTitle(action->terminal);
  if (const auto* action = std::get_if<OpenInEditor>(&value)) {
    // The terminal is optional for this action, and must be checked before it is dereferenced;
    // without one there is no detail.
    return action->terminal ? std::optional<std::string>(terminalTitle(*action->terminal)) : std::nullopt;
  }
  if (is<CopyClip>() || is<CopyEmoji>()) return platform::KeyNames::controlChord("Enter");
  if (is<DeleteClip>()) return platform::KeyNames::controlChord("Backspace");
  return std::nullopt;
}

// Actions not named here answer false, so a new one closes the panel unless it is added.
// OpenInEditor is in the list, but Editor, which carries one particular editor, is not.
bool RowAction::keepsPanelOpen() const {
  return is<Primary>() || is<OpenWith>() || is<OpenInEditor>() || is<MoveTo>() || is<CopyTo>() ||
         is<Destination>() || is<Rename>() || is<RenameTo>() || is<Rank>() || is<DeleteClip>() || is<Notice>();
}

// None of these four appears in keepsPanelOpen. Primary is not counted here, whatever its verb.
bool RowAction::countsAsLaunch() const {
  return is<OpenWithApplication>() || is<OpenInTerminal>() || is<Editor>() || is<CopyEmoji>();
}

// Seeding with the variant's index sets apart alternatives that carry no data, such as CopyPath
// and CopyURL. Alternatives with data then mix in their fields. The index follows the order of the
// variant's types, so reordering them changes the hashes.
std::size_t RowAction::hash() const {
  std::size_t seed = value.index();
  std::visit(Overloaded{
                 [&](const Primary& action) { hashCombine(seed, static_cast<std::size_t>(action.verb)); },
                 [&](const OpenWithApplication& action) {
                   hashAppend(seed, action.path);
                   hashAppend(seed, action.isDefault);
                 },
                 [&](const OpenInTerminal& action) { hashCombine(seed, static_cast<std::size_t>(action.terminal)); },
                 [&](const OpenInEditor& action) {
                   // Adding one keeps a missing terminal, hashed as 0, apart from an enumerator
                   // whose value is 0, which is hashed as 1.
                   hashCombine(seed, action.terminal ? static_cast<std::size_t>(*action.terminal) + 1 : 0);
                 },
                 [&](const Editor& action) {
                   hashCombine(seed, action.editor.hash());
                   hashCombine(seed, static_cast<std::size_t>(action.terminal));
                 },
                 [&](const Destination& action) {
                   hashAppend(seed, action.path);
                   hashCombine(seed, static_cast<std::size_t>(action.kind));
                 },
                 [&](const RenameTo& action) { hashAppend(seed, action.name); },
                 [&](const Rank& action) {
                   // The same shift as for the optional terminal: no direction gives 0, and a
                   // direction gives its value plus one.
                   hashCombine(seed, action.direction ? static_cast<std::size_t>(*action.direction) + 1 : 0);
                 },
                 [](const auto&) {},
             },
             value);
  // The generic lambda above takes each alternative without its own lambda, because an exact
  // non-template match wins over a template. A new alternative with fields would therefore hash by
  // index alone: equal values still agree, but differing ones collide until it gets a lambda.
  return seed;
}

}  // namespace kivo
