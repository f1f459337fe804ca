#!/usr/bin/env python3
"""Measures how often the code detector names the right code on pieces of real text and data.

    python3 tools/eval_detect.py [--exe build/bench/detect_eval] [--sizes 1,2,3,4,8,16,30,60]

Run by hand, not by the test suite.  It needs the Debian documentation packages whose texts
people wrote in each script:

    apt-get install -y debian-reference-zh-cn debian-reference-zh-tw \
        maint-guide-zh-cn maint-guide-zh-tw manpages-ja debian-faq-ko

The simplified texts are encoded to GB2312 and the traditional ones to Big5 (cp950) with
Python's codecs; a character that the code lacks is left out.  Each text is then cut into
consecutive pieces that each hold N double-byte characters, with the ASCII between them as it
occurs, and every piece goes to the detector (bench/detect_eval, which reads length-prefixed
samples on standard input and answers for DetectCode and for IdentifyCode).  Pieces:
  text  every double-byte character counts, punctuation included;
  han   the text with its full-width punctuation and symbols removed, so that a piece is
        N Han characters with ASCII between: the harder case.
The same pieces also go in UTF-8, as the documents are written.  GBK pieces are the simplified
pieces of N characters with one name (N below 16) or two inserted at random places, each a
surname of GB2312 and one or two given characters of which at least one only GBK has (any hanzi
of GBK's own rows, as names in GBK text hold), encoded to GBK: the pieces in turns go to two
halves, "decide" (what the GBK reading was fitted to) and "report" (text it was not fitted to).
Right for them is GBK.  For IdentifyCode there are
also pieces of other data, each of S bytes: ASCII (lines of the documents with no byte above
0x7F), random bytes, and pieces of the programs in /usr/bin (ELF files); and the empty text.

Two tables: DetectCode on the GB2312 and Big5 pieces (right: the code of the piece), and
IdentifyCode on every kind, with the share of each answer (right: GB2312, Big5, UTF-8, ASCII
for ASCII and the empty text, unknown for random bytes and programs).

A third table gives IdentifyCode on whole files, how many get each answer: the Japanese manual
pages of manpages-ja in EUC-JP and in Shift_JIS, Korean text in EUC-KR (the Korean manual pages
that Debian's man-db, psmisc, xz-utils, login and passwd install, and the Korean Debian FAQ),
and the files of the Chinese documents above in GB2312 and Big5.  The files are read as UTF-8
(a manual page that is not UTF-8 as EUC-JP or EUC-KR) and encoded with Python's codecs, leaving
out what the code lacks.  The Japanese and Korean files, in the order of their names, go in
turns to two halves: what the detector knows of those scripts was checked on the first
("decide") only; the second ("report") tells how it does on text it was not fitted to.  Right
for Japanese and Korean text is anything but GB2312 and Big5 (EUC-JP or EUC-KR where the
detector is sure, else unknown, or ASCII for a page with no byte above 0x7F).
"""

import argparse
import glob
import gzip
import os
import random
import struct
import subprocess
import sys

from gbtools.corpus import CODECS, SOURCES, read_text
from gbtools.hanzi import is_han

LETTERS = {"GB2312": "G", "Big5": "B", "UTF-8": "U", "ASCII": "A", "unknown": "N",
           "EUC-JP": "J", "EUC-KR": "K", "GBK": "C"}
ANSWERS = ("GB2312", "Big5", "UTF-8", "ASCII", "unknown", "GBK")
PROGRAMS = "/usr/bin/*"
# Whole files for the table of files: {name: (globs, the codec they are read in if not UTF-8)}.
FILE_SOURCES = {
    "Japanese": (["/usr/share/man/ja/**/*.gz"], "euc_jp"),
    "Korean": (["/usr/share/man/ko/**/*.gz", "/usr/share/doc/debian/FAQ/ko/*.html",
                "/usr/share/doc/debian/FAQ/debian-faq.ko.txt.gz"], "euc_kr"),
    "zh-cn": (["/usr/share/debian-reference/*.zh-cn.*", "/usr/share/doc/maint-guide-zh-cn/**/*.zh-cn.*"],
              None),
    "zh-tw": (["/usr/share/debian-reference/*.zh-tw.*", "/usr/share/doc/maint-guide-zh-tw/**/*.zh-tw.*"],
              None),
}
# (the code, its codec, the source of its files, whether its files are split into halves)
FILE_CODES = (("EUC-JP", "euc_jp", "Japanese", True), ("Shift_JIS", "shift_jis", "Japanese", True),
              ("EUC-KR", "euc_kr", "Korean", True), ("GB2312", "gb2312", "zh-cn", False),
              ("Big5", "cp950", "zh-tw", False))
FILE_ANSWERS = ("GB2312", "Big5", "EUC-JP", "EUC-KR", "UTF-8", "ASCII", "unknown")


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


SURNAMES = "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗"


def gbk_only_hanzi():
    """Every hanzi that GBK has and GB2312 lacks, in code order."""
    out = []
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            try:
                c = bytes([lead, trail]).decode("gbk")
            except UnicodeDecodeError:
                continue
            if len(c) != 1 or not is_han(c):
                continue
            try:
                c.encode("gb2312")
            except UnicodeEncodeError:
                out.append(c)
    return out


def gbk_pieces(text, n, rng, own):
    """The simplified pieces of n characters with one name or two of GBK inserted, in GBK, in
    two halves (decide, report)."""
    halves = ([], [])
    for k, (piece, utf8) in enumerate(text_pieces(text, "gb2312", False, n)):
        chars = list(utf8.decode("utf-8"))
        for _ in range(1 if n < 16 else 2):
            given = [rng.choice(own)] + ([rng.choice(own + list(SURNAMES))] if rng.randrange(2) else [])
            rng.shuffle(given)
            at = rng.randrange(len(chars) + 1)
            chars[at:at] = [rng.choice(SURNAMES)] + given
        halves[k % 2].append("".join(chars).encode("gbk", errors="ignore"))
    return halves


def source_files(globs, codec):
    """[(path, text)] of the regular files the globs name, each file once (links followed), in
    the order of their names."""
    seen = set()
    out = []
    for path in sorted({p for g in globs for p in glob.glob(g, recursive=True)}):
        real = os.path.realpath(path)
        if not os.path.isfile(real) or real in seen or path.endswith((".pdf", ".pdf.gz", ".css")):
            continue
        seen.add(real)
        with open(real, "rb") as f:
            data = f.read()
        if path.endswith(".gz"):
            data = gzip.decompress(data)
        try:
            text = data.decode("utf-8")
        except UnicodeDecodeError:
            text = data.decode(codec or "utf-8", errors="replace")
        out.append((path, text))
    return out


def file_table(exe, show):
    """The table of whole files: for each code and half, how many files get each answer."""
    print("%-10s %-7s %6s  %s" % ("files", "half", "files", " ".join("%9s" % a for a in FILE_ANSWERS)))
    sources = {}
    for name, (globs, codec) in FILE_SOURCES.items():
        sources[name] = source_files(globs, codec)
        if not sources[name]:
            print("no %s files: install manpages-ja and debian-faq-ko (see --help)" % name)
    for code, codec, source, halves in FILE_CODES:
        samples = [(path, text.encode(codec, errors="ignore")) for path, text in sources[source]]
        if not samples:
            continue
        _, identified = run_detector(exe, [b for _, b in samples])
        parts = (("decide", 0), ("report", 1)) if halves else (("all", None),)
        for half, parity in parts:
            chosen = [(s, a) for k, (s, a) in enumerate(zip(samples, identified))
                      if parity is None or k % 2 == parity]
            answers = [a for _, a in chosen]
            print("%-10s %-7s %6d  %s" % (code, half, len(chosen), " ".join(
                "%9d" % answers.count(LETTERS[a]) for a in FILE_ANSWERS)))
            wrong = [path for (path, _), a in chosen
                     if (a in "GB" if halves else a != LETTERS[code])]
            for path in wrong[:show]:
                print("  miss %s %s: %s" % (code, half, path))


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
    rng = random.Random(936)
    own = gbk_only_hanzi()
    for n in sizes:
        for half, samples in zip(("decide", "report"), gbk_pieces(texts["GB2312"], n, rng, own)):
            rows.append(("GBK %s" % half, n, samples, "C"))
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
    print()
    file_table(args.exe, args.show)
    return 0


if __name__ == "__main__":
    sys.exit(main())
