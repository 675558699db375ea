/*
 * Answers what a result row needs to know about its opening: its place on a tie, whether it can be
 * ranked, whether the panel stays, its second line and its hash. The methods only read the stored
 * variant. The yes-or-no rules test for particular cases, while the second line and the hash visit
 * the variant with one lambda per case and a generic one for the rest. A case added without its
 * own lambda therefore still compiles, but shows no second line and hashes by its number alone.
 */
#include "core/search/Opening.h"

#include "core/search/Overloaded.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/TextServices.h"

namespace kivo {
namespace {

constexpr const char* joiner = " \u00B7 ";

// The white space of a line: spaces, tabs and the like, not line breaks.
std::string trimmedOfLineWhitespace(const std::string& text) { return platform::TextServices::trimmingWhitespace(text); }

}  // namespace

bool Opening::yieldsOnATie() const {
  // Settings rows split by destination: the general one keeps its place on a tie, and the others
  // give way.
  if (const auto* settings = as<Settings>()) {
    return settings->destination != SettingsDestination::general;
  }
  return is<FocusSession>() || is<FocusHistory>() || is<Intro>() || is<IntroTour>() || is<ClipboardHistory>() ||
         is<MenuSearch>() || is<SystemSettings>() || is<Bookmark>() || is<AppleShortcut>();
}

bool Opening::leadsOnATie() const { return is<IntroTour>(); }

bool Opening::isRankable() const {
  if (const auto* settings = as<Settings>()) {
    // The reverse of the tie rule for settings: only the general destination can be ranked. System
    // settings, bookmarks and shortcuts are on both lists, so they can be ranked and still give
    // way on a tie.
    return settings->destination == SettingsDestination::general;
  }
  return is<Path>() || is<SystemSettings>() || is<Bookmark>() || is<Emoji>() || is<AppleShortcut>();
}

bool Opening::keepsPanelOpen() const {
  if (const auto* action = as<Action>()) {
    // The action menu's own rule, so that a row and its menu entry never disagree: "Open
    // With…" opens a further level like "Open in Editor…", so it keeps the panel too.
    return action->action.keepsPanelOpen();
  }
  return is<IntroTour>() || is<ClipboardHistory>() || is<MenuSearch>();
}

bool Opening::isNotice() const {
  const auto* action = as<Action>();
  // The null test must come first, since as() gives null for every case but Action.
  return action != nullptr && action->action.is<RowAction::Notice>();
}

std::optional<std::string> Opening::subtitleLabel() const {
  // std::visit needs one return type from all the lambdas, so each spells out the optional, even
  // where it returns plain text. The generic lambda at the end takes only the cases with no lambda
  // of their own, because an exact non-template match wins.
  return std::visit(
      Overloaded{
          [](const Caffeine& opening) -> std::optional<std::string> {
            return opening.isActive ? "Stay awake \u00B7 Active" : "Stay awake";
          },
          [](const StopCaffeine& opening) -> std::optional<std::string> { return opening.preset.name; },
          [](const Focus& opening) -> std::optional<std::string> {
            // An active timer shows its state and leaves the note out, even when there is one.
            if (opening.isActive) {
              return "Focus timer \u00B7 Active";
            }
            // Trimming comes before the empty test, so a note of spaces alone gives "Focus timer"
            // with no dangling separator, while " Draft " gives "Focus timer · Draft".
            std::string note = trimmedOfLineWhitespace(opening.note);
            return note.empty() ? std::string("Focus timer") : "Focus timer" + std::string(joiner) + note;
          },
          [](const FocusSession& opening) -> std::optional<std::string> {
            return FocusTimer::rowSubtitle(opening.session, opening.target);
          },
          [](const StopFocus& opening) -> std::optional<std::string> {
            return opening.preset.name + joiner + focusPhaseLabel(opening.phase);
          },
          [](const Snippet& opening) -> std::optional<std::string> {
            // An empty trigger drops the separator too. Here Snippet names the nested case, and
            // the model type of the same name is its member.
            return opening.snippet.trigger.empty() ? std::string("Snippets")
                                                   : "Snippets" + std::string(joiner) + opening.snippet.trigger;
          },
          [](const Clip& opening) -> std::optional<std::string> { return opening.label; },
          [](const MenuItem& opening) -> std::optional<std::string> { return opening.command.shortcut; },
          [](const Action& opening) -> std::optional<std::string> { return opening.action.title(); },
          [](const Calculation& opening) -> std::optional<std::string> {
            // The second line carries the expression and not the result: "2+2" gives "2+2 · Copy".
            return opening.expression + joiner + "Copy";
          },
          [](const Bookmark& opening) -> std::optional<std::string> { return opening.label; },
          [](const NightLight& opening) -> std::optional<std::string> {
            if (const auto* resume = std::get_if<NightLightRow::Resume>(&opening.row.value)) {
              // Only the Resume row has a time to show; the other night light rows share the plain
              // label.
              return "Night Light" + std::string(joiner) + "Off until " + platform::Dates::shortTime(resume->until);
            }
            return "Night Light";
          },
          [](const AppleShortcut&) -> std::optional<std::string> { return "Shortcut"; },
          [](const auto&) -> std::optional<std::string> { return std::nullopt; },
      },
      value_);
}

std::size_t Opening::hash() const {
  // The case number starts the seed, so cases with equal contents, such as Caffeine and
  // StopCaffeine with one preset, or with none, such as Intro and IntroTour, start apart. Equality
  // compares every field, and the hash may use only what equality compares; a field added to a
  // case belongs in its lambda here to help tell values apart.
  std::size_t seed = value_.index();
  std::visit(Overloaded{
                 [&](const Path& o) { hashAppend(seed, o.path); },
                 [&](const Settings& o) { hashCombine(seed, static_cast<std::size_t>(o.destination)); },
                 [&](const Web& o) { hashAppend(seed, o.url); },
                 [&](const Caffeine& o) {
                   hashCombine(seed, o.preset.hash());
                   hashAppend(seed, o.isActive);
                 },
                 [&](const StopCaffeine& o) { hashCombine(seed, o.preset.hash()); },
                 [&](const Focus& o) {
                   hashCombine(seed, o.preset.hash());
                   hashAppend(seed, o.note);
                   hashAppend(seed, o.isActive);
                 },
                 [&](const FocusSession& o) {
                   hashCombine(seed, o.session.hash());
                   hashCombine(seed, o.target.hash());
                 },
                 [&](const StopFocus& o) {
                   hashCombine(seed, o.preset.hash());
                   hashCombine(seed, static_cast<std::size_t>(o.phase));
                 },
                 [&](const Snippet& o) { hashCombine(seed, o.snippet.hash()); },
                 [&](const Clip& o) {
                   hashAppend(seed, o.id);
                   hashAppend(seed, o.label);
                 },
                 [&](const MenuItem& o) { hashCombine(seed, o.command.hash()); },
                 [&](const Action& o) { hashCombine(seed, o.action.hash()); },
                 [&](const Files& o) {
                   // Each path is added in turn, as equality compares the lists element by
                   // element. An empty list adds nothing and leaves the seed at the case number.
                   for (const auto& path : o.paths) {
                     hashAppend(seed, path);
                   }
                 },
                 [&](const SystemSettings& o) { hashAppend(seed, o.url); },
                 [&](const Calculation& o) {
                   hashAppend(seed, o.result);
                   hashAppend(seed, o.expression);
                 },
                 [&](const Bookmark& o) {
                   hashAppend(seed, o.url);
                   hashAppend(seed, o.browser);
                   hashAppend(seed, o.label);
                 },
                 [&](const Emoji& o) { hashAppend(seed, o.emoji); },
                 [&](const NightLight& o) { hashCombine(seed, o.row.hash()); },
                 [&](const AppleShortcut& o) { hashAppend(seed, o.id); },
                 [](const auto&) {},
             },
             value_);
  return seed;
}

}  // namespace kivo
