/*
 * Runs snippets through an in-memory defaults store and checks that damaged stored data is skipped
 * while valid lists come back unchanged. The first test keeps one store throughout, so each step
 * sees what the earlier ones wrote. The second turns snippets into search rows and looks for
 * invisible format characters.
 */
#include "core/clipboard/Snippets.h"

#include <gtest/gtest.h>

namespace {

using kivo::Snippet;
using platform::PlistArray;
using platform::PlistDictionary;
namespace Snippets = kivo::Snippets;

TEST(Snippets, StoredListReadsLenientlyAndRoundTrips) {
  auto defaults = platform::makeMemoryDefaults({{"snippets", PlistArray{PlistDictionary{{"name", "Sig"}},
                                                                          PlistDictionary{{"text", "no name"}}}}});
  auto list = Snippets::load(*defaults);
  // The entry without a name is dropped; in the other one the missing text and trigger read as
  // empty strings.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (Snippet{"Sig", "", ""}));
  EXPECT_FALSE(Snippets::isUsable(list[0]));
  EXPECT_EQ(Snippets::prefix(*defaults), ";");
  Snippets::setPrefix("", *defaults);
  // A stored empty prefix stays empty; ";" is the answer only while nothing is stored.
  EXPECT_EQ(Snippets::prefix(*defaults), "");
  defaults->set(Snippets::listKey, "snippets");
  EXPECT_TRUE(Snippets::load(*defaults).empty());

  std::vector<Snippet> stored = {{"Address", "", "Street 1"}, {"Mail", "mail", "me@example.com"}};
  Snippets::save(stored, *defaults);
  // An empty trigger is left out of the stored dictionary, and loading turns the missing key back
  // into "".
  EXPECT_FALSE(defaults->array(Snippets::listKey)->at(0).find("trigger"));
  EXPECT_EQ(Snippets::load(*defaults), stored);
  EXPECT_TRUE(Snippets::isUsable(stored[0]));
  EXPECT_FALSE(Snippets::isExpandable(stored[0]));
  EXPECT_TRUE(Snippets::isExpandable(stored[1]));
  EXPECT_FALSE(Snippets::isUsable({"   ", "x", "text"}));
  EXPECT_EQ(Snippets::subtitle(stored[0]), "Snippets");
  EXPECT_EQ(Snippets::subtitle(stored[1]), "Snippets · mail");

  EXPECT_FALSE(kivo::SnippetSettings::saveIfChanged(std::string(""), stored, *defaults));
  auto changed = stored;
  changed[1].trigger = "email";
  EXPECT_TRUE(kivo::SnippetSettings::saveIfChanged(std::nullopt, changed, *defaults));
  EXPECT_EQ(Snippets::load(*defaults), changed);
}

TEST(Snippets, RowsAndFormatCharacters) {
  std::vector<Snippet> many;
  for (int i = 0; i < 600; ++i) many.push_back({"S" + std::to_string(i), "", "t"});
  auto rows = Snippets::entries(Snippets::usable(many), "/Kivo.app");
  // 600 usable snippets are cut to the first 500, in their given order.
  ASSERT_EQ(rows.size(), 500u);
  EXPECT_EQ(rows[499].name, "S499");
  EXPECT_EQ(rows[0].opens.as<kivo::Opening::Snippet>()->snippet, many[0]);
  EXPECT_TRUE(kivo::hasFormatCharacters("a\u200Db"));
  EXPECT_TRUE(kivo::hasFormatCharacters("\u200Fright"));
  EXPECT_FALSE(kivo::hasFormatCharacters("plain ü"));
}

}  // namespace
