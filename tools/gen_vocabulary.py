#!/usr/bin/env python3
"""Writes the vocabulary blocks of --vocabulary: resources/vocab_gbtobig.bin (mainland terms in
GB2312 -> Taiwan's terms in Big5: 软件 -> 軟體) and resources/vocab_bigtogb.bin (Taiwan's terms
in Big5 -> mainland terms in GB2312: 軟體 -> 软件).

Sources, all committed under third_party/opencc/ (OpenCC's dictionaries, Apache-2.0, at the
commit that its README names), and Python's codecs gb2312 and cp950 for the codes:
  - TWPhrases (gb2big) and TWPhrasesRev (big2gb): the vocabulary.  Both are written in
    OpenCC's traditional forms.  A gb2big key is simplified (TSPhrases for the whole key,
    else TSCharacters character by character) and its value put in Taiwan's forms
    (TWVariants), as --standard writes them; a big2gb key is taken both in Taiwan's forms and
    as it stands, and its value simplified.

Whether a term found in the text stands there as a whole word is the conversion's to decide,
by the word model of the standard forms (conversion/vocabulary.h); the blocks hold the terms
only.  An entry whose key is not hanzi of the input code only, or whose value the output
code cannot write (a hanzi it lacks, a symbol outside ASCII), is left out, as is a key of one
character or of more than VOCABULARY_LONGEST.  Where two entries give one key, the first in the
key's order of the source wins.

    PYTHONPATH=tools python3 tools/gen_vocabulary.py [--out DIR]

The layout of the blocks is in resources/FORMATS.md.
"""

import argparse
import os
import struct

from gbtools.blocks import VOCABULARY_HEADER_BYTES, VOCABULARY_LONGEST, VOCABULARY_MAGIC
from gbtools.hanzi import big5_hanzi_code, gb_hanzi_code

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
OPENCC = os.path.join(ROOT, "third_party", "opencc")


def read_dictionary(name):
    """{key: [values]} of OpenCC's NAME.txt, in the file's order."""
    table = {}
    with open(os.path.join(OPENCC, name + ".txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            key, _, values = line.rstrip("\n").partition("\t")
            if key and values and key not in table:
                table[key] = values.split(" ")
    return table


def key_codes(text, hanzi_code):
    """The codes of a key of hanzi only, as bytes; None where a character is none."""
    if not 2 <= len(text) <= VOCABULARY_LONGEST:
        return None
    out = bytearray()
    for c in text:
        code = hanzi_code(c)
        if code is None:
            return None
        out += bytes((code >> 8, code & 0xFF))
    return bytes(out)


def value_bytes(text, hanzi_code):
    """A value in the output code: its hanzi as codes, printable ASCII as it is; None where a
    character is neither."""
    out = bytearray()
    for c in text:
        if " " <= c <= "~":
            out.append(ord(c))
            continue
        code = hanzi_code(c)
        if code is None:
            return None
        out += bytes((code >> 8, code & 0xFF))
    return bytes(out)


class Forms:
    def __init__(self):
        self.ts_chars = read_dictionary("TSCharacters")
        self.ts_phrases = read_dictionary("TSPhrases")
        self.tw = read_dictionary("TWVariants")

    def taiwan(self, text):
        return "".join(self.tw.get(c, [c])[0] for c in text)

    def simplify(self, text):
        """OpenCC-form traditional text to simplified: the whole as a phrase, else by
        character."""
        if text in self.ts_phrases:
            return self.ts_phrases[text][0]
        return "".join(self.ts_chars.get(c, [c])[0] for c in text)


def build(vocabulary):
    """vocabulary: [(key bytes, value bytes)] in source order."""
    terms = {}
    for k, v in vocabulary:
        if k is not None and v and k not in terms:
            terms[k] = v
    out = bytearray(VOCABULARY_MAGIC)
    out += struct.pack("<III", len(terms), VOCABULARY_LONGEST, 0)
    assert len(out) == VOCABULARY_HEADER_BYTES
    for k, v in sorted(terms.items()):
        out += struct.pack("<BB", len(k) // 2, len(v)) + k + v
    return bytes(out), len(terms)


def gbtobig(forms):
    tw = read_dictionary("TWPhrases")
    vocabulary = [(key_codes(forms.simplify(k), gb_hanzi_code),
                   value_bytes(forms.taiwan(v[0]), big5_hanzi_code))
                  for k, v in sorted(tw.items())]
    return build(vocabulary)


def bigtogb(forms):
    rev = read_dictionary("TWPhrasesRev")
    vocabulary = []
    for k, v in sorted(rev.items()):
        value = value_bytes(forms.simplify(v[0]), gb_hanzi_code)
        for form in (forms.taiwan(k), k):
            vocabulary.append((key_codes(form, big5_hanzi_code), value))
    return build(vocabulary)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(ROOT, "resources"))
    args = ap.parse_args()
    forms = Forms()
    for name, make in (("vocab_gbtobig.bin", gbtobig), ("vocab_bigtogb.bin", bigtogb)):
        data, terms = make(forms)
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
        print(f"{name}: {terms} terms, {len(data)} bytes")


if __name__ == "__main__":
    main()
