#!/usr/bin/env python3
"""Measures how often the code detector names the right code on short pieces of real text.

    python3 tools/eval_detect.py [--exe build-detect/bench/detect_eval] [--sizes 2,4,8,16,30,60]

Run by hand, not by the test suite.  It needs the Debian documentation packages whose texts
people wrote in each script:

    apt-get install -y debian-reference-zh-cn debian-reference-zh-tw \
        maint-guide-zh-cn maint-guide-zh-tw

The simplified texts are encoded to GB2312 and the traditional ones to Big5 (cp950) with
Python's codecs; a character that the code lacks is left out.  Each text is then cut into
consecutive pieces that each hold N double-byte characters, with the ASCII between them as it
occurs, and every piece goes to the detector (bench/detect_eval, which reads length-prefixed
samples on standard input).  Two kinds of pieces are measured:
  text  every double-byte character counts, punctuation included;
  han   the text with its full-width punctuation and symbols removed, so that a piece is
        N Han characters with ASCII between: the harder case.
"""

import argparse
import gettext
import glob
import gzip
import html
import os
import re
import struct
import subprocess
import sys

SOURCES = {
    "GB2312": [
        "/usr/share/debian-reference/debian-reference.zh-cn.txt.gz",
        "/usr/share/doc/maint-guide-zh-cn/maint-guide.zh-cn.txt.gz",
    ],
    "Big5": [
        "/usr/share/debian-reference/debian-reference.zh-tw.txt.gz",
        "/usr/share/doc/maint-guide-zh-tw/maint-guide.zh-tw.txt.gz",
    ],
}
CODECS = {"GB2312": "gb2312", "Big5": "cp950"}
# With --messages: the translated messages of the programs installed, a second check on texts of
# another kind (short interface strings rather than a manual).
MESSAGES = {"GB2312": "/usr/share/locale/zh_CN/LC_MESSAGES/*.mo",
            "Big5": "/usr/share/locale/zh_TW/LC_MESSAGES/*.mo"}


def is_han(c):
    o = ord(c)
    return 0x3400 <= o <= 0x9FFF or 0xF900 <= o <= 0xFAFF


def read_text(path):
    with gzip.open(path, "rt", encoding="utf-8", errors="replace") as f:
        text = f.read()
    return html.unescape(text)


def read_messages(pattern):
    out = []
    for path in sorted(glob.glob(pattern)):
        with open(path, "rb") as f:
            try:
                catalog = gettext.GNUTranslations(f)._catalog
            except (OSError, UnicodeDecodeError):
                continue
        out.extend(v for k, v in sorted(catalog.items(), key=repr) if k)
    return "\n".join(out)


def encode_units(text, codec, han_only):
    """The text as a list of (bytes, is_double_byte) units in the code."""
    units = []
    for c in text:
        if ord(c) < 0x80:
            units.append((c.encode("ascii"), False))
            continue
        if han_only and not is_han(c):
            continue
        try:
            b = c.encode(codec)
        except UnicodeEncodeError:
            continue  # the code lacks it
        if len(b) == 2 and b[0] >= 0xA1:
            units.append((b, True))
    return units


def pieces(units, n):
    out = []
    current = bytearray()
    count = 0
    for b, double in units:
        current += b
        if double:
            count += 1
            if count == n:
                out.append(bytes(current))
                current = bytearray()
                count = 0
    return out


def run_detector(exe, samples):
    data = bytearray()
    for s in samples:
        data += struct.pack("<I", len(s)) + s
    result = subprocess.run([exe], input=bytes(data), stdout=subprocess.PIPE, check=True)
    answer = result.stdout.decode("ascii").strip()
    assert len(answer) == len(samples), "detector answered %d of %d" % (len(answer), len(samples))
    return answer


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", default=os.path.join(here, "..", "build-detect", "bench",
                                                      "detect_eval"))
    parser.add_argument("--sizes", default="2,4,8,16,30,60")
    parser.add_argument("--messages", action="store_true",
                        help="use the installed programs' translated messages instead")
    parser.add_argument("--show", type=int, default=0, help="print up to this many misses")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]

    texts = {}
    for code, paths in SOURCES.items():
        if args.messages:
            texts[code] = read_messages(MESSAGES[code])
            continue
        missing = [p for p in paths if not os.path.exists(p)]
        if missing:
            sys.exit("missing %s: install the documentation packages (see --help)" %
                     ", ".join(missing))
        texts[code] = "\n".join(read_text(p) for p in paths)

    print("%-5s %4s  %-22s %-22s %s" % ("kind", "N", "GB2312 right/pieces", "Big5 right/pieces",
                                        "both"))
    for kind in ("text", "han"):
        units = {code: encode_units(t, CODECS[code], kind == "han") for code, t in texts.items()}
        for n in sizes:
            cells = []
            right_all = total_all = 0
            for code in ("GB2312", "Big5"):
                samples = pieces(units[code], n)
                answer = run_detector(args.exe, samples)
                want = "G" if code == "GB2312" else "B"
                right = answer.count(want)
                right_all += right
                total_all += len(samples)
                cells.append("%6d/%-6d %7.3f%%" % (right, len(samples),
                                                   100.0 * right / max(1, len(samples))))
                shown = 0
                for s, a in zip(samples, answer):
                    if a != want and shown < args.show:
                        shown += 1
                        print("  miss %s N=%d: %r" % (code, n, s.decode(CODECS[code], "replace")))
            print("%-5s %4d  %s %s %7.3f%%" % (kind, n, cells[0], cells[1],
                                               100.0 * right_all / max(1, total_all)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
