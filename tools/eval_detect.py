#!/usr/bin/env python3
"""Measures how often the code detector names the right code on pieces of real text and data.

    python3 tools/eval_detect.py [--exe build/bench/detect_eval] [--sizes 1,2,3,4,8,16,30,60]

Run by hand, not by the test suite.  It needs the Debian documentation packages whose texts
people wrote in each script:

    apt-get install -y debian-reference-zh-cn debian-reference-zh-tw \
        maint-guide-zh-cn maint-guide-zh-tw

The simplified texts are encoded to GB2312 and the traditional ones to Big5 (cp950) with
Python's codecs; a character that the code lacks is left out.  Each text is then cut into
consecutive pieces that each hold N double-byte characters, with the ASCII between them as it
occurs, and every piece goes to the detector (bench/detect_eval, which reads length-prefixed
samples on standard input and answers for DetectCode and for IdentifyCode).  Pieces:
  text  every double-byte character counts, punctuation included;
  han   the text with its full-width punctuation and symbols removed, so that a piece is
        N Han characters with ASCII between: the harder case.
The same pieces also go in UTF-8, as the documents are written.  For IdentifyCode there are
also pieces of other data, each of S bytes: ASCII (lines of the documents with no byte above
0x7F), random bytes, and pieces of the programs in /usr/bin (ELF files); and the empty text.

Two tables: DetectCode on the GB2312 and Big5 pieces (right: the code of the piece), and
IdentifyCode on every kind, with the share of each answer (right: GB2312, Big5, UTF-8, ASCII
for ASCII and the empty text, unknown for random bytes and programs).
"""

import argparse
import glob
import os
import random
import struct
import subprocess
import sys

from gbtools.corpus import CODECS, SOURCES, read_text
from gbtools.hanzi import is_han

LETTERS = {"GB2312": "G", "Big5": "B", "UTF-8": "U", "ASCII": "A", "unknown": "N"}
ANSWERS = ("GB2312", "Big5", "UTF-8", "ASCII", "unknown")
PROGRAMS = "/usr/bin/*"


def text_pieces(text, codec, han_only, n):
    """Consecutive pieces of the text with n double-byte characters each in the code, as
    (bytes in the code, the same characters in UTF-8)."""
    out = []
    current = []
    count = 0
    for c in text:
        if ord(c) >= 0x80:
            if han_only and not is_han(c):
                continue
            try:
                b = c.encode(codec)
            except UnicodeEncodeError:
                continue  # the code lacks it
            if len(b) != 2 or b[0] < 0xA1:
                continue
            count += 1
        current.append(c)
        if count == n:
            piece = "".join(current)
            out.append((piece.encode(codec), piece.encode("utf-8")))
            current = []
            count = 0
    return out


def cut(data, size, limit):
    return [data[i:i + size] for i in range(0, min(len(data), size * limit) - size + 1, size)]


def data_pieces(texts, size, limit):
    """{kind: [bytes]} of other data, `size` bytes each."""
    rng = random.Random(size)
    ascii_lines = "\n".join(line for t in texts.values() for line in t.splitlines()
                             if line.strip() and all(ord(c) < 0x80 for c in line))
    out = {
        "ASCII": cut(ascii_lines.encode("ascii"), size, limit),
        "random": [bytes(rng.getrandbits(8) for _ in range(size)) for _ in range(limit)],
        "program": [],
    }
    programs = []
    for path in sorted(glob.glob(PROGRAMS)):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            continue
        if data.startswith(b"\x7fELF") and len(data) >= size:
            programs.append(data)
    for data in programs[:limit // 4]:
        out["program"].append(data[:size])  # the start: the ELF header
        for _ in range(3):
            at = rng.randrange(0, len(data) - size + 1)
            out["program"].append(data[at:at + size])
    return out


def run_detector(exe, samples):
    data = bytearray()
    for s in samples:
        data += struct.pack("<I", len(s)) + s
    result = subprocess.run([exe], input=bytes(data), stdout=subprocess.PIPE, check=True)
    lines = result.stdout.decode("ascii").split("\n")
    assert all(len(line) == len(samples) for line in lines[:2]), "detector answered too few"
    return lines[0], lines[1]


class Identified:
    """The IdentifyCode table: one row for each kind of sample and length."""

    def __init__(self, show):
        self.show = show
        print("%-14s %5s %7s %8s  %s" % ("IdentifyCode", "N", "pieces", "right",
                                         " ".join("%8s" % a for a in ANSWERS)))

    def row(self, kind, n, samples, answers, wants):
        right = sum(a == w for a, w in zip(answers, wants))
        shares = " ".join("%7.3f%%" % (100.0 * answers.count(LETTERS[a]) / max(1, len(samples)))
                          for a in ANSWERS)
        print("%-14s %5s %7d %7.3f%%  %s" % (kind, n, len(samples),
                                             100.0 * right / max(1, len(samples)), shares))
        shown = 0
        for s, a, w in zip(samples, answers, wants):
            if a != w and shown < self.show:
                shown += 1
                print("  miss %s %s: %s %r" % (kind, n, a, s[:200]))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exe", default=os.path.join(here, "..", "build", "bench",
                                                      "detect_eval"))
    parser.add_argument("--sizes", default="1,2,3,4,8,16,30,60",
                        help="double-byte characters per piece of text")
    parser.add_argument("--bytes", default="1,2,4,16,64,256,4096",
                        help="bytes per piece of other data")
    parser.add_argument("--limit", type=int, default=2000,
                        help="pieces of other data of each kind and length")
    parser.add_argument("--show", type=int, default=0, help="print up to this many misses")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]

    texts = {}
    for code, paths in SOURCES.items():
        missing = [p for p in paths if not os.path.exists(p)]
        if missing:
            sys.exit("missing %s: install the documentation packages (see --help)" %
                     ", ".join(missing))
        texts[code] = "\n".join(read_text(p) for p in paths)

    rows = []  # (kind, n, samples, wants)
    for kind in ("text", "han"):
        for n in sizes:
            for code in ("GB2312", "Big5"):
                both = text_pieces(texts[code], CODECS[code], kind == "han", n)
                rows.append(("%s %s" % (code, kind), n, [b for b, _ in both], LETTERS[code]))
                rows.append(("UTF-8 %s %s" % ("zh-cn" if code == "GB2312" else "zh-tw", kind),
                             n, [u for _, u in both], "U"))
    rows.append(("empty", 0, [b""], "A"))
    for size in [int(s) for s in args.bytes.split(",")]:
        for kind, samples in data_pieces(texts, size, args.limit).items():
            rows.append((kind, "%dB" % size, samples, "A" if kind == "ASCII" else None))

    print("%-14s %5s %-22s %-22s %s" % ("DetectCode", "N", "GB2312 right/pieces",
                                        "Big5 right/pieces", "both"))
    detect = {}
    results = []
    for kind, n, samples, want in rows:
        guessed, identified = run_detector(args.exe, samples)
        results.append((kind, n, samples, want, identified))
        code, _, rest = kind.partition(" ")
        if code in CODECS and rest in ("text", "han"):
            detect[(rest, n, code)] = (guessed.count(LETTERS[code]), len(samples))
    for kind in ("text", "han"):
        for n in sizes:
            cells = []
            for code in ("GB2312", "Big5"):
                right, total = detect[(kind, n, code)]
                cells.append("%6d/%-6d %7.3f%%" % (right, total, 100.0 * right / max(1, total)))
            right = sum(detect[(kind, n, c)][0] for c in CODECS)
            total = sum(detect[(kind, n, c)][1] for c in CODECS)
            print("%-14s %5d %s %s %7.3f%%" % (kind, n, cells[0], cells[1],
                                               100.0 * right / max(1, total)))
    print()
    table = Identified(args.show)
    for kind, n, samples, want, identified in results:
        # Other data: the right answer is unknown, or ASCII where no byte is above 0x7F.
        wants = [want or ("A" if max(s, default=0) < 0x80 else "N") for s in samples]
        table.row(kind, n, samples, identified, wants)
    return 0


if __name__ == "__main__":
    sys.exit(main())
