/*
 * Checks snippets from keystroke to inserted text: matching typed keys against triggers, the
 * bounded buffer behind it, the analysis of snippets that can never fire, and the filling of
 * placeholders. The type helper feeds SnippetTyping one character at a time and records what
 * fires, so a case reads as a typed string and its result. The shadowing tests predict from the
 * snippet list alone what the typing cases show by doing. The expansion tests fix the moment,
 * locale and time zone so that the expected text is known.
 */
#include <gtest/gtest.h>

#include "core/clipboard/SnippetExpansion.h"
#include "core/clipboard/SnippetMatcher.h"
#include "core/clipboard/SnippetShadow.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/TextServices.h"

namespace {

using kivo::Snippet;
using kivo::SnippetKey;
using kivo::SnippetShadow;

// The text is never empty, because a snippet without text takes no part in matching.
Snippet snippet(const std::string& name, const std::string& trigger) { return {name, trigger, "text of " + name}; }

// Types a sequence in which "⌫" is Delete and "→" an arrow key (a reset); answers each firing
// as "name/characters to delete", in order.
std::vector<std::string> type(const std::vector<Snippet>& snippets, const std::string& prefix, const std::string& keys) {
  kivo::SnippetTyping typing{kivo::SnippetMatcher(snippets, prefix)};
  std::vector<std::string> fired;
  // Splitting by grapheme cluster makes a flag or a letter with a combining accent one key, and so
  // one character to delete.
  for (const std::string& cluster : platform::TextServices::graphemeClusters(keys)) {
    SnippetKey key = cluster == "⌫" ? SnippetKey::backspace() : cluster == "→" ? SnippetKey::reset() : SnippetKey::typed(cluster);
    // The number to delete includes the prefix: ";si" gives 3.
    if (auto match = typing.handle(key)) fired.push_back(match->snippet.name + "/" + std::to_string(match->charactersToDelete));
  }
  return fired;
}

TEST(SnippetMatching, TypingSequences) {
  const std::vector<Snippet> sigSi = {snippet("sig", "sig"), snippet("si", "si")};
  const std::vector<Snippet> abB = {snippet("ab", "ab"), snippet("b", "b")};
  const std::vector<Snippet> sig = {snippet("sig", "sig")};
  struct Case {
    std::vector<Snippet> snippets;
    std::string prefix, keys;
    std::vector<std::string> fired;
  };
  // A trigger fires on the key that completes it. With "sig" and "si", typing ";sig" fires "si" at
  // the i, and the leftover g completes nothing. With "ab" and "b", both end on the same key and
  // the longer wins. Of two equal triggers the later snippet wins. A blank name, an empty trigger
  // or an empty text keeps a snippet out.
  const std::vector<Case> cases = {
      {sigSi, ";", ";si", {"si/3"}},
      {sigSi, ";", ";sig", {"si/3"}},
      {abB, "", "ab", {"ab/2"}},
      {abB, "", "xb", {"b/1"}},
      {sig, ";", ";sx⌫ig", {"sig/4"}},
      {sig, ";", ";si→g", {}},
      {sig, ";", ";SIG", {}},
      {sig, ";", "word;sig", {"sig/4"}},          // no word boundary is needed
      {sig, ";", ";sig;sig", {"sig/4", "sig/4"}},
      {sig, ";", ";sigg", {"sig/4"}},             // the buffer is empty after a match
      {sig, ";", ";⌫;sig", {"sig/4"}},
      {sig, ";", "⌫⌫;sig", {"sig/4"}},            // Delete on an empty buffer does nothing
      {sig, ";;", ";sig", {}},                    // the prefix changed
      {sig, ";;", ";;sig", {"sig/5"}},
      {sig, "", "sig", {"sig/3"}},
      {{snippet("first", "x"), snippet("second", "x")}, ";", ";x", {"second/2"}},
      {{{" ", "x", "t"}, {"n", "x", ""}, {"n", "", "t"}}, ";", ";x", {}},
      {{snippet("cafe", "caf\u00e9")}, "", "cafe\u0301", {"cafe/4"}},  // canonically equivalent
      {{snippet("flag", "🇩🇰")}, ";", ";🇩🇰", {"flag/2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(type(c.snippets, c.prefix, c.keys), c.fired) << c.prefix << " | " << c.keys;
}

TEST(SnippetMatching, WithoutUsableTriggersNothingIsListenedFor) {
  // One snippet lacks a name and the other a trigger, so neither counts, and the prefix alone does
  // not give the buffer any capacity.
  kivo::SnippetTyping typing{kivo::SnippetMatcher({{"", "x", "t"}, {"n", "", "t"}}, ";")};
  EXPECT_EQ(typing.matcher.longestTrigger, 0);
  EXPECT_EQ(typing.buffer.capacity, 0);
  EXPECT_EQ(typing.handle(SnippetKey::typed(";")), std::nullopt);
  // A key that produced no character is treated as a reset.
  EXPECT_EQ(SnippetKey::typed("").kind, SnippetKey::Kind::reset);
}

TEST(SnippetMatching, BufferKeepsTheNewestCharacters) {
  kivo::SnippetBuffer buffer(3);
  // Four characters go into three places, so "a" drops out and b, c, d remain.
  for (const char* c : {"a", "b", "c", "d"}) buffer.push(c);
  // Index 0 is the newest character and higher indices go back in time. Indices outside the filled
  // part, negative ones included, give nullptr.
  EXPECT_EQ(*buffer.character(0), "d");
  EXPECT_EQ(*buffer.character(2), "b");
  EXPECT_EQ(buffer.character(3), nullptr);
  EXPECT_EQ(buffer.character(-1), nullptr);
  buffer.removeLast();
  EXPECT_EQ(*buffer.character(0), "c");
  // Removing "d" leaves c and b; the dropped "a" does not come back.
  EXPECT_EQ(buffer.filled, 2);
  buffer.clear();
  EXPECT_EQ(buffer.character(0), nullptr);
  // A negative capacity becomes zero, and pushing or removing then has no effect.
  kivo::SnippetBuffer none(-4);
  EXPECT_EQ(none.capacity, 0);
  none.push("a");
  none.removeLast();
  EXPECT_EQ(none.filled, 0);
}

TEST(SnippetShadowing, FindsSnippetsThatNeverFire) {
  using Map = std::map<std::int64_t, SnippetShadow>;
  // The key is the index of the snippet that never fires, and the value holds the index of the one
  // in its way and the reason.
  EXPECT_EQ(SnippetShadow::analyze({snippet("a", "x"), snippet("b", "x")}, ";"),
            (Map{{0, {1, SnippetShadow::Kind::sameTrigger}}}));
  // ";si" is complete before ";sig" can be, so the shorter trigger hides the longer one that
  // starts with it.
  EXPECT_EQ(SnippetShadow::analyze({snippet("sig", "sig"), snippet("si", "si")}, ";"),
            (Map{{0, {1, SnippetShadow::Kind::firesFirst}}}));
  // A shared ending hides nothing: "ab" wins after an a, and "b" still fires after any other
  // character.
  EXPECT_EQ(SnippetShadow::analyze({snippet("ab", "ab"), snippet("b", "b")}, ""), Map{});
  // Indices count the snippets that take no part; those are never keys nor shadowers.
  EXPECT_EQ(SnippetShadow::analyze({{"blank", "", "t"}, {" ", "si", "t"}, snippet("sig", "sig"), snippet("si", "si")}, ";"),
            (Map{{2, {3, SnippetShadow::Kind::firesFirst}}}));
  // A snippet with empty text cannot fire, so it does not shadow "sig" either.
  EXPECT_EQ(SnippetShadow::analyze({snippet("sig", "sig"), {"x", "si", ""}}, ";"), Map{});
  EXPECT_EQ(SnippetShadow::analyze({}, ";"), Map{});
}

TEST(SnippetExpansion, FillsPlaceholdersAndPlacesTheCaret) {
  // 2024-03-05 14:07 UTC.
  const platform::PlistDate now = platform::Dates::fromUnixSeconds(1709647620);
  const std::string date = platform::Dates::format(now, platform::Dates::Style::medium, platform::Dates::Style::none,
                                                   "en_US", "UTC");
  const std::string time = platform::Dates::format(now, platform::Dates::Style::none,
                                                   platform::Dates::Style::shortStyle, "en_US", "UTC");
  // The later expectations reuse these strings, so a wrong date ends the test here.
  ASSERT_EQ(date, "Mar 5, 2024");
  // Only the digits are checked, since the space before PM may be a plain or a narrow one
  // depending on the locale data.
  ASSERT_NE(time.find("2:07"), std::string::npos);
  auto expand = [&](std::string_view text, std::string_view clipboard = "clip") {
    return kivo::SnippetExpansion::expand(text, now, clipboard, "en_US", "UTC");
  };
  using E = kivo::SnippetExpansion;
  EXPECT_EQ(expand("plain"), (E{"plain", 0}));
  EXPECT_EQ(expand("end{cursor}"), (E{"end", 0}));
  // The number is how many characters the caret must move back from the end. "héllo clip" counts
  // 10 although é takes two bytes in UTF-8.
  EXPECT_EQ(expand("{cursor}héllo {clipboard}"), (E{"héllo clip", 10}));
  // The first cursor mark decides, with b and c after it, and the second is simply removed.
  EXPECT_EQ(expand("a{cursor}b{cursor}c"), (E{"abc", 2}));
  EXPECT_EQ(expand("[{clipboard}]", ""), (E{"[]", 0}));
  // Clipboard text goes in literally, so placeholders inside it are neither filled nor used to
  // place the caret.
  EXPECT_EQ(expand("{clipboard}", "{date}{cursor}"), (E{"{date}{cursor}", 0}));
  // The byte length can serve as the character count here because "Mar 5, 2024" is plain ASCII.
  EXPECT_EQ(expand("{cursor}{date}"), (E{date, static_cast<std::int64_t>(date.size())}));
  // Placeholder names are case-sensitive, and an unknown one stays in the text as written.
  EXPECT_EQ(expand("{Date} {time}"), (E{"{Date} " + time, 0}));
  // The given locale and zone decide, not the machine's.
  EXPECT_EQ(kivo::SnippetExpansion::expand("{date} {time}", now, "", "da_DK", "Asia/Tokyo").text,
            platform::Dates::format(now, platform::Dates::Style::medium, platform::Dates::Style::none, "da_DK",
                                    "Asia/Tokyo") +
                " " + "23.07");
}

}  // namespace
