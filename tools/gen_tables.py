#!/usr/bin/env python3
"""Writes the two code tables, resources/GBTOBIG.bin and resources/BIGTOGB.bin.

Sources: Python's codecs cp936 and cp950 (which character a code stands for; gb2312 tells
which codes GB2312 itself assigns), the Unihan database of Debian's unicode-data package
(simplified and traditional counterparts, usage frequencies, radical-stroke counts), the
character dictionaries TSCharacters and STCharacters of OpenCC as Debian's libopencc1.1
installs them (dumped to text with opencc_dict from the opencc package), and the rules in
tools/tables/*.tsv.  tools/tables/sources.tsv names the package versions that the committed
tables come from.  Deterministic: the same inputs give the same bytes.

A hanzi that the other code lacks takes, in this order: its rule in tools/tables/hanzi.tsv;
the counterpart that Unihan gives; the first of OpenCC's candidates that the other code has;
the filler.

    tools/gen_tables.py [--out DIR] [--unihan DIR] [--opencc DIR] [--opencc-dict PROGRAM]
"""

import argparse
import os
import re
import sys
import unicodedata
from collections import Counter

from gbtools.blocks import (BIG5_FILLER, BIG_COLS, BIG_ROWS, GB_COLS, GB_FILLER, GB_LEADS,
                            GB_ROWS)
from gbtools.codes import GB_TRAILS, big5_range, decode, encode, gb_range, gbk_range
from gbtools.hanzi import (BIG5_COMMON, BIG5_LESS_COMMON, big5_hanzi_code, gb_hanzi_code,
                           is_big5_hanzi, is_gb_hanzi)
from gbtools.opencc import read_dictionaries
from gbtools.unihan import Unihan

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
DATA = os.path.join(HERE, "tables")

EXT_AREA = (0xC6A1, 0xC8FE)  # Big5 extension area: characters fixed by the rules, not cp950


# --- codes and characters ------------------------------------------------------------------


def gb_assigned(code):
    return decode(code, "gb2312") is not None


def gb_char(code):
    return decode(code, "cp936")


def big5_char(code):
    if EXT_AREA[0] <= code <= EXT_AREA[1]:
        return None
    return decode(code, "cp950")


def big5_code(ch):
    """Big5 code of a character under code page 950, outside the extension area."""
    code = encode(ch, "cp950")
    if code is None or EXT_AREA[0] <= code <= EXT_AREA[1]:
        return None
    return code


def all_gb_codes():
    return [(l << 8) | t for l in GB_LEADS for t in GB_TRAILS]


def all_big5_codes():
    return [(l << 8) | t for l in range(0xA1, 0xFF) for t in range(0x40, 0xFF)]


# --- counterparts ----------------------------------------------------------------------------


class Counterparts:
    """The counterpart of a hanzi in the other code by Unihan's variant links."""

    def __init__(self, unihan):
        self.unihan = unihan

    def get(self, field, ch):
        return self.unihan.get(field, ch)

    def traditional(self, ch):
        """Big5 code of the traditional counterpart of everyday use, or None."""
        cands = [c for c in self.get("kTraditionalVariant", ch) if big5_hanzi_code(c)]
        if not cands:
            cands = [c for c in self.variants_of(ch) if big5_hanzi_code(c)][:1]
        if not cands:
            return None
        frequency, grade = self.unihan.frequency, self.unihan.grade
        best = min(cands, key=lambda c: (frequency.get(c, 9), grade.get(c, 99), big5_code(c)))
        return big5_code(best)

    def simplified(self, ch):
        """GB2312 code of the simplified counterpart, or None."""
        cands = [c for c in self.get("kSimplifiedVariant", ch) if gb_hanzi_code(c)]
        if not cands:
            cands = [c for c in self.variants_of(ch) if gb_hanzi_code(c)][:1]
        if not cands:
            cands = [s for v in self.variants_of(ch) for s in self.get("kSimplifiedVariant", v)
                     if gb_hanzi_code(s)][:1]
        if not cands:
            return None
        # The counterpart that simplifies this character only, then the more frequent one.
        pinlu = self.unihan.pinlu
        best = min(cands, key=lambda c: (self.get("kTraditionalVariant", c) != [ch],
                                         -pinlu.get(c, 0), encode(c, "gb2312")))
        return encode(best, "gb2312")

    def variants_of(self, ch):
        """Variants that may stand in where Unihan names no simplified or traditional form:
        z-variants, then semantic variants that two dictionaries attest (or the Hong Kong
        glyph standard), the best attested first.  Radicals standing as characters get none."""
        if ch in self.unihan.radical_forms:
            return []
        found = list(self.get("kZVariant", ch))
        semantic = []
        for v in self.get("kSemanticVariant", ch):
            sources = self.unihan.attested("kSemanticVariant", ch, v)
            if len(sources) >= 2 or "kHKGlyph" in sources:
                semantic.append((-len(sources), ord(v), v))
        return found + [v for _, _, v in sorted(semantic)]


# --- OpenCC -----------------------------------------------------------------------------------


class OpenCC:
    """OpenCC's one-character dictionaries: for a character, its candidates in OpenCC's order,
    the usual one first."""

    def __init__(self, folder, program):
        d = read_dictionaries(folder, ("TSCharacters", "STCharacters"), program)
        self.to_simplified = d["TSCharacters"]
        self.to_traditional = d["STCharacters"]

    def traditional(self, ch):
        """Big5 code of the first candidate that Big5 has as a hanzi, or None."""
        return next((big5_code(c) for c in self.to_traditional.get(ch, [])
                     if big5_hanzi_code(c)), None)

    def simplified(self, ch):
        """GB2312 code of the first candidate that GB2312 has as a hanzi, or None."""
        return next((encode(c, "gb2312") for c in self.to_simplified.get(ch, [])
                     if gb_hanzi_code(c)), None)


# --- rules -------------------------------------------------------------------------------------


def read_rules(name):
    rules = []
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.split("#", 1)[0].strip()
            if text:
                rules.append((f"{name}:{number}", text.split("\t")))
    return rules


def parse_span(text):
    first, _, last = text.partition("-")
    return int(first, 16), int(last or first, 16)


def box_arms(ch):
    """The set of arms of a box-drawing character, or None when it is not a plain one."""
    name = unicodedata.name(ch, "")
    if not name.startswith("BOX DRAWINGS ") or any(
            w in name for w in ("DASH", "DOUBLE", "ARC", "DIAGONAL")):
        return None
    arms = set()
    for word in name[len("BOX DRAWINGS "):].split():
        arms |= {"VERTICAL": {"UP", "DOWN"}, "HORIZONTAL": {"LEFT", "RIGHT"}}.get(word, {word})
    arms -= {"LIGHT", "HEAVY", "AND"}
    return frozenset(arms)


def light_box_drawings():
    light = {}
    for cp in range(0x2500, 0x2580):
        ch = chr(cp)
        name = unicodedata.name(ch, "")
        if "HEAVY" not in name and box_arms(ch) is not None:
            light.setdefault(box_arms(ch), ch)
    return light


class Generator:
    def __init__(self, unihan, opencc):
        self.unihan = unihan
        self.opencc = opencc
        self.gb = {}  # GB2312 code -> (Big5 entry, kind)
        self.big = {}  # Big5 code -> (GB2312 entry, kind)
        self.gb_same_codes = set()  # unassigned GB2312 codes that count as the same character
        self.back_runs = []  # (Big5 codes, GB2312 codes) that BIGTOGB maps back
        self.big_identity = set()
        self.hanzi_overrides = {"GB": {}, "BIG": {}}
        self.named = set()  # (direction, code) of the overrides the tables keep by name
        self.needless = []  # corrections that agree with what the sources give
        for where, (direction, source, entry, kind) in read_rules("hanzi.tsv"):
            assert kind in ("named", "fix"), where
            self.hanzi_overrides[direction][int(source, 16)] = (
                None if entry == "filler" else int(entry, 16))
            if kind == "named":
                self.named.add((direction, int(source, 16)))

    def traditional(self, ch):
        """Big5 entry and its kind for a GB2312 hanzi that Big5 lacks: Unihan, then OpenCC."""
        code = self.unihan.traditional(ch)
        return (code, "counterpart") if code is not None else (self.opencc.traditional(ch),
                                                                "opencc")

    def simplified(self, ch):
        """GB2312 entry and its kind for a Big5 hanzi that GB2312 lacks: Unihan, then OpenCC."""
        code = self.unihan.simplified(ch)
        return (code, "counterpart") if code is not None else (self.opencc.simplified(ch),
                                                                "opencc")

    # GBTOBIG
    def set_gb(self, code, entry, kind):
        self.gb.setdefault(code, (entry if entry is not None else BIG5_FILLER,
                                  kind if entry is not None else "filler"))

    def gbtobig(self):
        light = light_box_drawings()
        for where, fields in read_rules("gbtobig.tsv"):
            first, last = parse_span(fields[0])
            codes = gb_range(first, last)
            action = fields[1]
            if action == "filler":
                for code in codes:
                    self.set_gb(code, None, "filler")
            elif action in ("run", "pair"):
                targets = big5_range(int(fields[2], 16), 0xFEFE)[:len(codes)]
                for code, target in zip(codes, targets):
                    self.set_gb(code, target, "same" if action == "pair" else "rule")
                if action == "pair":
                    self.back_runs.append((targets, codes))
            elif action == "same":
                for code in codes:
                    self.gb_same_codes.add(code)
                    self.set_gb(code, big5_code(gb_char(code)), "same")
            elif action == "arms":
                for code in codes:
                    ch = gb_char(code)
                    if code in self.gb or big5_code(ch) is not None:
                        continue  # decided above, or a light form: the same character
                    self.set_gb(code, big5_code(light[box_arms(ch)]), "rule")
            elif action == "paren":
                for code in codes:
                    inner = unicodedata.decomposition(gb_char(code)).split()[2]
                    self.set_gb(code, big5_code(chr(int(inner, 16))), "rule")
            elif action == "via":
                seq = [c for span in fields[2].split() for c in gbk_range(*parse_span(span))]
                assert len(seq) == len(codes), where
                for code, gbk in zip(codes, seq):
                    self.set_gb(code, big5_code(gb_char(gbk)), "rule")
            elif re.fullmatch(r"[0-9A-F]{4}", action):
                for code in codes:
                    self.set_gb(code, int(action, 16), "rule")
            else:
                raise SystemExit(f"{where}: unknown action {action}")

        for code in all_gb_codes():
            if code in self.gb:
                continue
            if not gb_assigned(code):
                self.set_gb(code, None, "filler")
                continue
            ch = gb_char(code)
            if is_gb_hanzi(code) and code in self.hanzi_overrides["GB"]:
                self.set_gb(code, self.hanzi_overrides["GB"][code], "override")
                if big5_code(ch) is None and ("GB", code) not in self.named and \
                        self.hanzi_overrides["GB"][code] == self.traditional(ch)[0]:
                    self.needless.append(f"GB {code:04X}")
            elif big5_code(ch) is not None:
                self.set_gb(code, big5_code(ch), "same")
            elif is_gb_hanzi(code):
                self.set_gb(code, *self.traditional(ch))
            else:
                self.set_gb(code, None, "filler")

    # BIGTOGB
    def set_big(self, code, entry, kind):
        self.big.setdefault(code, (entry if entry is not None else GB_FILLER,
                                   kind if entry is not None else "filler"))

    def bigtogb(self):
        for targets, codes in self.back_runs:
            for big5, gb in zip(targets, codes):
                self.set_big(big5, gb, "same")
        for where, fields in read_rules("bigtogb.tsv"):
            action = fields[1]
            if fields[0] == "identity-trails":
                lo, hi = parse_span(action)
                for lead in range(0xA1, 0xFF):
                    for trail in range(lo, hi + 1):
                        self.set_big((lead << 8) | trail, (lead << 8) | trail, "identity")
                continue
            first, last = parse_span(fields[0])
            codes = big5_range(first, last)
            if action == "filler":
                for code in codes:
                    self.set_big(code, None, "filler")
            elif action == "run":
                targets = gb_range(int(fields[2], 16), 0xFEFE)[:len(codes)]
                for code, target in zip(codes, targets):
                    self.set_big(code, target, "rule")
            elif re.fullmatch(r"[0-9A-F]{4}", action):
                for code in codes:
                    self.set_big(code, int(action, 16), "rule")
            else:
                raise SystemExit(f"{where}: unknown action {action}")

        for code in all_big5_codes():
            if code in self.big:
                continue
            ch = big5_char(code)
            if ch is None:
                self.set_big(code, None, "filler")
                continue
            gb = encode(ch, "cp936")
            same = gb is not None and (gb_assigned(gb) or gb in self.gb_same_codes)
            if is_big5_hanzi(code) and code in self.hanzi_overrides["BIG"]:
                self.set_big(code, self.hanzi_overrides["BIG"][code], "override")
                if not same and ("BIG", code) not in self.named and \
                        self.hanzi_overrides["BIG"][code] == self.simplified(ch)[0]:
                    self.needless.append(f"BIG {code:04X}")
            elif same:
                self.set_big(code, gb, "same")
            elif is_big5_hanzi(code):
                self.set_big(code, *self.simplified(ch))
            else:
                self.set_big(code, None, "filler")

    # output
    def gb_bytes(self):
        out = bytearray()
        for code in all_gb_codes():
            entry = self.gb[code][0]
            out += bytes([entry >> 8, entry & 0xFF])
        assert len(out) == 2 * GB_ROWS * GB_COLS
        return bytes(out)

    def big_bytes(self):
        out = bytearray()
        for code in all_big5_codes():
            entry = self.big[code][0]
            out += bytes([entry >> 8, entry & 0xFF])
        assert len(out) == 2 * BIG_ROWS * BIG_COLS
        return bytes(out)

    def check_bounds(self):
        for code, (entry, kind) in self.gb.items():
            assert entry >> 8 >= 0xA1 and entry & 0xFF >= 0x40, f"GBTOBIG {code:04X}"
        for code, (entry, kind) in self.big.items():
            lo = 0x40 if kind == "identity" else 0xA1
            assert entry >> 8 >= 0xA1 and entry & 0xFF >= lo, f"BIGTOGB {code:04X}"

    def figures(self):
        def tally(items):
            c = Counter(kind for _, (_, kind) in items)
            return (f"{c['same']:5} same, "
                    f"{c['counterpart'] + c['opencc'] + c['override']:5} counterpart "
                    f"({c['override']} by hanzi rule, {c['opencc']} from OpenCC), {c['rule']:4} by rule, "
                    f"{c['filler']:5} filler")

        gb_assigned_codes = [c for c in all_gb_codes() if gb_assigned(c)]
        hanzi = [(c, self.gb[c]) for c in gb_assigned_codes if is_gb_hanzi(c)]
        symbols = [(c, self.gb[c]) for c in gb_assigned_codes if not is_gb_hanzi(c)]
        first = [(c, self.big[c]) for c in big5_range(*BIG5_COMMON)]
        second = [(c, self.big[c]) for c in big5_range(*BIG5_LESS_COMMON)]
        big_symbols = [(c, self.big[c]) for c in big5_range(0xA140, 0xA3BF)]
        print("GBTOBIG hanzi    (6,763):", tally(hanzi))
        print("GBTOBIG symbols    (682):", tally(symbols))
        print("BIGTOGB A440-C67E (5,401):", tally(first))
        print("BIGTOGB C940-F9D5 (7,652):", tally(second))
        print("BIGTOGB symbols    (408):", tally(big_symbols))
        back = 0
        lost = Counter()
        for code in gb_assigned_codes:
            big5 = self.gb[code][0]
            entry = self.big[big5][0] if big5 in self.big else None
            if entry == code:
                back += 1
            else:
                lost["filler" if entry == GB_FILLER else "other"] += 1
        print(f"GB2312 -> Big5 -> GB2312 gives back {back} of {len(gb_assigned_codes)} codes "
              f"({lost['filler']} end as the filler, {lost['other']} as another code)")
        big5_chars = [c for c in all_big5_codes() if big5_char(c) is not None]
        back = sum(1 for c in big5_chars if self.gb.get(self.big[c][0], (None,))[0] == c)
        print(f"Big5 -> GB2312 -> Big5 gives back {back} of {len(big5_chars)} codes that code "
              f"page 950 assigns")
        shared = Counter(e for c, (e, k) in self.big.items()
                         if k in ("same", "counterpart", "opencc", "override"))
        if self.needless:
            print("Rules in hanzi.tsv that the sources give anyway:", ", ".join(self.needless))
        print(f"GB2312 codes that are the entry of 2 / 3+ Big5 hanzi codes: "
              f"{sum(1 for n in shared.values() if n == 2)} / "
              f"{sum(1 for n in shared.values() if n >= 3)}")


def add_source_arguments(parser):
    """The options that name the sources: Unihan's folder, OpenCC's folder and its tool."""
    parser.add_argument("--unihan", default="/usr/share/unicode",
                        help="folder holding the Unihan_*.txt.bz2 files")
    parser.add_argument("--opencc", default="/usr/share/opencc",
                        help="folder holding OpenCC's TSCharacters.ocd2 and STCharacters.ocd2")
    parser.add_argument("--opencc-dict", default="opencc_dict",
                        help="OpenCC's dictionary tool, which dumps them to text")


def generated_tables(args):
    """The generator with both plain tables generated from the sources that args name."""
    gen = Generator(Counterparts(Unihan(args.unihan)), OpenCC(args.opencc, args.opencc_dict))
    gen.gbtobig()
    gen.bigtogb()
    return gen


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(ROOT, "resources"),
                        help="folder for GBTOBIG.bin and BIGTOGB.bin (default: resources/)")
    add_source_arguments(parser)
    args = parser.parse_args()
    gen = generated_tables(args)
    gen.check_bounds()
    os.makedirs(args.out, exist_ok=True)
    for name, data in (("GBTOBIG.bin", gen.gb_bytes()), ("BIGTOGB.bin", gen.big_bytes())):
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
    gen.figures()
    return 0


if __name__ == "__main__":
    sys.exit(main())
