#!/usr/bin/env python3
"""Writes core/sources/EmojiGroups.cpp, the emoji browse groups, from emojibase-data.

Usage: scripts/emoji-groups.py PATH/TO/emojibase-data/en/data.json > core/sources/EmojiGroups.cpp

Get the data with `npm pack emojibase-data` and unpack it. Each group lists its emoji in
emojibase's order, in the emoji form emojibase gives, without skin-tone variants (emojibase keeps
those apart) and without the Component group.
"""
import json
import sys

GROUPS = [(0, "Smileys & Emotion"), (1, "People & Body"), (3, "Animals & Nature"), (4, "Food & Drink"),
          (5, "Travel & Places"), (6, "Activities"), (7, "Objects"), (8, "Symbols"), (9, "Flags")]


def cxx_string(text):
    return '"' + "".join(c if 0x20 <= ord(c) < 0x7F and c not in '"\\' else
                         ("\\n" if c == "\n" else c) for c in text) + '"'


def main():
    data = json.load(open(sys.argv[1], encoding="utf-8"))
    print("// Made by scripts/emoji-groups.py from emojibase-data; do not edit by hand.")
    print('#include "core/sources/EmojiCatalog.h"')
    print()
    print("namespace kivo {")
    print()
    print("const std::vector<EmojiCatalog::GroupRow>& EmojiCatalog::groupTable() {")
    print("  static const std::vector<GroupRow> table = {")
    for number, title in GROUPS:
        members = [e["emoji"] for e in sorted((e for e in data if e.get("group") == number), key=lambda e: e["order"])
                   if not any(0x1F3FB <= ord(c) <= 0x1F3FF for c in e["emoji"])]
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
