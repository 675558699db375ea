/*
 * Finds other apps' menus and focused elements over AT-SPI and reads or presses them, through a
 * libatspi opened at run time. menuBar and focused are the ways in: they ask whether the
 * accessibility bus answers, find the app by process id and search its tree, and the Ref they
 * return is what the reading methods take. Those methods do not ask the bus themselves, so until
 * busAnswers has succeeded once they give cannotComplete. One mutex guards the cached answer and
 * is held through each method's libatspi calls, because the time-out set at their start applies to
 * the whole library.
 */
#include "platform/system/AtspiMenus.h"

#include <atspi/atspi.h>
#include <gio/gio.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>

#include "platform/foundation/SharedLibrary.h"
#include "platform/foundation/TextServices.h"
#include "platform/system/MessageBuses.h"

namespace platform {

namespace {

// libatspi, opened when another app's menus or text are first asked for: with the D-Bus and
// systemd libraries it brings it is 0.7 MB of resident memory, and a start and a first show read
// no other app. Each member is named and typed as its function.
struct LibAtspi {
  // decltype only reads the type the header declares and does not use the function itself, so
  // these members need no link to libatspi. A call added later needs a member here and its pair of
  // member and symbol name in shared().
  decltype(&::atspi_accessible_get_action_iface) atspi_accessible_get_action_iface = nullptr;
  decltype(&::atspi_accessible_get_child_at_index) atspi_accessible_get_child_at_index = nullptr;
  decltype(&::atspi_accessible_get_child_count) atspi_accessible_get_child_count = nullptr;
  decltype(&::atspi_accessible_get_name) atspi_accessible_get_name = nullptr;
  decltype(&::atspi_accessible_get_parent) atspi_accessible_get_parent = nullptr;
  decltype(&::atspi_accessible_get_process_id) atspi_accessible_get_process_id = nullptr;
  decltype(&::atspi_accessible_get_role) atspi_accessible_get_role = nullptr;
  decltype(&::atspi_accessible_get_state_set) atspi_accessible_get_state_set = nullptr;
  decltype(&::atspi_accessible_get_text_iface) atspi_accessible_get_text_iface = nullptr;
  decltype(&::atspi_action_do_action) atspi_action_do_action = nullptr;
  decltype(&::atspi_action_get_action_name) atspi_action_get_action_name = nullptr;
  decltype(&::atspi_action_get_key_binding) atspi_action_get_key_binding = nullptr;
  decltype(&::atspi_action_get_n_actions) atspi_action_get_n_actions = nullptr;
  decltype(&::atspi_get_desktop) atspi_get_desktop = nullptr;
  decltype(&::atspi_init) atspi_init = nullptr;
  decltype(&::atspi_set_timeout) atspi_set_timeout = nullptr;
  decltype(&::atspi_state_set_contains) atspi_state_set_contains = nullptr;
  decltype(&::atspi_text_get_character_count) atspi_text_get_character_count = nullptr;
  decltype(&::atspi_text_get_n_selections) atspi_text_get_n_selections = nullptr;
  decltype(&::atspi_text_get_selection) atspi_text_get_selection = nullptr;
  decltype(&::atspi_text_get_text) atspi_text_get_text = nullptr;

  // None (logged) when the library is missing: the accessibility bus then counts as not answering.
  static const LibAtspi* shared() {
    return SharedLibrary::functions<LibAtspi>("libatspi.so.0", [](const SharedLibrary& library, LibAtspi& l) {
      return library.bind(l.atspi_accessible_get_action_iface, "atspi_accessible_get_action_iface",
                          l.atspi_accessible_get_child_at_index, "atspi_accessible_get_child_at_index",
                          l.atspi_accessible_get_child_count, "atspi_accessible_get_child_count",
                          l.atspi_accessible_get_name, "atspi_accessible_get_name",
                          l.atspi_accessible_get_parent, "atspi_accessible_get_parent",
                          l.atspi_accessible_get_process_id, "atspi_accessible_get_process_id",
                          l.atspi_accessible_get_role, "atspi_accessible_get_role",
                          l.atspi_accessible_get_state_set, "atspi_accessible_get_state_set",
                          l.atspi_accessible_get_text_iface, "atspi_accessible_get_text_iface",
                          l.atspi_action_do_action, "atspi_action_do_action",
                          l.atspi_action_get_action_name, "atspi_action_get_action_name",
                          l.atspi_action_get_key_binding, "atspi_action_get_key_binding",
                          l.atspi_action_get_n_actions, "atspi_action_get_n_actions",
                          l.atspi_get_desktop, "atspi_get_desktop",
                          l.atspi_init, "atspi_init",
                          l.atspi_set_timeout, "atspi_set_timeout",
                          l.atspi_state_set_contains, "atspi_state_set_contains",
                          l.atspi_text_get_character_count, "atspi_text_get_character_count",
                          l.atspi_text_get_n_selections, "atspi_text_get_n_selections",
                          l.atspi_text_get_selection, "atspi_text_get_selection",
                          l.atspi_text_get_text, "atspi_text_get_text");
    });
  }
};

// Only called once ready() found the library.
const LibAtspi& library() { return *LibAtspi::shared(); }

// Takes over the reference the caller got from libatspi, without adding one: the last copy of the
// Ref drops it. Passing a pointer that is only borrowed would release it once too often. Null
// becomes an empty Ref, which callers test for.
AtspiMenus::Ref adopt(AtspiAccessible* accessible) {
  if (accessible == nullptr) return nullptr;
  return AtspiMenus::Ref(accessible, [](AtspiAccessible* a) { g_object_unref(a); });
}

// A call that ran out of time says so in its D-Bus error; anything else is a plain failure.
AXError errorOf(GError* error) {
  // Takes ownership of the error and frees it, so a caller must not read or free it afterwards. A
  // null error gives failure too.
  AXError code = AXError::failure;
  if (error != nullptr) {
    // The message is the last resort for time-outs reported under another code; leaving out the
    // first letter lets "imeout" match both "Timeout" and "timeout".
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
        (error->message != nullptr && std::string_view(error->message).find("imeout") != std::string_view::npos)) {
      code = AXError::cannotComplete;
    }
    g_error_free(error);
  }
  return code;
}

// Zero or a negative value means the default of 250 ms; 1.5 seconds becomes 1500 ms. The setting
// is global to libatspi, so it has to be made under the mutex, right before the calls it is meant
// for.
void applyTimeout(float seconds) {
  int milliseconds = seconds > 0 ? static_cast<int>(seconds * 1000) : 250;
  library().atspi_set_timeout(milliseconds, milliseconds);
}

}  // namespace

AtspiMenus::~AtspiMenus() = default;

bool AtspiMenus::busAnswers() {
  std::lock_guard lock(mutex_);
  // A yes is kept and costs nothing afterwards. A no is asked again on the next call, so a bus
  // that comes up later is still found.
  if (answers_ && *answers_) return true;
  auto address = MessageBuses::sessionAddress();
  GDBusConnection* bus = address ? MessageBuses::connect(*address) : nullptr;
  if (bus == nullptr) {
    answers_ = false;
    return false;
  }
  GError* error = nullptr;
  // Only whether a reply comes matters; the address in it is dropped. NO_AUTO_START keeps the
  // question from starting the service, and the wait is at most 500 ms, with the mutex held
  // meanwhile.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 500,
                                                nullptr, &error);
  bool ok = reply != nullptr;
  if (reply != nullptr) g_variant_unref(reply);
  g_clear_error(&error);
  g_object_unref(bus);
  answers_ = ok;
  return ok;
}

// Callers keep the returned lock until they are done, so that no other thread changes the time-out
// or uses libatspi in between. An empty lock, which tests false, means not ready, and the mutex is
// then already released. The mutex is not recursive: busAnswers locks it as well and so has to be
// called before this, never while the lock is held.
std::unique_lock<std::mutex> AtspiMenus::beginCall(float timeout) {
  std::unique_lock lock(mutex_);
  if (!ready()) return {};
  applyTimeout(timeout);
  return lock;
}

// Needs mutex_ held, as it reads and writes the shared state. The library is opened only after the
// bus has answered, and atspi_init runs once, on the first call that gets this far. A library that
// cannot be opened leaves initialized_ false, and the caller sees the same result as from a silent
// bus.
bool AtspiMenus::ready() {
  if (!answers_ || !*answers_) return false;
  if (!initialized_) {
    if (LibAtspi::shared() == nullptr) return false;
    library().atspi_init();
    initialized_ = true;
  }
  return true;
}

// The caller must already hold the lock from beginCall; locking here would deadlock. The apps are
// the children of the desktop, compared one by one by process id, and the first match wins.
std::expected<AtspiMenus::Ref, AXError> AtspiMenus::applicationLocked(pid_t pid) {
  Ref desktop = adopt(library().atspi_get_desktop(0));
  if (!desktop) return std::unexpected(AXError::failure);
  GError* error = nullptr;
  int apps = library().atspi_accessible_get_child_count(desktop.get(), &error);
  if (error != nullptr) return std::unexpected(errorOf(error));
  for (int i = 0; i < apps; ++i) {
    // Errors for a single app are ignored here, so one that has just quit or does not answer is
    // passed over instead of ending the search.
    Ref app = adopt(library().atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
    if (app && static_cast<pid_t>(library().atspi_accessible_get_process_id(app.get(), nullptr)) == pid) return app;
  }
  return std::unexpected(AXError::noValue);
}

// Searches depth first for the first element with the menu bar role. Bounds on visits (400), depth
// (6) and children per element (64) keep a large window from holding the mutex for long; an app
// whose menu bar lies beyond them gives noValue, as one without a menu bar does.
std::expected<AtspiMenus::Ref, AXError> AtspiMenus::menuBar(pid_t pid, float timeout) {
  if (!busAnswers()) return std::unexpected(AXError::cannotComplete);
  auto call = beginCall(timeout);
  if (!call) return std::unexpected(AXError::cannotComplete);
  auto app = applicationLocked(pid);
  if (!app) return std::unexpected(app.error());
  GError* error = nullptr;
  // The menu bar sits a few levels down, in one of the app's windows.
  std::vector<std::pair<Ref, int>> pending{{*app, 0}};
  int visited = 0;
  while (!pending.empty() && visited < 400) {
    // Copied, not referenced: pop_back destroys the entry, and the copy keeps the element alive
    // while its children are read.
    auto [node, depth] = pending.back();
    pending.pop_back();
    ++visited;
    AtspiRole role = library().atspi_accessible_get_role(node.get(), &error);
    if (error != nullptr) return std::unexpected(errorOf(error));
    if (role == ATSPI_ROLE_MENU_BAR) return node;
    // A menu is not opened up, since its items would use up the visits without leading to a menu
    // bar.
    if (depth >= 6 || role == ATSPI_ROLE_MENU) continue;
    int count = library().atspi_accessible_get_child_count(node.get(), nullptr);
    // Pushed from last to first, so the stack hands them out in order: of three children, 2, 1 and
    // 0 go in and 0 comes out first. A count of zero or less pushes nothing.
    for (int c = std::min(count, 64) - 1; c >= 0; --c) {
      if (Ref child = adopt(library().atspi_accessible_get_child_at_index(node.get(), c, nullptr))) pending.emplace_back(child, depth + 1);
    }
  }
  return std::unexpected(AXError::noValue);
}

// Walks the tree in document order and does not stop at the first focused element: a focused
// container is replaced by a focused descendant visited after it. When the visits run out, the
// last one found so far is returned.
std::expected<AtspiMenus::Ref, AXError> AtspiMenus::focused(pid_t pid, float timeout) {
  if (!busAnswers()) return std::unexpected(AXError::cannotComplete);
  auto call = beginCall(timeout);
  if (!call) return std::unexpected(AXError::cannotComplete);
  auto app = applicationLocked(pid);
  if (!app) return std::unexpected(app.error());
  // Down the branches that hold the focus: a window that is active, a container with a focused
  // descendant; bounded, as an app may publish thousands of elements.
  Ref found;
  std::vector<std::pair<Ref, int>> pending{{*app, 0}};
  int visited = 0;
  GError* error = nullptr;
  while (!pending.empty() && visited < 2000) {
    auto [node, depth] = pending.back();
    pending.pop_back();
    ++visited;
    AtspiStateSet* states = library().atspi_accessible_get_state_set(node.get());
    bool isFocused = states != nullptr && library().atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
    // Hidden branches are skipped, which saves most of the visits in apps with many closed pages
    // or tabs. The application element itself (depth 0) is let through whatever its states, or the
    // walk would end there; an element without a state set counts as showing.
    bool showing = states == nullptr || library().atspi_state_set_contains(states, ATSPI_STATE_SHOWING) || depth == 0;
    if (states != nullptr) g_object_unref(states);
    if (isFocused) found = node;
    if (depth >= 24 || !showing) continue;
    int count = library().atspi_accessible_get_child_count(node.get(), &error);
    if (error != nullptr) return std::unexpected(errorOf(error));
    for (int c = std::min(count, 200) - 1; c >= 0; --c) {
      if (Ref child = adopt(library().atspi_accessible_get_child_at_index(node.get(), c, nullptr))) pending.emplace_back(child, depth + 1);
    }
  }
  if (!found) return std::unexpected(AXError::noValue);
  return found;
}

// An element without a parent gives noValue, so a caller climbing the tree can tell the top from a
// call that failed.
std::expected<AtspiMenus::Ref, AXError> AtspiMenus::parent(const Ref& node, float timeout) {
  auto call = beginCall(timeout);
  if (!call) return std::unexpected(AXError::cannotComplete);
  GError* error = nullptr;
  Ref up = adopt(library().atspi_accessible_get_parent(node.get(), &error));
  if (error != nullptr) return std::unexpected(errorOf(error));
  if (!up) return std::unexpected(AXError::noValue);
  return up;
}

std::expected<std::string, AXError> AtspiMenus::text(const Ref& node, float timeout) {
  auto call = beginCall(timeout);
  if (!call) return std::unexpected(AXError::cannotComplete);
  AtspiText* text = library().atspi_accessible_get_text_iface(node.get());
  if (text == nullptr) return std::unexpected(AXError::attributeUnsupported);
  GError* error = nullptr;
  // A document may be long; what a search or a paste wants fits in this much.
  int count = std::min(library().atspi_text_get_character_count(text, &error), 1 << 20);
  std::string result;
  // An empty text is a success with an empty string. With 1 << 20 as the limit, a longer text is
  // cut to its first 1,048,576 characters.
  if (error == nullptr && count > 0) {
    gchar* value = library().atspi_text_get_text(text, 0, count, &error);
    if (value != nullptr) result = value;
    g_free(value);
  }
  g_object_unref(text);
  if (error != nullptr) return std::unexpected(errorOf(error));
  return result;
}

// Three outcomes: an error when the call fails or the element has no text interface, an empty
// optional when nothing is selected, and otherwise the text of the first selection.
std::expected<std::optional<std::string>, AXError> AtspiMenus::selectedText(const Ref& node, float timeout) {
  auto call = beginCall(timeout);
  if (!call) return std::unexpected(AXError::cannotComplete);
  AtspiText* text = library().atspi_accessible_get_text_iface(node.get());
  if (text == nullptr) return std::unexpected(AXError::attributeUnsupported);
  GError* error = nullptr;
  std::optional<std::string> result;
  if (library().atspi_text_get_n_selections(text, &error) > 0 && error == nullptr) {
    AtspiRange* range = library().atspi_text_get_selection(text, 0, &error);
    // A range from 3 to 8 reads five characters; one from 5 to 5 is empty and counts as no
    // selection.
    if (range != nullptr && error == nullptr && range->end_offset > range->start_offset) {
      gchar* value = library().atspi_text_get_text(text, range->start_offset, range->end_offset, &error);
      if (value != nullptr) result = std::string(value);
      g_free(value);
    }
    g_free(range);
  }
  g_object_unref(text);
  if (error != nullptr) return std::unexpected(errorOf(error));
  return result;
}

// Unlike the searches this has no limit on the count. One failed child fails the whole list, so a
// caller does not take a partial menu for a complete one.
std::expected<std::vector<AtspiMenus::Ref>, AXError> AtspiMenus::children(const Ref& node, float timeout) {
  auto call = beginCall(timeout);
  if (!call) return std::unexpected(AXError::cannotComplete);
  GError* error = nullptr;
  int count = library().atspi_accessible_get_child_count(node.get(), &error);
  if (error != nullptr) return std::unexpected(errorOf(error));
  std::vector<Ref> result;
  for (int i = 0; i < count; ++i) {
    Ref child = adopt(library().atspi_accessible_get_child_at_index(node.get(), i, &error));
    if (error != nullptr) return std::unexpected(errorOf(error));
    // A child that comes back null without an error is left out, so a position in the result may
    // be lower than the child's index in the app.
    if (child) result.push_back(child);
  }
  return result;
}

std::expected<std::string, AXError> AtspiMenus::name(const Ref& node, float timeout) {
  auto call = beginCall(timeout);
  if (!call) return std::unexpected(AXError::cannotComplete);
  GError* error = nullptr;
  gchar* text = library().atspi_accessible_get_name(node.get(), &error);
  if (error != nullptr) return std::unexpected(errorOf(error));
  // Some toolkits pad their menu labels with spaces (Mousepad's "Gem      "): the title is the
  // words, so that it reads, translates and is found as a person sees it.
  std::string result = TextServices::trimmingWhitespaceAndNewlines(text != nullptr ? text : "");
  g_free(text);
  return result;
}

// Several roles fold into one kind: check, radio and tear-off items and separators are all
// menuItem. Password fields keep a kind of their own, apart from other text. For text roles the
// state set decides between one line and several, and a missing set means one line.
std::expected<AtspiMenus::Kind, AXError> AtspiMenus::kind(const Ref& node, float timeout) {
  auto call = beginCall(timeout);
  if (!call) return std::unexpected(AXError::cannotComplete);
  GError* error = nullptr;
  AtspiRole role = library().atspi_accessible_get_role(node.get(), &error);
  if (error != nullptr) return std::unexpected(errorOf(error));
  switch (role) {
    case ATSPI_ROLE_MENU_BAR: return Kind::menuBar;
    case ATSPI_ROLE_MENU: return Kind::menu;
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM:
    case ATSPI_ROLE_SEPARATOR: return Kind::menuItem;
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG: return Kind::window;
    case ATSPI_ROLE_PASSWORD_TEXT: return Kind::password;
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_TOGGLE_BUTTON: return Kind::button;
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_DOCUMENT_TEXT: {
      AtspiStateSet* states = library().atspi_accessible_get_state_set(node.get());
      bool multiLine = states != nullptr && library().atspi_state_set_contains(states, ATSPI_STATE_MULTI_LINE);
      if (states != nullptr) g_object_unref(states);
      return multiLine ? Kind::multiLineText : Kind::text;
    }
    default: return Kind::other;
  }
}

// Either state is enough. A missing state set is a failure and not false, so unknown is not
// mistaken for greyed out.
std::expected<bool, AXError> AtspiMenus::enabled(const Ref& node, float timeout) {
  auto call = beginCall(timeout);
  if (!call) return std::unexpected(AXError::cannotComplete);
  AtspiStateSet* states = library().atspi_accessible_get_state_set(node.get());
  if (states == nullptr) return std::unexpected(AXError::failure);
  bool result = library().atspi_state_set_contains(states, ATSPI_STATE_SENSITIVE) || library().atspi_state_set_contains(states, ATSPI_STATE_ENABLED);
  g_object_unref(states);
  return result;
}

// For "n;<Alt>f:n;<Control><Shift>n" the part after the last semicolon is "<Control><Shift>n",
// which gives the key "N" and modifiers 8 | 4 | 1 = 13. A binding without semicolons is read
// whole. One that ends in a semicolon has no accelerator and gives none, as does an unclosed "<"
// or modifiers without a key.
std::optional<std::pair<std::string, int>> AtspiMenus::parseKeyBinding(const std::string& binding) {
  // "mnemonic;full path;accelerator": the accelerator is what a person presses anywhere.
  std::string accelerator = binding;
  if (auto last = binding.rfind(';'); last != std::string::npos) accelerator = binding.substr(last + 1);
  if (accelerator.empty()) return std::nullopt;
  // Bit 1 is Shift, 2 Alt and 4 Control, while 8 is inverted and stands for the absence of
  // Command. So "F5" gives 8, "<Control>a" 12 and "<Super><Shift>a" 1.
  int modifiers = 8;  // no Command key unless Super is asked for
  std::string key;
  std::size_t at = 0;
  while (at < accelerator.size()) {
    if (accelerator[at] == '<') {
      std::size_t end = accelerator.find('>', at);
      if (end == std::string::npos) return std::nullopt;
      std::string modifier = accelerator.substr(at + 1, end - at - 1);
      if (modifier == "Control" || modifier == "Ctrl" || modifier == "Primary") modifiers |= 4;
      else if (modifier == "Shift") modifiers |= 1;
      else if (modifier == "Alt" || modifier == "Mod1") modifiers |= 2;
      else if (modifier == "Super" || modifier == "Meta" || modifier == "Mod4") modifiers &= ~8;
      at = end + 1;
    } else {
      key = accelerator.substr(at);
      break;
    }
  }
  if (key.empty()) return std::nullopt;
  return std::make_pair(keyName(key), modifiers);
}

// Tries three steps in order: the fixed names, then the character the key types, then the keysym's
// own name. The fixed names must come first, as "space" would otherwise go through the character
// step and keys such as "Left" would show as words instead of arrows.
std::string AtspiMenus::keyName(const std::string& keysym) {
  // The keys that type nothing, by the names the rest of the program shows for them.
  static const std::map<std::string_view, std::string_view> named = {
      {"BackSpace", "Backspace"}, {"Delete", "Delete"},     {"KP_Delete", "Delete"},   {"Return", "Enter"},
      {"KP_Enter", "Enter"},      {"ISO_Enter", "Enter"},   {"Escape", "Esc"},         {"Tab", "Tab"},
      {"ISO_Left_Tab", "Tab"},    {"KP_Tab", "Tab"},        {"Insert", "Insert"},      {"KP_Insert", "Insert"},
      {"Home", "Home"},           {"KP_Home", "Home"},      {"End", "End"},            {"KP_End", "End"},
      {"Page_Up", "Page Up"},     {"Prior", "Page Up"},     {"KP_Page_Up", "Page Up"}, {"KP_Prior", "Page Up"},
      {"Page_Down", "Page Down"}, {"Next", "Page Down"},    {"KP_Page_Down", "Page Down"},
      {"KP_Next", "Page Down"},   {"Left", "\u2190"},       {"KP_Left", "\u2190"},     {"Right", "\u2192"},
      {"KP_Right", "\u2192"},     {"Up", "\u2191"},         {"KP_Up", "\u2191"},       {"Down", "\u2193"},
      {"KP_Down", "\u2193"},      {"space", " "},           {"KP_Space", " "},
  };
  if (auto found = named.find(keysym); found != named.end()) return std::string(found->second);
  // A key that types a character ("plus", "a", "adiaeresis") is shown as that character.
  xkb_keysym_t sym = xkb_keysym_from_name(keysym.c_str(), XKB_KEYSYM_NO_FLAGS);
  // The exact spelling goes first because case matters in keysym names: "a" and "A" are different
  // keys.
  if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(keysym.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
  if (sym != XKB_KEY_NoSymbol) {
    std::uint32_t scalar = xkb_keysym_to_utf32(sym);
    // Control characters (below 0x20, 0x7F, and 0x80 to 0x9F) cannot be shown, so such keys fall
    // through to their names. So does a key without a character, whose scalar is 0.
    if (scalar >= 0x20 && scalar != 0x7F && !(scalar >= 0x80 && scalar < 0xA0)) {
      char buffer[8] = {};
      int length = xkb_keysym_to_utf8(sym, buffer, sizeof buffer);
      // The length counts the terminating zero.
      if (length > 1) return TextServices::uppercased(std::string(buffer, static_cast<std::size_t>(length - 1)));
    }
  }
  // Any other named key (F5, Print, Scroll_Lock) by its name, in words.
  std::string words = keysym;
  for (char& c : words) {
    if (c == '_') c = ' ';
  }
  return words;
}

// An element without an action interface, or whose binding is missing or cannot be parsed, is a
// success with an empty optional; only a failed call is an error. The binding is read from the
// first action.
std::expected<std::optional<std::pair<std::string, int>>, AXError> AtspiMenus::shortcut(const Ref& node, float timeout) {
  auto call = beginCall(timeout);
  if (!call) return std::unexpected(AXError::cannotComplete);
  AtspiAction* action = library().atspi_accessible_get_action_iface(node.get());
  if (action == nullptr) return std::optional<std::pair<std::string, int>>{};
  GError* error = nullptr;
  gchar* binding = library().atspi_action_get_key_binding(action, 0, &error);
  g_object_unref(action);
  if (error != nullptr) return std::unexpected(errorOf(error));
  std::optional<std::pair<std::string, int>> result;
  if (binding != nullptr) result = parseKeyBinding(binding);
  g_free(binding);
  return result;
}

// Runs the first action called "click" or "activate", and action 0 when neither name is there.
// With "focus" and "activate" it runs number 1. No actions at all, or one that reports it was not
// done without an error, gives actionUnsupported.
AXError AtspiMenus::press(const Ref& node, float timeout) {
  auto call = beginCall(timeout);
  if (!call) return AXError::cannotComplete;
  AtspiAction* action = library().atspi_accessible_get_action_iface(node.get());
  if (action == nullptr) return AXError::actionUnsupported;
  GError* error = nullptr;
  int count = library().atspi_action_get_n_actions(action, &error);
  int chosen = 0;
  for (int i = 0; i < count && error == nullptr; ++i) {
    gchar* name = library().atspi_action_get_action_name(action, i, nullptr);
    bool click = name != nullptr && (std::string_view(name) == "click" || std::string_view(name) == "activate");
    g_free(name);
    if (click) {
      chosen = i;
      break;
    }
  }
  bool done = error == nullptr && count > 0 && library().atspi_action_do_action(action, chosen, &error);
  g_object_unref(action);
  if (error != nullptr) return errorOf(error);
  return done ? AXError::success : AXError::actionUnsupported;
}

// Built from fields the proxy already holds, so it neither calls the app nor takes the mutex. Bus
// name ":1.42" with path "/a/7" gives "atspi::1.42:/a/7". The bus name is needed because two apps
// may use the same path; a missing part is left empty.
std::string AtspiMenus::identity(const Ref& node) {
  // The remote object's bus name and path name it; libatspi keeps one proxy per object.
  auto* object = reinterpret_cast<AtspiObject*>(node.get());
  std::string bus = object->app != nullptr && object->app->bus_name != nullptr ? object->app->bus_name : "";
  return "atspi:" + bus + ":" + (object->path != nullptr ? object->path : "");
}

}  // namespace platform
