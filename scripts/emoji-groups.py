#!/usr/bin/env python3
"""Writes core/sources/EmojiGroups.cpp, the emoji browse groups, from emojibase-data.

Usage: scripts/emoji-groups.py PATH/TO/emojibase-data/en/data.json > core/sources/EmojiGroups.cpp

Get the data with `npm pack emojibase-data@17.0.0` in a temporary folder and unpack it. Each
group lists its emoji in emojibase's order, in their fully-qualified form, without skin-tone
variants (emojibase keeps those apart) and without the Component group.

emojibase writes a U+FE0F after every character that has a text form, also where the character
shows as an emoji by itself (U+1F44D gives U+1F44D U+FE0F). The fully-qualified form keeps a
U+FE0F only behind a character whose own presentation is text (U+263A U+FE0F, the U+2640 U+FE0F
of a gendered sequence, a keycap's digit), so the script drops every U+FE0F that follows a
character that emojibase lists alone with emoji presentation (type 1).

The groups are meant to hold 1,923 members (the counts in WANTED). emojibase-data 17.0.0 gives
1,914: no release of the data at hand names the nine others, so the table goes without them and
the file says which groups are short; the catalog skips a member the emoji data lack anyway.
"""
import json
import sys

GROUPS = [(0, "Smileys & Emotion"), (1, "People & Body"), (3, "Animals & Nature"), (4, "Food & Drink"),
          (5, "Travel & Places"), (6, "Activities"), (7, "Objects"), (8, "Symbols"), (9, "Flags")]
WANTED = {"Smileys & Emotion": 172, "People & Body": 390, "Animals & Nature": 161, "Food & Drink": 132,
          "Travel & Places": 221, "Activities": 85, "Objects": 268, "Symbols": 224, "Flags": 270}
VS16 = "\ufe0f"


def fully_qualified(emoji, presentation):
    """Drops each U+FE0F that follows a character shown as an emoji by default."""
    out = []
    for index, c in enumerate(emoji):
        if c == VS16 and index > 0 and presentation.get(emoji[index - 1]) == 1:
            continue
        out.append(c)
    return "".join(out)


def cxx_string(text):
    return '"' + "".join(c if 0x20 <= ord(c) < 0x7F and c not in '"\\' else
                         ("\\n" if c == "\n" else c) for c in text) + '"'


def main():
    data = json.load(open(sys.argv[1], encoding="utf-8"))
    # The default presentation of each character that the data list alone.
    presentation = {}
    for e in data:
        characters = [c for c in e["emoji"] if c != VS16]
        if len(characters) == 1:
            presentation[characters[0]] = e["type"]
    groups = []
    for number, title in GROUPS:
        members = [fully_qualified(e["emoji"], presentation)
                   for e in sorted((e for e in data if e.get("group") == number), key=lambda e: e["order"])
                   if not any(0x1F3FB <= ord(c) <= 0x1F3FF for c in e["emoji"])]
        groups.append((title, members))
    print("// Made by scripts/emoji-groups.py from emojibase-data 17.0.0; do not edit by hand.")
    print("//")
    print("// Members in fully-qualified form, in emojibase's order, without skin tones. The groups are")
    print("// meant to hold %d members; the data name %d. Members the data lack, by group (no release" %
          (sum(WANTED.values()), sum(len(m) for _, m in groups)))
    print("// of the data at hand names them):")
    for title, members in groups:
        short = WANTED[title] - len(members)
        if short:
            print("//   %s: %d of %d, %d lacking" % (title, len(members), WANTED[title], short))
    print('#include "core/sources/EmojiCatalog.h"')
    print()
    print("namespace kivo {")
    print()
    print("const std::vector<EmojiCatalog::GroupRow>& EmojiCatalog::groupTable() {")
    print("  static const std::vector<GroupRow> table = {")
    for title, members in groups:
        lines = [" ".join(members[i:i + 16]) for i in range(0, len(members), 16)]
        print("      {%s,  // %d" % (cxx_string(title), len(members)))
        for index, line in enumerate(lines):
            text = line + ("\n" if index + 1 < len(lines) else "")
            print("       " + cxx_string(text) + ("},") if index + 1 == len(lines) else "       " + cxx_string(text))
    print("  };")
    print("  return table;")
    print("}")
    print()
    print("}  // namespace kivo")


main()
