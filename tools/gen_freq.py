#!/usr/bin/env python3
"""Writes the character-frequency blocks that the code detector (conversion/detect.cpp) reads.

    python3 tools/gen_freq.py [--out DIR] [--unihan DIR]

Output (DIR defaults to resources/ beside this script's folder): freq_gb2312.bin and
freq_big5.bin, one byte per code that the code tables cover; their layout is in
resources/FORMATS.md.

Each byte is the cost of that code in text of its own script, in eighths of a bit:
round(-8 * log2(p)), where p is the estimated share of that character among the double-byte
characters of ordinary text (simplified for GB2312, traditional for Big5).  255 marks a code that
is not a character of the set (unassigned, user-defined, or a trail byte the set never uses).

The estimates come only from published character data:
  - the Unicode Unihan database (Debian's unicode-data, /usr/share/unicode): kHanyuPinlu (counts
    from a frequency dictionary of modern Chinese), kFrequency (five classes from traditional
    Chinese usenet text), kGradeLevel (Hong Kong school grades), kUnihanCore2020;
  - the levels of the sets themselves: GB2312 level 1 (0xB0A1-0xD7F9) and level 2, Big5 common
    characters (0xA440-0xC67E) and less common ones (0xC940-0xF9D5);
  - Python's codecs gb2312/cp936 and cp950 to map codes to characters;
  - a short list of the punctuation of Chinese writing with rough shares.
The output is deterministic: the same data always gives the same bytes.
"""

import argparse
import math
import os
import statistics
import sys

from gbtools.blocks import (BIG5_COVERED_TRAILS, BIG5_LOWEST_TRAIL, COVERED_LEADS,
                            GB_COVERED_TRAILS, GB_LOWEST_TRAIL, LOWEST_LEAD, NOT_A_CHARACTER,
                            UNCOVERED)
from gbtools.codes import BIG5_TRAILS, GB_TRAILS
from gbtools.codes import decode as decode_code
from gbtools.hanzi import BIG5_COMMON, GB_LEVEL1, is_han, within
from gbtools.unihan import UNIHAN_DIR, Unihan

# Rough share of each punctuation mark per Han character in running Chinese text.  Both scripts
# get the same list: marks preferred in one region ("" vs 「」) still occur in the other.
PUNCTUATION = {
    "\uff0c": 0.06,  # ，
    "\u3002": 0.03,  # 。
    "\u3001": 0.01,  # 、
    "\uff1a": 0.005,  # ：
    "\uff1b": 0.003,  # ；
    "\uff1f": 0.003,  # ？
    "\uff01": 0.002,  # ！
    "\u201c": 0.005,  # “
    "\u201d": 0.005,  # ”
    "\u2018": 0.001,  # ‘
    "\u2019": 0.001,  # ’
    "\u300c": 0.004,  # 「
    "\u300d": 0.004,  # 」
    "\u300e": 0.0005,  # 『
    "\u300f": 0.0005,  # 』
    "\uff08": 0.004,  # （
    "\uff09": 0.004,  # ）
    "\u300a": 0.002,  # 《
    "\u300b": 0.002,  # 》
    "\u3008": 0.0005,  # 〈
    "\u3009": 0.0005,  # 〉
    "\u2026": 0.001,  # …
    "\u2014": 0.001,  # —
    "\u2015": 0.001,  # ―
    "\u00b7": 0.0005,  # ·
    "\u30fb": 0.0005,  # ・
    "\u2027": 0.0005,  # ‧
    "\u3000": 0.002,  # ideographic space
}
FULLWIDTH_SHARE = 0.0002  # each full-width digit or Latin letter
OTHER_SYMBOL_COUNT = 0.5  # any other symbol, in the counts of kHanyuPinlu


class Estimates:
    """Estimated counts of characters in text, from Unihan's usage data."""

    def __init__(self, unihan):
        self.pinlu = unihan.pinlu  # character: kHanyuPinlu count, all readings
        self.freq = unihan.frequency  # character: kFrequency class, 1 (most frequent) to 5
        self.grade = unihan.grade  # character: kGradeLevel
        self.core = unihan.core  # character: kUnihanCore2020 sources
        self.unihan = unihan
        self.typical = class_counts(self.pinlu, self.freq)  # kFrequency class: a kHanyuPinlu count

    def traditional(self, c):
        """c's other traditional forms."""
        return [v for v in self.unihan.get("kTraditionalVariant", c) if v != c]

    def simplified(self, c):
        """c's other simplified forms."""
        return [v for v in self.unihan.get("kSimplifiedVariant", c) if v != c]

    def count(self, c, variants, absent):
        """An estimated count of c in text of one script, or `absent` if no source knows it.

        kHanyuPinlu counts modern simplified text; kFrequency classes traditional usenet text.
        Where c itself is missing from one, its other forms in the script of that source stand
        in (`variants`: c's traditional forms when c is simplified, simplified ones when c is
        traditional).  Where both know it, the geometric mean of the two estimates.
        """
        pin = self.pinlu.get(c)
        if pin is None:
            pin = max((self.pinlu[v] for v in variants if v in self.pinlu), default=None)
        cls = self.freq.get(c)
        if cls is None:
            cls = min((self.freq[v] for v in variants if v in self.freq), default=None)
        if pin is not None and cls is not None:
            return math.sqrt(pin * self.typical[cls])
        if cls is not None:
            # Missing from kHanyuPinlu, whose smallest count is 8: rarer than its class says.
            return self.typical[cls] / 2
        if pin is not None:
            return float(pin)
        return absent


def decode(lead, trail, codec):
    """The character of a code, or None; a private-use character is user-defined, none."""
    c = decode_code(lead << 8 | trail, codec)
    return None if c is None or 0xE000 <= ord(c) <= 0xF8FF else c


def symbol_count(c, han_total):
    if c in PUNCTUATION:
        return PUNCTUATION[c] * han_total
    o = ord(c)
    if 0xFF10 <= o <= 0xFF19 or 0xFF21 <= o <= 0xFF3A or 0xFF41 <= o <= 0xFF5A:
        return FULLWIDTH_SHARE * han_total
    return OTHER_SYMBOL_COUNT


def class_counts(pinlu, freq):
    # A typical kHanyuPinlu count for each kFrequency class: the median over the characters
    # that have both.
    out = {}
    for k in sorted(set(freq.values())):
        counts = sorted(pinlu[c] for c, f in freq.items() if f == k and c in pinlu)
        out[k] = float(statistics.median(counts))
    return out


def gb2312_counts(u):
    """{(lead, trail): count} for simplified text, GB2312 codes."""
    han = {}
    symbols = {}
    for lead in range(LOWEST_LEAD, UNCOVERED):
        for trail in GB_TRAILS:
            if decode(lead, trail, "gb2312") is None:
                continue
            c = decode(lead, trail, "cp936")  # the usual code points: · and — rather than ・ ―
            if not is_han(c):
                symbols[(lead, trail)] = c
                continue
            floor = 4.0 if within(lead << 8 | trail, GB_LEVEL1) else 1.0  # level 1 or level 2
            if "G" in u.core.get(c, ""):
                floor *= 1.5
            han[(lead, trail)] = u.count(c, u.traditional(c), floor)
    total = sum(han.values())
    for key, c in symbols.items():
        han[key] = symbol_count(c, total)
    return han


def big5_counts(u):
    """{(lead, trail): count} for traditional text, Big5 codes."""
    han = {}
    symbols = {}
    for lead in range(LOWEST_LEAD, UNCOVERED):
        for trail in BIG5_TRAILS:
            c = decode(lead, trail, "cp950")
            if c is None:
                continue
            if not is_han(c):
                symbols[(lead, trail)] = c
                continue
            floor = 3.0 if within(lead << 8 | trail, BIG5_COMMON) else 0.7
            if c in u.grade or "T" in u.core.get(c, ""):
                floor *= 2.0
            han[(lead, trail)] = u.count(c, u.simplified(c), floor)
    total = sum(han.values())
    for key, c in symbols.items():
        han[key] = symbol_count(c, total)
    return han


def costs(counts, trails):
    total = sum(counts.values())
    out = bytearray()
    for lead in range(LOWEST_LEAD, UNCOVERED):
        for trail in trails:
            n = counts.get((lead, trail))
            if n is None:
                out.append(NOT_A_CHARACTER)
            else:
                out.append(max(0, min(254, round(-8.0 * math.log2(n / total)))))
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "resources"))
    parser.add_argument("--unihan", default=UNIHAN_DIR)
    args = parser.parse_args()

    u = Estimates(Unihan(args.unihan))
    gb = costs(gb2312_counts(u), range(GB_LOWEST_TRAIL, UNCOVERED))
    big = costs(big5_counts(u), range(BIG5_LOWEST_TRAIL, UNCOVERED))
    assert len(gb) == COVERED_LEADS * GB_COVERED_TRAILS
    assert len(big) == COVERED_LEADS * BIG5_COVERED_TRAILS
    os.makedirs(args.out, exist_ok=True)
    for name, data in (("freq_gb2312.bin", gb), ("freq_big5.bin", big)):
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
