/*
 * Represents one menu choice as a variant of small case structs, some of them bare markers and
 * others carrying what the choice needs, such as a path, a terminal or a new name.
 * RowActions::list builds these values, and ActionTarget::copiedText tests them with is(). Every
 * case defaults its own equality, which is what allows the wrapper's comparison to be defaulted
 * too.
 */
#pragma once

// One entry of a row's action menu: its title, symbol, detail and flags. The rules that build
// the menu are RowActions'.

#include <optional>
#include <string>
#include <variant>

#include "core/files/FileTransfer.h"
#include "core/files/InstalledEditor.h"
#include "core/files/Terminal.h"
#include "core/search/ManualRanking.h"

namespace kivo {

struct RowAction {
  // Only Primary carries a verb; the other cases tell their action by their type. An enumerator
  // added here needs an entry in allVerbs as well, since that array is written out by hand.
  enum class Verb { open, openSettings, paste, insert, choose, start, stop, copy, run };

  struct Primary { Verb verb = Verb::open; friend bool operator==(const Primary&, const Primary&) = default; };
  // A case without fields equals any other value of its type, so two such actions are equal as
  // soon as both variants hold that case.
  struct OpenWith { friend bool operator==(const OpenWith&, const OpenWith&) = default; };
  struct OpenWithApplication {
    std::string path;
    bool isDefault = false;
    friend bool operator==(const OpenWithApplication&, const OpenWithApplication&) = default;
  };
  struct ShowInFinder { friend bool operator==(const ShowInFinder&, const ShowInFinder&) = default; };
  struct CopyPath { friend bool operator==(const CopyPath&, const CopyPath&) = default; };
  struct CopyURL { friend bool operator==(const CopyURL&, const CopyURL&) = default; };
  struct Quit { friend bool operator==(const Quit&, const Quit&) = default; };
  struct PasteAsPlainText { friend bool operator==(const PasteAsPlainText&, const PasteAsPlainText&) = default; };
  struct CopyClip { friend bool operator==(const CopyClip&, const CopyClip&) = default; };
  struct DeleteClip { friend bool operator==(const DeleteClip&, const DeleteClip&) = default; };
  struct CopyEmoji { friend bool operator==(const CopyEmoji&, const CopyEmoji&) = default; };
  struct OpenInTerminal {
    Terminal terminal = Terminal::terminal;
    friend bool operator==(const OpenInTerminal&, const OpenInTerminal&) = default;
  };
  struct OpenInEditor {
    // RowActions::list leaves this empty when the facts hold no terminal editors and only the
    // editor-application test made the entry possible.
    std::optional<Terminal> terminal;
    friend bool operator==(const OpenInEditor&, const OpenInEditor&) = default;
  };
  struct Editor {
    InstalledEditor editor;
    Terminal terminal = Terminal::terminal;
    friend bool operator==(const Editor&, const Editor&) = default;
  };
  struct MoveTo { friend bool operator==(const MoveTo&, const MoveTo&) = default; };
  struct CopyTo { friend bool operator==(const CopyTo&, const CopyTo&) = default; };
  struct Destination {
    std::string path;
    FileTransfer::Kind kind = FileTransfer::Kind::move;
    friend bool operator==(const Destination&, const Destination&) = default;
  };
  struct Rename { friend bool operator==(const Rename&, const Rename&) = default; };
  struct RenameTo {
    std::string name;
    friend bool operator==(const RenameTo&, const RenameTo&) = default;
  };
  struct MoveToTrash { friend bool operator==(const MoveToTrash&, const MoveToTrash&) = default; };
  struct Rank {
    std::optional<ManualRanking::Direction> direction;  // none: reset
    friend bool operator==(const Rank&, const Rank&) = default;
  };
  struct Notice { friend bool operator==(const Notice&, const Notice&) = default; };

  // In case-number order.
  using Value = std::variant<Primary, OpenWith, OpenWithApplication, ShowInFinder, CopyPath, CopyURL, Quit,
                             PasteAsPlainText, CopyClip, DeleteClip, CopyEmoji, OpenInTerminal, OpenInEditor,
                             Editor, MoveTo, CopyTo, Destination, Rename, RenameTo, MoveToTrash, Rank, Notice>;
  // Comparison looks at the held case first, then at its fields: OpenInTerminal for kitty differs
  // from OpenInTerminal for warp, and both differ from Notice. A default-made RowAction holds
  // Primary with Verb::open, because Primary is the first alternative.
  Value value;

  static RowAction notice() { return {Notice{}}; }

  // Case must be one of the types in Value, or the call does not compile. Fields are not looked
  // at, so is<Rank>() holds for higher, lower and reset alike.
  template <typename Case>
  bool is() const {
    return std::holds_alternative<Case>(value);
  }

  // The menu title of the action.
  std::string title() const;
  // The system symbol the row shows; none where it shows its path's icon.
  std::optional<std::string> symbolName() const;
  // The short label of the row.
  std::optional<std::string> detail() const;
  // Choosing it leaves the panel open (it opens a level or changes the list).
  bool keepsPanelOpen() const;
  // Choosing it records a launch of the row's subject.
  bool countsAsLaunch() const;
  // Has to agree with operator==: equal actions need equal hashes before they can serve as keys in
  // an unordered container.
  std::size_t hash() const;
  friend bool operator==(const RowAction&, const RowAction&) = default;

  static const char* verbTitle(Verb verb);
  static const char* verbSymbolName(Verb verb);
  static constexpr Verb allVerbs[] = {Verb::open, Verb::openSettings, Verb::paste, Verb::insert, Verb::choose,
                                      Verb::start, Verb::stop, Verb::copy, Verb::run};
};

}  // namespace kivo
