#!/usr/bin/env python3
"""Writes Kivo/services/EmojiNameTable.cpp, the emoji names and keywords, from emojibase-data.

Usage: scripts/emoji-names.py PATH/TO/emojibase-data > Kivo/services/EmojiNameTable.cpp

PATH is the unpacked package (`npm pack emojibase-data@17.0.0`); the script reads en/data.json
and da/data.json. Each row is one emoji in its fully-qualified form (the same form as the browse
groups of scripts/emoji-groups.py), its English and Danish CLDR names and its English and Danish
keywords, in emojibase's order. Skin-tone variants, the Component group and the bare regional
indicator letters (no group) are left out.
"""
import json
import os
import sys

VS16 = "\ufe0f"


def fully_qualified(emoji, presentation):
    out = []
    for index, c in enumerate(emoji):
        if c == VS16 and index > 0 and presentation.get(emoji[index - 1]) == 1:
            continue
        out.append(c)
    return "".join(out)


def cxx_string(text):
    return '"' + "".join(c if c not in '"\\' else "\\" + c for c in text) + '"'


def main():
    root = sys.argv[1]
    english = json.load(open(os.path.join(root, "en", "data.json"), encoding="utf-8"))
    danish = {e["hexcode"]: e for e in json.load(open(os.path.join(root, "da", "data.json"), encoding="utf-8"))}
    presentation = {}
    for e in english:
        characters = [c for c in e["emoji"] if c != VS16]
        if len(characters) == 1:
            presentation[characters[0]] = e["type"]
    rows = []
    for e in sorted((e for e in english if e.get("group") not in (None, 2)), key=lambda e: e["order"]):
        if any(0x1F3FB <= ord(c) <= 0x1F3FF for c in e["emoji"]):
            continue
        da = danish.get(e["hexcode"], {})
        rows.append((fully_qualified(e["emoji"], presentation), e["label"], da.get("label", ""),
                     "|".join(e.get("tags", [])), "|".join(da.get("tags", []))))
    print("// Made by scripts/emoji-names.py from emojibase-data 17.0.0; do not edit by hand.")
    print("// %d emoji: text, English name, Danish name, English keywords, Danish keywords ('|' between)." %
          len(rows))
    print('#include "Kivo/services/EmojiLibrary.h"')
    print()
    print("namespace kivo {")
    print()
    print("std::span<const EmojiLibrary::Row> EmojiLibrary::table() {")
    print("  static const Row rows[] = {")
    for row in rows:
        print("      {" + ", ".join(cxx_string(field) for field in row) + "},")
    print("  };")
    print("  return rows;")
    print("}")
    print()
    print("}  // namespace kivo")


main()
