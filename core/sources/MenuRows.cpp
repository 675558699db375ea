/*
 * Turns an app's menu tree into launcher entries, one per command, each named by its path of
 * titles and holding the steps that lead to that command. rows walks the menu bar and addRows
 * descends from there, with one output vector and one translation memory shared over the whole
 * bar. Given a dictionary, a command also gets its English path as an alias. The shortcut code
 * builds a text from a key character or glyph number plus modifier bits, and that text is stored
 * with the command.
 */
#include "core/sources/MenuRows.h"
#include "platform/foundation/KeyNames.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace kivo {

const std::map<std::int64_t, std::string>& MenuShortcut::glyphNames() {
  static const std::map<std::int64_t, std::string> names = {
      {2, "Tab"},       {3, "Tab"},         {4, "Enter"},     {9, "Space"},       {10, "Forward Delete"},
      {11, "Return"},   {12, "Return"},     {13, "Return"},   {16, "\u21E3"},     {23, "Delete"},
      {24, "\u21E0"},   {25, "\u21E1"},     {26, "\u21E2"},   {27, "Escape"},     {28, "Clear"},
      {98, "Page Up"},  {99, "Caps Lock"},  {100, "\u2190"},  {101, "\u2192"},    {102, "\u2196"},
      {103, "Help"},    {104, "\u2191"},    {105, "\u2198"},  {106, "\u2193"},    {107, "Page Down"},
      {110, "Power"},   {111, "F1"},        {112, "F2"},      {113, "F3"},        {114, "F4"},
      {115, "F5"},      {116, "F6"},        {117, "F7"},      {118, "F8"},        {119, "F9"},
      {120, "F10"},     {121, "F11"},       {122, "F12"},     {135, "F13"},       {136, "F14"},
      {137, "F15"},     {140, "Eject"},     {143, "F16"},     {144, "F17"},       {145, "F18"},
      {146, "F19"},
  };
  return names;
}

// The character wins over the glyph, which counts only when the character is missing, empty or
// unprintable. For example "s" gives "S", while a tab character with glyph 2 falls through to the
// table and gives "Tab". If neither is usable there is no key, and text() then returns nothing,
// not even the modifiers.
std::optional<std::string> MenuShortcut::keyText(const std::optional<std::string>& character, std::int64_t glyph) {
  if (character) {
    if (*character == " ") return "Space";
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(*character);
    if (text.length() > 0) {
      UChar32 scalar = text.char32At(0);
      // The private use range is refused because macOS encodes function keys there: U+F704 with
      // glyph 111 reads "F1" from the table.
      bool usable = !u_iscntrl(scalar) && !u_isUWhiteSpace(scalar) && scalar != 0x2028 && scalar != 0x2029 &&
                    !(scalar >= 0xE000 && scalar <= 0xF8FF);
      if (usable) {
        // A key that types nothing arrives by its name on Linux ("Delete", "Page Up"), which
        // reads as it is; a character reads in upper case.
        if (text.countChar32() > 1 && u_isalpha(scalar)) return *character;
        std::string upper;
        text.toUpper().toUTF8String(upper);
        return upper;
      }
    }
  }
  auto found = glyphNames().find(glyph);
  if (found == glyphNames().end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> MenuShortcut::text() const {
  const MenuShortcut& shortcut = *this;
  auto key = keyText(shortcut.character, shortcut.glyph);
  if (!key) return std::nullopt;
  int m = shortcut.modifiers;
  // Bit 8 is inverted: the fourth flag is on unless that bit is set. Modifiers 0 turn on the
  // fourth flag alone, and 9 (8 + 1) the third alone.
  return platform::KeyNames::prefix({(m & 4) != 0, (m & 2) != 0, (m & 1) != 0, (m & 8) == 0, (m & 16) != 0}) + *key;
}

namespace MenuSearch {

namespace {

std::string joined(const std::vector<std::string>& titles) {
  std::string out;
  for (const auto& title : titles) {
    if (!out.empty()) out += pathSeparator;
    out += title;
  }
  return out;
}

}  // namespace

void addRows(const std::vector<Item>& items, const std::vector<MenuStep>& path, bool inApplicationMenu,
             const std::set<std::string>& servicesTitles, const MenuDictionary* dictionary, TranslationMemory& memory,
             const App& app, std::vector<AppEntry>& into) {
  // An oversized menu is dropped whole, not cut short, and the check runs again at each level of
  // the recursion.
  if (items.empty() || items.size() > MenuReader::submenuLimit) return;
  for (const auto& item : items) {
    if (item.title.empty()) continue;
    std::vector<MenuStep> steps = path;
    steps.push_back({item.title, item.index});
    if (item.submenu) {
      // Only a submenu directly under the menu at index 1 can be skipped here; the same title
      // deeper down or in another menu is walked as usual.
      const bool services = path.size() == 1 && path[0].index == 1 && servicesTitles.contains(item.title);
      if (!services) addRows(*item.submenu, steps, inApplicationMenu, servicesTitles, dictionary, memory, app, into);
      continue;
    }
    std::vector<std::string> titles;
    for (const auto& step : steps) titles.push_back(step.title);
    std::string name = joined(titles);
    std::vector<std::string> aliases;
    if (dictionary != nullptr) {
      std::vector<std::string> english;
      for (std::size_t position = 0; position < steps.size(); ++position) {
        const std::string& own = steps[position].title;
        // The application menu's own title stays as it is in the English path; the steps below it
        // are still translated.
        if (position == 0 && inApplicationMenu) {
          english.push_back(own);
          continue;
        }
        auto remembered = memory.find(own);
        // A title without a translation is remembered too, as nullopt, so it is not looked up
        // again for the next command under the same menu.
        if (remembered == memory.end()) remembered = memory.emplace(own, dictionary->translate(own)).first;
        english.push_back(remembered->second.value_or(own));
      }
      std::string englishPath = joined(english);
      // A path that translation leaves unchanged would only repeat the name. "Arkiv → Gem" can
      // gain "File → Save", while a path with no translated step gains nothing.
      if (englishPath != name) aliases.push_back(std::move(englishPath));
    }
    // This moves steps away, so the name and the aliases have to be built first.
    MenuCommand command{app.pid, app.bundleID, std::move(steps), item.shortcut.text()};
    into.emplace_back(name, app.path, Opening::MenuItem{std::move(command)}, platform::Dates::distantPast, aliases);
  }
}

std::vector<AppEntry> rows(const std::vector<Item>& bar, const App& app, const std::set<std::string>& servicesTitles,
                           const MenuDictionary* dictionary) {
  std::vector<AppEntry> out;
  TranslationMemory memory;
  for (const auto& menu : bar) {
    // The test reads the stored index, not the position in bar, so menus missing from bar do not
    // shift which one counts as the application menu.
    if (menu.title.empty() || !menu.submenu || menu.index == 0) continue;
    addRows(*menu.submenu, {{menu.title, menu.index}}, menu.index == 1, servicesTitles, dictionary, memory, app, out);
  }
  return out;
}

}  // namespace MenuSearch
}  // namespace kivo
