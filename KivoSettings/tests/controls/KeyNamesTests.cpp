#include "KivoSettings/controls/KeyNames.h"

#include <gtest/gtest.h>

#include "platform/ui/Application.h"

namespace kivo {
namespace {

TEST(KeyNamesTests, ModifiersReadInWordsInTheirFixedOrder) {
  EXPECT_EQ(modifierNames(ModifierKeys::command() | ModifierKeys::shift() | ModifierKeys::option() |
                          ModifierKeys::control()),
            "Ctrl+Alt+Shift+Super");
  EXPECT_EQ(modifierNames(ModifierKeys::command() | ModifierKeys::function()), "Fn+Super");
  EXPECT_EQ(modifierNames(ModifierKeys::none()), "");
  EXPECT_EQ(shortcutModifierPrefix(0x1900), "Ctrl+Alt+Super+");
  EXPECT_EQ(shortcutModifierPrefix(0x1000) + keyName(49), "Ctrl+Space");
  EXPECT_EQ(shortcutModifierPrefix(0x0200 | 0x0400 | 0x0001 | 0x80000), "Shift+") << "bits outside the four add nothing";
}

TEST(KeyNamesTests, KeyNamesFromTheTableTheLayoutOrTheCode) {
  platform::Application::resetForTesting();  // the headless display answers with the US layout
  struct Case {
    std::uint32_t code;
    const char* name;
  } cases[] = {
      {49, "Space"}, {53, "Escape"}, {123, "←"}, {117, "Delete"}, {51, "Backspace"}, {114, "Insert"}, {90, "F20"},
      {0, "A"},        // a letter: the layout's character upper-cased
      {27, "-"},       // punctuation stays as it is
      {82, "0"},       // the keypad's digit
      {200, "Key 200"},   // no key there
      {70000, "Key 70000"},  // beyond 16 bits
      {52, "Key 52"},  // no character on the layout
  };
  for (const auto& entry : cases) EXPECT_EQ(keyName(entry.code), entry.name) << entry.code;
  EXPECT_FALSE(layoutKeyName(36).has_value()) << "Return types a control character";
}

}  // namespace
}  // namespace kivo
