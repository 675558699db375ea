/*
 * Checks how text becomes a haystack: a run of folded characters with one byte and one word start
 * flag for each. The three sequences share their indexes, so their sizes must agree. Bytes are
 * taken after folding, and 255 stands for a character outside ASCII. Equality has to look past the
 * bytes, since different characters can share that value.
 */
#include "core/search/Haystack.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kivo::Character;
using kivo::Haystack;

// Joining loses the boundaries between characters, so tests that depend on them check the size or
// single characters as well.
std::string joined(const Haystack& haystack) {
  std::string text;
  for (const auto& character : haystack.folded()) {
    text += character;
  }
  return text;
}

// Turns the flags into indexes, so "x86_64" gives 0, 1 and 4: the first character, the digit after
// a letter, and the character after the underscore.
std::vector<std::size_t> starts(const Haystack& haystack) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < haystack.size(); ++i) {
    if (haystack.wordStart()[i]) {
      out.push_back(i);
    }
  }
  return out;
}

TEST(Haystack, FoldsAndFindsWordStarts) {
  struct Case {
    std::string text;
    std::string folded;
    std::vector<std::size_t> wordStarts;
  };
  // A capital starts a word after a small letter, but not after a digit ("2Do") or another capital
  // ("HTMLView"). In "Tom & Jerry (2)" the ampersand and the opening parenthesis separate words
  // too, so the space at 5 and the digit at 13 are starts, while the closing parenthesis at 14
  // follows a digit and is not.
  const Case cases[] = {
      {"", "", {}},
      {"Safari", "safari", {0}},
      {"iTerm2", "iterm2", {0, 1, 5}},
      {"x86_64", "x86_64", {0, 1, 4}},
      {"\u00DCber-App", "uber-app", {0, 5}},
      {"HTMLView", "htmlview", {0}},
      {"2Do", "2do", {0}},
      {"Photoshop2", "photoshop2", {0, 9}},
      {"a\tb", "a\tb", {0}},                       // a tab separates no words
      {"a\u00A0b", "a\u00A0b", {0}},               // nor does a no-break space
      {"a:b\u2013c", "a:b\u2013c", {0}},           // nor a colon or an en dash
      {"--x", "--x", {0, 1, 2}},                   // a separator after a separator starts a word
      {"Tom & Jerry (2)", "tom & jerry (2)", {0, 4, 5, 6, 12, 13}},
      {"vol\u00BD", "vol\u00BD", {0, 3}},           // ½ is a number
      {"Act\u216B", "act\u217B", {0, 3}},           // so is the Roman numeral twelve (a capital)
      {"\u00E9T\u00C9", "ete", {0, 1}},             // a capital accented letter after a small one
  };
  for (const auto& item : cases) {
    Haystack haystack(item.text);
    EXPECT_EQ(joined(haystack), item.folded) << item.text;
    EXPECT_EQ(starts(haystack), item.wordStarts) << item.text;
    EXPECT_EQ(haystack.bytes().size(), haystack.size());
    EXPECT_EQ(haystack.wordStart().size(), haystack.size());
  }
}

TEST(Haystack, BytesComeFromFoldedCharacters) {
  Haystack safari("Safari");
  EXPECT_EQ(std::vector<std::uint8_t>(safari.bytes().begin(), safari.bytes().end()),
            (std::vector<std::uint8_t>{115, 97, 102, 97, 114, 105}));
  // The first byte is 117, the code of "u", because the accent is folded away before bytes are
  // taken.
  Haystack uber("\u00DCber-App");
  EXPECT_EQ(std::vector<std::uint8_t>(uber.bytes().begin(), uber.bytes().end()),
            (std::vector<std::uint8_t>{117, 98, 101, 114, 45, 97, 112, 112}));
  // The accented E folds into ASCII and gives 101. The omega and the emoji give one 255 each,
  // however many UTF-8 bytes they take.
  Haystack mixed("\u00C9\u03A9\U0001F600");
  EXPECT_EQ(std::vector<std::uint8_t>(mixed.bytes().begin(), mixed.bytes().end()),
            (std::vector<std::uint8_t>{101, 255, 255}));
  EXPECT_EQ(mixed.folded()[1], "\u03C9");
}

TEST(Haystack, PrecomposedAndCombiningAccentsGiveTheSameCharacters) {
  Haystack precomposed("Caff\u00E8");
  Haystack combining("Caffe\u0300");
  // The combining form has six code points but five characters, because the accent belongs to the
  // "e" before it.
  ASSERT_EQ(precomposed.size(), 5u);
  EXPECT_EQ(precomposed, combining);
  EXPECT_EQ(joined(combining), "caffe");
}

TEST(Haystack, CarriageReturnLineFeedIsOneUnfoldedCharacter) {
  Haystack haystack("A\r\nB");
  ASSERT_EQ(haystack.size(), 3u);
  EXPECT_EQ(haystack.folded()[1], "\r\n");
  // The pair counts as one character, and its single byte is 10, the line feed.
  EXPECT_EQ(haystack.bytes()[1], 10);
  EXPECT_EQ(Haystack::fold("\r\n"), "\r\n");
}

TEST(Haystack, FoldKeepsWidthAndOnlyTheFirstCharacter) {
  struct Case {
    std::string character;
    Character folded;
  };
  // Each input yields exactly one character, even where full folding would give two, so folding
  // cannot shift the indexes of the characters after it.
  const Case cases[] = {
      {"A", "a"}, {"z", "z"}, {"~", "~"},
      {"\uFF21", "\uFF41"},            // full-width A stays full-width
      {"\u00DF", "s"},                 // ß folds to "ss": the first character is kept
      {"\uFB01", "f"},                 // the ligature fi
      {"\U0001F1E9\U0001F1F0", "\U0001F1E9\U0001F1F0"},
      {"\u0301", "\u0301"},            // a lone mark folds to nothing and stays
  };
  for (const auto& item : cases) {
    EXPECT_EQ(Haystack::fold(item.character), item.folded) << item.character;
  }
}

TEST(Haystack, StoredFormKeepsItsFlags) {
  // The flags are taken as given: text starting with "a" would flag index 0, which is unset here.
  // The accented letter is not folded either, so its byte is 255 and not 101.
  Haystack stored({"a", "b", "\u00E9"}, {false, true, true});
  EXPECT_EQ(starts(stored), (std::vector<std::size_t>{1, 2}));
  EXPECT_EQ(std::vector<std::uint8_t>(stored.bytes().begin(), stored.bytes().end()),
            (std::vector<std::uint8_t>{97, 98, 255}));
  EXPECT_NE(stored, Haystack("abé"));
  Haystack copy = stored;
  EXPECT_EQ(copy, stored);
  EXPECT_EQ(Haystack(), Haystack(""));
}

// Every character outside ASCII has byte 255, so the bytes alone cannot tell such texts apart.
TEST(Haystack, CharactersBehindTheSameByteStillTellTextsApart) {
  Haystack omega("a\u03C9b"), psi("a\u03C8b");
  // Both texts have the bytes 97, 255, 98, so the inequality below can only come from the
  // characters themselves.
  ASSERT_TRUE(std::ranges::equal(omega.bytes(), psi.bytes()));
  EXPECT_NE(omega, psi);
  // A haystack stored from folded characters and flags must equal one built from the text.
  EXPECT_EQ(omega, Haystack({"a", "\u03C9", "b"}, {true, false, false}));
  EXPECT_EQ(omega.character(0), "a");
  // Reading by index must return the real character even where the byte is only 255.
  EXPECT_EQ(omega.character(1), "\u03C9");
  EXPECT_EQ(omega.character(2), "b");
  EXPECT_EQ(Haystack("Caff\u00E8"), Haystack({"c", "a", "f", "f", "e"}, {true, false, false, false, false}));
  EXPECT_NE(Haystack("ab"), Haystack("a b"));
}

}  // namespace
