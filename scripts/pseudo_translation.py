#!/usr/bin/env python3
"""Writes a pseudo-translation of a Qt translation template.

Every translation is its source with accented letters, about 40 % longer and
wrapped in the markers U+27E6 and U+27E7, so that a test can tell a string that
went through the translation from one that did not, and see text that no
longer fits once a real language makes it longer. Placeholders (%1, %L1, %n,
%%), accelerators (&F, &&), HTML tags and entities stay as they are, so the
text still formats and renders.

    pseudo_translation.py TEMPLATE.ts OUTPUT.ts
"""

import math
import re
import sys
import xml.etree.ElementTree as ElementTree

OPEN_MARK = "\u27e6"
CLOSE_MARK = "\u27e7"
GROWTH = 0.4

ACCENTED = str.maketrans(
    "aceinorsuyzACEINORSUYZ",
    "àçéîñöŕšüýžÀÇÉÎÑÖŔŠÜÝŽ",
)

# What must reach the translation unchanged, in the order tried.
KEPT = re.compile(r"%L?\d+|%n|%%|<[^>]*>|&[#A-Za-z0-9]+;|&&|&.", re.DOTALL)


def pieces(text):
    """The text as (is_kept, piece) pairs."""
    position = 0
    for match in KEPT.finditer(text):
        if match.start() > position:
            yield False, text[position:match.start()]
        yield True, match.group(0)
        position = match.end()
    if position < len(text):
        yield False, text[position:]


def pseudo(text):
    parts = list(pieces(text))
    visible = sum(len(piece) for kept, piece in parts if not kept or not piece.startswith("<"))
    letters = sum(character.isalpha() for kept, piece in parts if not kept for character in piece)
    padding = max(0, math.ceil(visible * GROWTH) - len(OPEN_MARK + CLOSE_MARK))
    # Doubled letters, spread evenly, make the text longer the way longer
    # words do, rather than by a tail of narrow filler; what letters cannot
    # give comes as a tail.
    doubled = min(padding, letters)
    out = []
    seen = 0
    for kept, piece in parts:
        if kept:
            out.append(piece)
            continue
        for character in piece:
            accented = character.translate(ACCENTED)
            out.append(accented)
            if character.isalpha():
                if (seen + 1) * doubled // letters > seen * doubled // letters:
                    out.append(accented)
                seen += 1
    marked = "".join(out)
    # Line breaks and spaces at the ends stay outside, where the program
    # put them for the layout of what follows.
    body = marked.strip()
    start = marked.find(body) if body else len(marked)
    return marked[:start] + OPEN_MARK + body + "~" * (padding - doubled) + CLOSE_MARK + marked[start + len(body):]


def main(arguments):
    if len(arguments) != 3:
        sys.stderr.write(__doc__)
        return 2
    tree = ElementTree.parse(arguments[1])
    root = tree.getroot()
    # English plural rules: a numerus message has a singular and a plural form.
    root.set("language", "en")
    for message in root.iter("message"):
        source = message.findtext("source") or ""
        translation = message.find("translation")
        if translation is None:
            translation = ElementTree.SubElement(message, "translation")
        translation.attrib.clear()
        for child in list(translation):
            translation.remove(child)
        if message.get("numerus") == "yes":
            translation.text = None
            for _ in range(2):
                ElementTree.SubElement(translation, "numerusform").text = pseudo(source)
        else:
            translation.text = pseudo(source)
    tree.write(arguments[2], encoding="utf-8", xml_declaration=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
