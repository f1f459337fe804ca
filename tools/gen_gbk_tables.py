#!/usr/bin/env python3
"""Writes the two superset code tables of --gbk, resources/GBKTOBIG.bin (GBK, code page 936,
to code page 950) and resources/BIGTOGBK.bin (code page 950 to GBK).

The plain tables decide every code they cover: this generator runs tools/gen_tables.py's
generator over the same sources (Python's codecs cp936 and cp950, Unihan of Debian's
unicode-data package, OpenCC's TSCharacters and STCharacters as Debian's libopencc1.1 installs
them, the rules in tools/tables/*.tsv, at the versions tools/tables/sources.tsv names) and
takes its entries unchanged, so that GB2312 and Big5 text converts with --gbk exactly as
without it.  Beyond them:

- GBKTOBIG: every code of GBTOBIG's rows (trails 0xA1-0xFE of leads 0xA1-0xA9 and 0xB0-0xFE) has
  its GBTOBIG entry; the user-defined rows 0xAA-0xAF, which GBTOBIG reads from other rows, are
  GBK's own codes here. A code that only GBK has becomes the same character where code page 950
  has it (traditional characters inside GBK text, and 碁 銹 裏 of code page 950's extensions); a
  hanzi that it lacks becomes its traditional counterpart (Unihan, then OpenCC), as the plain
  table does; anything else becomes the filler.
- BIGTOGBK: every Big5 code has its BIGTOGB entry, except that where that entry is the filler
  and GBK has the character (a traditional hanzi with no simplified counterpart in GB2312),
  the entry is the character's GBK code: GBK has every Big5 hanzi, so no Big5 hanzi takes the
  filler.  The codes outside Big5 that code page 950 assigns go to their simplified
  counterpart in GB2312 or else the same character in GBK.  A character that GBK has only as
  a single byte (€, 0x80) cannot keep the output's length: it takes the filler.

    tools/gen_gbk_tables.py [--out DIR] [--unihan DIR] [--opencc DIR] [--opencc-dict PROGRAM]
"""

import argparse
import os
import sys
import unicodedata

from gbtools.blocks import (BIG5_FILLER, GB_FILLER, GB_LEADS, SUPERSET_COLS, SUPERSET_LOWEST_LEAD,
                            SUPERSET_LOWEST_TRAIL, SUPERSET_ROWS, UNCOVERED)
from gbtools.codes import BIG5_TRAILS, GBK_TRAILS, decode, encode
from gbtools.hanzi import is_big5_hanzi, is_han

import gen_tables

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

GB_SQUARE_TRAILS = range(0xA1, 0xFF)


def cells():
    """Every (lead, trail) of the superset tables, in their order."""
    return [(lead, trail) for lead in range(SUPERSET_LOWEST_LEAD, UNCOVERED)
            for trail in range(SUPERSET_LOWEST_TRAIL, UNCOVERED)]


def character(code, codec):
    """The character that the codec reads the code as; none for a private-use one."""
    ch = decode(code, codec)
    return None if ch is None or unicodedata.category(ch) == "Co" else ch


def pair_code(ch, codec):
    """The two-byte code of a character in the codec, none for a private-use character."""
    return None if unicodedata.category(ch) == "Co" else encode(ch, codec)


class SupersetGenerator:
    def __init__(self, plain):
        self.plain = plain  # gen_tables.Generator, both plain tables generated
        self.gbk = {}  # GBK code -> (code page 950 entry, kind)
        self.big = {}  # code page 950 code -> (GBK entry, kind)

    def gbktobig(self):
        for lead, trail in cells():
            code = lead << 8 | trail
            if trail not in GBK_TRAILS:
                self.gbk[code] = (BIG5_FILLER, "no pair")
            elif lead in GB_LEADS and trail in GB_SQUARE_TRAILS:
                self.gbk[code] = (self.plain.gb[code][0], "plain")
            else:
                self.gbk[code] = self.gbk_only(code)

    def gbk_only(self, code):
        ch = character(code, "cp936")
        if ch is None:
            return BIG5_FILLER, "unassigned"
        same = pair_code(ch, "cp950")
        if same is not None:
            return same, "same"
        if is_han(ch):
            entry, kind = self.plain.traditional(ch)
            if entry is not None:
                return entry, kind
        return BIG5_FILLER, "filler"

    def bigtogbk(self):
        for lead, trail in cells():
            code = lead << 8 | trail
            if trail not in BIG5_TRAILS:
                self.big[code] = (GB_FILLER, "no pair")
            elif lead >= 0xA1:
                self.big[code] = self.from_big5(code)
            else:
                self.big[code] = self.cp950_only(code)

    def from_big5(self, code):
        entry = self.plain.big[code][0]
        if entry != GB_FILLER or code == 0xA140:
            return entry, "plain"
        ch = character(code, "cp950")
        gbk = pair_code(ch, "cp936") if ch is not None else None
        return (gbk, "same") if gbk is not None else (GB_FILLER, "filler")

    def cp950_only(self, code):
        ch = character(code, "cp950")
        if ch is None:
            return GB_FILLER, "unassigned"
        if is_han(ch):
            entry, kind = self.plain.simplified(ch)
            if entry is not None:
                return entry, kind
        gbk = pair_code(ch, "cp936")
        return (gbk, "same") if gbk is not None else (GB_FILLER, "filler")

    @staticmethod
    def table_bytes(entries):
        out = bytearray()
        for lead, trail in cells():
            entry = entries[lead << 8 | trail][0]
            out += bytes([entry >> 8, entry & 0xFF])
        assert len(out) == 2 * SUPERSET_ROWS * SUPERSET_COLS
        return bytes(out)

    def check(self):
        for code, (entry, kind) in self.gbk.items():
            assert entry >> 8 >= 0xA1 and (entry & 0xFF) in BIG5_TRAILS, f"GBKTOBIG {code:04X}"
        for code, (entry, kind) in self.big.items():
            lo = SUPERSET_LOWEST_TRAIL if kind == "plain" else 0x40
            assert entry >> 8 >= SUPERSET_LOWEST_LEAD and (entry & 0xFF) >= lo and \
                (entry & 0xFF) != 0x7F, f"BIGTOGBK {code:04X}"
            if is_big5_hanzi(code) and character(code, "cp950") is not None:
                assert entry != GB_FILLER, f"BIGTOGBK {code:04X}: a Big5 hanzi takes the filler"

    def figures(self):
        def line(name, table, codec):
            assigned = [(c, e) for c, e in table.items()
                        if e[1] != "no pair" and character(c, codec) is not None]
            filler = [c for c, (e, k) in assigned if k != "plain" and e in
                      (BIG5_FILLER, GB_FILLER) and k == "filler"]
            plain_filler = [c for c, (e, k) in assigned if k == "plain" and
                            e == (BIG5_FILLER if name == "GBKTOBIG" else GB_FILLER)]
            beyond = sum(1 for c, (e, k) in assigned if k != "plain")
            print(f"{name}: {len(assigned)} characters, {beyond} beyond the plain table, "
                  f"{len(filler)} of those to the filler; {len(plain_filler)} characters "
                  f"take the filler as in the plain table")
        line("GBKTOBIG", self.gbk, "cp936")
        line("BIGTOGBK", self.big, "cp950")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "resources"),
                        help="folder for GBKTOBIG.bin and BIGTOGBK.bin (default: resources/)")
    gen_tables.add_source_arguments(parser)
    args = parser.parse_args()
    gen = SupersetGenerator(gen_tables.generated_tables(args))
    gen.gbktobig()
    gen.bigtogbk()
    gen.check()
    os.makedirs(args.out, exist_ok=True)
    for name, entries in (("GBKTOBIG.bin", gen.gbk), ("BIGTOGBK.bin", gen.big)):
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(gen.table_bytes(entries))
    gen.figures()
    return 0


if __name__ == "__main__":
    sys.exit(main())
