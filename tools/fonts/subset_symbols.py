#!/usr/bin/python3
"""Cuts the rounded symbol font down to the icons the app draws.

The full font holds thousands of icons (5 MB of WOFF2); Qt takes about half a second to open it and
another half to shape its first ligature, and keeps it in memory. The app draws a few dozen.

    subset_symbols.py FONT.woff2 ICONS.cpp OUT.ttf

The icon names are read from ICONS.cpp (every `return "name";` in glyphName), so the table there stays
the one place that names them. Fails when a name has no ligature in the font.
"""
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def icon_names(source):
    text = open(source, encoding="utf-8").read()
    body = text[text.index("QString glyphName("):]
    body = body[: body.index("\n}\n")]
    return sorted(set(re.findall(r'return "([a-z0-9_]+)";', body)))


def ligature_glyphs(font, names):
    cmap = font.getBestCmap()
    wanted = {tuple(cmap[ord(c)] for c in name): name for name in names}
    found = {}
    for lookup in font["GSUB"].table.LookupList.Lookup:
        for table in lookup.SubTable:
            if lookup.LookupType == 7:  # extension
                table = table.ExtSubTable
            if getattr(table, "LookupType", lookup.LookupType) != 4:
                continue
            for first, ligatures in table.ligatures.items():
                for ligature in ligatures:
                    key = (first, *ligature.Component)
                    if key in wanted:
                        found.setdefault(wanted[key], ligature.LigGlyph)
    missing = sorted(set(names) - set(found))
    if missing:
        sys.exit("no ligature for: " + ", ".join(missing))
    return found


def main():
    font_path, source, out = sys.argv[1:4]
    names = icon_names(source)
    font = TTFont(font_path)
    glyphs = ligature_glyphs(font, names)
    letters = {font.getBestCmap()[ord(c)] for name in names for c in name}
    options = subset.Options()
    options.layout_features = ["liga", "rlig", "calt", "ccmp"]
    options.layout_closure = False  # only the icons asked for, not every ligature their letters make
    options.flavor = None
    options.notdef_outline = True
    options.name_IDs = ["*"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(glyphs=sorted(set(glyphs.values()) | letters))
    subsetter.subset(font)
    font.save(out)


if __name__ == "__main__":
    main()
