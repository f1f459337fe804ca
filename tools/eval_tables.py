#!/usr/bin/env python3
"""Measures the code tables: fillers per range, and how much real text they turn into filler.

    python3 tools/eval_tables.py [--resources DIR] [--top N]

Run by hand, not by the test suite.  It reads the committed tables (resources/GBTOBIG.bin and
resources/BIGTOGB.bin, or those in DIR) and the HTML of the Debian documentation packages,
written by people in each script:

    apt-get install -y debian-reference-zh-cn debian-reference-zh-tw \
        maint-guide-zh-cn maint-guide-zh-tw

Tags, scripts and styles are stripped and the entities resolved; the traditional texts are
encoded with Python's big5 codec and the simplified ones with gb2312, a character at a time,
and a character that the code lacks is left out.  Every hanzi then goes through its table
(Big5 -> GB2312 for the traditional texts, GB2312 -> Big5 for the simplified ones), and the
report gives the share that becomes the other code's ideographic space, with the characters
that do so most often.  檯 瞭 穀 饋 are kept as fillers on purpose and counted apart.

Last, the common hanzi that still become filler, whatever the texts: those that Unihan gives a
usage frequency of 1-4 (kFrequency), a school grade (kGradeLevel) or, for GB2312, a count in
its frequency list of Chinese words (kHanyuPinlu).
"""

import argparse
import glob
import os
import sys
from collections import Counter

from gbtools.blocks import BIG5_FILLER, GB_FILLER, big_entry, gb_entry
from gbtools.codes import big5_range
from gbtools.corpus import HTML_SOURCES, read_html
from gbtools.hanzi import BIG5_HANZI, gb_hanzi, is_big5_hanzi, is_gb_hanzi
from gbtools.unihan import UNIHAN_DIR, Unihan

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KEPT_FILLERS = set("檯瞭穀饋")


def codes(text, codec, is_hanzi):
    """The hanzi codes of a text in one code, characters that the code lacks left out."""
    out = []
    for ch in text:
        if ord(ch) < 0x80:
            continue
        try:
            b = ch.encode(codec)
        except UnicodeEncodeError:
            continue
        if len(b) == 2 and is_hanzi(b[0] << 8 | b[1]):
            out.append(b[0] << 8 | b[1])
    return out


def share(name, hanzi, entry, filler, codec, top):
    filled = Counter(c for c in hanzi if entry(c) == filler)
    chars = {c: bytes([c >> 8, c & 0xFF]).decode(codec) for c in filled}
    kept = sum(n for c, n in filled.items() if chars[c] in KEPT_FILLERS)
    total = sum(filled.values())
    print(f"{name}: {len(hanzi)} hanzi, {total} become filler ({100 * total / len(hanzi):.3f}%),"
          f" {total - kept} without 檯 瞭 穀 饋 ({100 * (total - kept) / len(hanzi):.4f}%)")
    listed = [f"{chars[c]} {c:04X} ×{n}" for c, n in filled.most_common(top)]
    if listed:
        print("  most often:", ", ".join(listed))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--resources", default=os.path.join(ROOT, "resources"))
    parser.add_argument("--top", type=int, default=40, help="filled characters to list")
    parser.add_argument("--unihan", default=UNIHAN_DIR,
                        help="folder holding the Unihan_*.txt.bz2 files")
    args = parser.parse_args()
    with open(os.path.join(args.resources, "GBTOBIG.bin"), "rb") as f:
        gbtobig = f.read()
    with open(os.path.join(args.resources, "BIGTOGB.bin"), "rb") as f:
        bigtogb = f.read()

    gb_codes = [c for c, _ in gb_hanzi()]
    print("Fillers per range:")
    print(f"  GBTOBIG hanzi     (6,763): "
          f"{sum(gb_entry(gbtobig, c) == BIG5_FILLER for c in gb_codes)}")
    for first, last in BIG5_HANZI:
        name = f"BIGTOGB {first:04X}-{last:04X}"
        rng = big5_range(first, last)
        print(f"  {name} ({len(rng):,}): {sum(big_entry(bigtogb, c) == GB_FILLER for c in rng)}")

    missing = [p for ps in HTML_SOURCES.values() for p in ps if not glob.glob(p)]
    if missing:
        sys.exit("missing texts: " + ", ".join(missing))
    share("Big5 -> GB2312 on the zh-tw manuals",
          codes(read_html(HTML_SOURCES["Big5"]), "big5", is_big5_hanzi),
          lambda c: big_entry(bigtogb, c), GB_FILLER, "cp950", args.top)
    share("GB2312 -> Big5 on the zh-cn manuals",
          codes(read_html(HTML_SOURCES["GB2312"]), "gb2312", is_gb_hanzi),
          lambda c: gb_entry(gbtobig, c), BIG5_FILLER, "gb2312", args.top)

    unihan = Unihan(args.unihan)

    def common(ch, pinlu):
        return (unihan.frequency.get(ch, 9) <= 4 or ch in unihan.grade
                or (pinlu and unihan.pinlu.get(ch, 0) > 0))

    big5_hanzi = [c for first, last in BIG5_HANZI for c in big5_range(first, last)]
    for name, hanzi, entry, filler, codec, pinlu in (
            ("Big5", big5_hanzi, lambda c: big_entry(bigtogb, c), GB_FILLER, "cp950", False),
            ("GB2312", gb_codes, lambda c: gb_entry(gbtobig, c), BIG5_FILLER, "gb2312", True)):
        listed = []
        for c in hanzi:
            try:
                ch = bytes([c >> 8, c & 0xFF]).decode(codec)
            except UnicodeDecodeError:
                continue
            if entry(c) == filler and common(ch, pinlu):
                listed.append(f"{ch} {c:04X}")
        print(f"Common {name} hanzi still filled ({len(listed)}):", ", ".join(listed) or "none")
    return 0


if __name__ == "__main__":
    sys.exit(main())
