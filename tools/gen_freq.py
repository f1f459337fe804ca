#!/usr/bin/env python3
"""Writes the character-frequency blocks that the code detector (conversion/detect.cpp) reads.

    python3 tools/gen_freq.py [--out DIR] [--unihan DIR]

Output (DIR defaults to resources/ beside this script's folder):
  freq_gb2312.bin  94 x 94 bytes, one per GB2312 code: lead 0xA1..0xFE (row), trail 0xA1..0xFE.
  freq_big5.bin    94 x 191 bytes, one per Big5 code: lead 0xA1..0xFE (row), trail 0x40..0xFE.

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
import bz2
import math
import os
import re
import statistics
import sys

UNIHAN_DEFAULT = "/usr/share/unicode"
KEYS = ("kHanyuPinlu", "kFrequency", "kGradeLevel", "kUnihanCore2020", "kTraditionalVariant",
        "kSimplifiedVariant")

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


class Unihan:
    def __init__(self):
        self.pinlu = {}  # character: kHanyuPinlu count, all readings
        self.freq = {}  # character: kFrequency class, 1 (most frequent) to 5
        self.grade = {}  # character: kGradeLevel
        self.core = {}  # character: kUnihanCore2020 sources
        self.traditional = {}  # character: its other traditional forms
        self.simplified = {}  # character: its other simplified forms
        self.typical = {}  # kFrequency class: a typical kHanyuPinlu count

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


def read_unihan(folder):
    data = {k: {} for k in KEYS}
    for name in ("Unihan_Readings.txt.bz2", "Unihan_DictionaryLikeData.txt.bz2",
                 "Unihan_Variants.txt.bz2"):
        with bz2.open(os.path.join(folder, name), "rt", encoding="utf-8") as f:
            for line in f:
                if line.startswith("#") or not line.strip():
                    continue
                cp, key, value = line.rstrip("\n").split("\t", 2)
                if key in data:
                    data[key][chr(int(cp[2:], 16))] = value
    u = Unihan()
    u.pinlu = {
        c: sum(int(n) for n in re.findall(r"\((\d+)\)", v))
        for c, v in data["kHanyuPinlu"].items()
    }
    u.freq = {c: int(v) for c, v in data["kFrequency"].items()}
    u.grade = {c: int(v) for c, v in data["kGradeLevel"].items()}
    u.core = data["kUnihanCore2020"]
    for key, out in (("kTraditionalVariant", u.traditional), ("kSimplifiedVariant", u.simplified)):
        for c, v in data[key].items():
            out[c] = [chr(int(x[2:], 16)) for x in v.split() if chr(int(x[2:], 16)) != c]
    u.typical = class_counts(u.pinlu, u.freq)
    return u


def decode(code, codec):
    try:
        c = code.decode(codec)
    except UnicodeDecodeError:
        return None
    if len(c) != 1 or 0xE000 <= ord(c) <= 0xF8FF:  # private use: user-defined, not a character
        return None
    return c


def is_han(c):
    o = ord(c)
    return 0x3400 <= o <= 0x9FFF or 0xF900 <= o <= 0xFAFF or 0x20000 <= o <= 0x3FFFF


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
    for lead in range(0xA1, 0xFF):
        for trail in range(0xA1, 0xFF):
            code = bytes([lead, trail])
            if decode(code, "gb2312") is None:
                continue
            c = decode(code, "cp936")  # the usual code points (· and — rather than ・ and ―)
            if not is_han(c):
                symbols[(lead, trail)] = c
                continue
            floor = 4.0 if lead < 0xD8 else 1.0  # level 1 or level 2
            if "G" in u.core.get(c, ""):
                floor *= 1.5
            han[(lead, trail)] = u.count(c, u.traditional.get(c, []), floor)
    total = sum(han.values())
    for key, c in symbols.items():
        han[key] = symbol_count(c, total)
    return han


def big5_counts(u):
    """{(lead, trail): count} for traditional text, Big5 codes."""
    han = {}
    symbols = {}
    for lead in range(0xA1, 0xFF):
        for trail in list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)):
            code = bytes([lead, trail])
            c = decode(code, "cp950")
            if c is None:
                continue
            if not is_han(c):
                symbols[(lead, trail)] = c
                continue
            common = 0xA440 <= ((lead << 8) | trail) <= 0xC67E
            floor = 3.0 if common else 0.7
            if c in u.grade or "T" in u.core.get(c, ""):
                floor *= 2.0
            han[(lead, trail)] = u.count(c, u.simplified.get(c, []), floor)
    total = sum(han.values())
    for key, c in symbols.items():
        han[key] = symbol_count(c, total)
    return han


def costs(counts, trails):
    total = sum(counts.values())
    out = bytearray()
    for lead in range(0xA1, 0xFF):
        for trail in trails:
            n = counts.get((lead, trail))
            if n is None:
                out.append(255)
            else:
                out.append(max(0, min(254, round(-8.0 * math.log2(n / total)))))
    return bytes(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "resources"))
    parser.add_argument("--unihan", default=UNIHAN_DEFAULT)
    args = parser.parse_args()

    u = read_unihan(args.unihan)
    gb = costs(gb2312_counts(u), range(0xA1, 0xFF))
    big = costs(big5_counts(u), range(0x40, 0xFF))
    assert len(gb) == 94 * 94 and len(big) == 94 * 191
    os.makedirs(args.out, exist_ok=True)
    for name, data in (("freq_gb2312.bin", gb), ("freq_big5.bin", big)):
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
