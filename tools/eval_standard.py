#!/usr/bin/env python3
"""Measures the conversion to standard forms by round trips of real text, and one way.

    python3 tools/eval_standard.py [--exe build/bench/standard_filter] [--top 25] [--opencc]
                                   [--oneway FILE]

Taiwanese text: Big5 -> big2gb -> gb2big -> Big5.  Mainland text: GB2312 -> gb2big -> big2gb
-> GB2312.  Each is run with the standard forms and with the plain tables, and the figure is
the share of the hanzi that come back unchanged; the most frequent differences follow, each
with a piece of the text around it.  The conversions are the real ones: bench/standard_filter
runs the compiled code on standard input.

The texts are Debian's debian-reference and maint-guide in zh-tw and zh-cn (the packages that
gbtools.corpus names), scored each apart: choices about the data are made on debian-reference
alone (the tuning half), and maint-guide is only reported (the held-out half).  Neither is
learned from: the data comes from OpenCC's dictionaries, Unihan, jieba's word list and the
Taiwanese usage counted by tools/count_taiwan.py in other text (tools/gen_standard.py).  A
character that the code lacks is left out of the text.  A round trip cannot see a wrong form
that goes back to the right one: --oneway (tools/data/standard_words.tsv by default) counts,
where a listed word stands in the mainland text, how often gb2big writes its Taiwanese form.
With --opencc the same measures are also taken of OpenCC's own phrase converter (opencc -c
tw2s / s2tw, through UTF-8), for comparison.
"""

import argparse
import os
import subprocess
import sys
from collections import Counter

from gbtools.corpus import CODECS, SOURCES, read_text
from gbtools.hanzi import is_big5_hanzi, is_gb_hanzi, is_han

HERE = os.path.dirname(os.path.abspath(__file__))

SIDES = [  # (name, code of the text, first step, second step)
    ("Taiwanese text  Big5 -> GB2312 -> Big5", "Big5", "big2gb", "gb2big"),
    ("Mainland text   GB2312 -> Big5 -> GB2312", "GB2312", "gb2big", "big2gb"),
]
OPENCC = {"big2gb": "tw2s", "gb2big": "s2tw"}


def is_hanzi(code, lead, trail):
    return (is_gb_hanzi if code == "GB2312" else is_big5_hanzi)(lead << 8 | trail)


def encode(text, codec):
    out = bytearray()
    for c in text:
        try:
            b = c.encode(codec)
        except UnicodeEncodeError:
            continue
        if len(b) == 1 or (len(b) == 2 and b[0] >= 0xA1):
            out += b
    return bytes(out)


def units(code, data):
    """(byte offset, is a hanzi) of every unit, walking the pairs as the converters do."""
    low = 0xA1 if code == "GB2312" else 0x40
    i, out = 0, []
    while i < len(data):
        if data[i] >= 0xA1 and i + 1 < len(data) and data[i + 1] >= low:
            out.append((i, is_hanzi(code, data[i], data[i + 1])))
            i += 2
        else:
            out.append((i, False))
            i += 1
    return out


def run(exe, direction, mode, data):
    r = subprocess.run([exe, direction, mode], input=data, stdout=subprocess.PIPE, check=True)
    assert len(r.stdout) == len(data), "length changed"
    return r.stdout


def opencc(config, text):
    r = subprocess.run(["opencc", "-c", config], input=text.encode("utf-8"),
                       stdout=subprocess.PIPE, check=True)
    return r.stdout.decode("utf-8")


def score(code, data, back, top):
    codec = CODECS[code]
    walk = units(code, data)
    diffs = Counter()
    where = {}
    hanzi = 0
    for k, (p, han) in enumerate(walk):
        if not han:
            continue
        hanzi += 1
        a, b = data[p:p + 2], back[p:p + 2]
        if a != b:
            key = (a.decode(codec, "replace"), b.decode(codec, "replace"))
            diffs[key] += 1
            if key not in where:  # a few units on either side
                lo = walk[max(0, k - 5)][0]
                hi = walk[k + 6][0] if k + 6 < len(walk) else len(data)
                where[key] = data[lo:hi].decode(codec, "replace").replace("\n", " ")
    same = hanzi - sum(diffs.values())
    lines = ["  %d of %d hanzi unchanged: %.3f%%" % (same, hanzi, 100.0 * same / max(1, hanzi))]
    for (a, b), n in diffs.most_common(top):
        lines.append("    %s -> %s  %5d   e.g. %s" % (a, b, n, where[(a, b)]))
    return lines


def score_text(orig, back, top):
    """The same count for a round trip through Unicode (OpenCC), character by character."""
    hanzi = [i for i, c in enumerate(orig) if is_han(c)]
    if len(back) != len(orig):
        return ["  lengths differ; not comparable"]
    diffs = Counter((orig[i], back[i]) for i in hanzi if orig[i] != back[i])
    same = len(hanzi) - sum(diffs.values())
    lines = ["  %d of %d hanzi unchanged: %.3f%%" % (same, len(hanzi),
                                                       100.0 * same / max(1, len(hanzi)))]
    for (a, b), n in diffs.most_common(top):
        lines.append("    %s -> %s  %5d" % (a, b, n))
    return lines


def half(path):
    """debian-reference is the half that choices are made on; maint-guide is only reported."""
    return "tuning half" if "debian-reference" in path else "held-out half"


def read_words(path):
    """The one-way list: (simplified, traditional) per line, # comments."""
    words = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if len(line) == 2:
                words.append((line[0], line[1]))
    return words


def one_way(exe, path, with_opencc, top):
    """How often the words of the list are written in their Taiwanese form where they occur
    in the mainland text: each occurrence of a simplified word in the text is found, the text
    converted whole, and the same place of the output compared with the word's form."""
    words = read_words(path)
    lines = []
    for src in SOURCES["GB2312"]:
        text = encode(read_text(src), CODECS["GB2312"]).decode(CODECS["GB2312"])
        data = text.encode(CODECS["GB2312"])
        out = run(exe, "gb2big", "standard", data).decode(CODECS["Big5"], "replace")
        back = opencc("s2tw", text) if with_opencc else None
        for name, conv in (("standard", out), ("OpenCC s2tw", back)):
            if conv is None:
                continue
            if len(conv) != len(text):
                lines.append("  %s: lengths differ" % name)
                continue
            right = total = 0
            wrong = Counter()
            for simp, trad in words:
                at = text.find(simp)
                while at >= 0:
                    total += 1
                    got = conv[at:at + len(simp)]
                    if got == trad:
                        right += 1
                    else:
                        wrong[(simp, trad, got)] += 1
                    at = text.find(simp, at + 1)
            lines.append("  %s, %s (%s): %d of %d right: %.2f%%" % (
                os.path.basename(src).split(".")[0], name, half(src), right, total,
                100.0 * right / max(1, total)))
            for (simp, trad, got), n in wrong.most_common(top):
                lines.append("    %s %s written %s  %d" % (simp, trad, got, n))
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", default=os.path.join(HERE, "..", "build", "bench",
                                                      "standard_filter"))
    parser.add_argument("--top", type=int, default=25, help="differences to list")
    parser.add_argument("--opencc", action="store_true",
                        help="also measure OpenCC's own converter")
    parser.add_argument("--oneway", default=os.path.join(HERE, "data", "standard_words.tsv"),
                        help="the one-way list of words ('' for none)")
    args = parser.parse_args()
    for code, paths in SOURCES.items():
        missing = [p for p in paths if not os.path.exists(p)]
        if missing:
            sys.exit("missing %s: install the documentation packages" % ", ".join(missing))
    for title, code, first, second in SIDES:
        print(title)
        for path in SOURCES[code]:
            data = encode(read_text(path), CODECS[code])
            print(" %s (%s):" % (os.path.basename(path).split(".")[0], half(path)))
            for mode in ("standard", "plain"):
                back = run(args.exe, second, mode, run(args.exe, first, mode, data))
                print("  %s:" % mode)
                print("\n".join(score(code, data, back, args.top)))
            if args.opencc:
                kept = data.decode(CODECS[code])
                print("  OpenCC %s, %s:" % (OPENCC[first], OPENCC[second]))
                back = opencc(OPENCC[second], opencc(OPENCC[first], kept))
                print("\n".join(score_text(kept, back, args.top)))
        print()
    if args.oneway:
        print("One way, GB2312 -> Big5, the words of %s:" % os.path.relpath(args.oneway))
        print("\n".join(one_way(args.exe, args.oneway, args.opencc, args.top)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
