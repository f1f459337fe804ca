#!/usr/bin/env python3
"""Checks the committed code tables.

    PYTHONPATH=tools python3 tests/check_tables.py same RESOURCES
        Every code whose character the other code has (codecs cp936 and cp950) maps to it,
        apart from the listed symbol entries; unassigned codes map to the filler; every entry
        is the filler or a code that the other side assigns.
    PYTHONPATH=tools python3 tests/check_tables.py regenerate RESOURCES GENERATOR [FILE...]
        The generator, run into a temporary folder, writes the files (GBTOBIG.bin and
        BIGTOGB.bin unless named) byte for byte again.
        Only with the source packages at the versions that tools/tables/sources.tsv names;
        with others, or none, it says so and exits with status 77 (skipped).
"""

import os
import subprocess
import sys
import tempfile

from gbtools.blocks import (BIG5_FILLER, BIG_COLS, BIG_ROWS, GB_COLS, GB_FILLER, GB_LEADS,
                            GB_ROWS, big_entry, gb_entry)
from gbtools.codes import decode as char
from gbtools.codes import encode as code_of
from gbtools.hanzi import GB_HANZI, is_big5_hanzi, within

VERTICAL = [0xA6E0 + i for i in range(12)] + [0xA6EE + i for i in range(5)] + [0xA6F4, 0xA6F5]
# Codes whose entries the symbol tables fix although the character may exist on both sides.
GB_SYMBOL_TABLE = {0xA1A4, 0xA1AA, 0xA1AB, 0xA1AC, 0xA1C3, 0xA1C6, 0xA1C7, 0xA1D1, 0xA1DC,
                   0xA1DD, 0xA1E5, 0xA1E9, 0xA1EA, 0xA1FE, 0xA3A2, 0xA3A4, 0xA3A7, 0xA3AF,
                   0xA3DB, 0xA3DC, 0xA3DD, 0xA3DE, 0xA3E0}
BIG_SYMBOL_TABLE = {0xA145, 0xA14A, 0xA14C, 0xA150, 0xA155, 0xA158, 0xA1AA, 0xA1AB, 0xA1D8,
                    0xA1D9, 0xA1DC, 0xA1E3, 0xA1F2, 0xA1F3, 0xA241, 0xA242, 0xA244, 0xA246,
                    0xA247, 0xA262}
# Big5 codes that take the filler although GB2312 has the character elsewhere.
BIG_FILLERS = {0xA1C3, 0xA1FE, 0xA240}

SKIPPED = 77

failures = []


def fail(message):
    failures.append(message)


def check_gbtobig(table):
    same = {"hanzi": 0, "symbols": 0}
    for lead in GB_LEADS:
        for trail in range(0xA1, 0xFF):
            code = lead << 8 | trail
            entry = gb_entry(table, code)
            assigned = char(code, "gb2312") is not None
            ch = char(code, "cp936")
            big5 = code_of(ch, "cp950") if ch else None
            if not assigned:
                want = big5 if code in VERTICAL else BIG5_FILLER
                if lead <= 0xF7 and entry != want:
                    fail(f"GBTOBIG {code:04X} (unassigned): {entry:04X}, want {want:04X}")
                continue
            if big5 is not None and code not in GB_SYMBOL_TABLE:
                if entry != big5:
                    fail(f"GBTOBIG {code:04X} {ch}: {entry:04X}, want {big5:04X} (same)")
                else:
                    same["hanzi" if lead >= 0xB0 else "symbols"] += 1
            elif lead >= 0xB0 and entry != BIG5_FILLER:
                if not is_big5_hanzi(entry) or char(entry, "cp950") is None:
                    fail(f"GBTOBIG {code:04X} {ch}: {entry:04X} is no Big5 hanzi")
                elif char(entry, "cp950") == ch:
                    fail(f"GBTOBIG {code:04X} {ch}: counted twice")
    return same


def check_bigtogb(table):
    same = {"hanzi": 0, "symbols": 0}
    for lead in range(0xA1, 0xFF):
        for trail in range(0x40, 0xFF):
            code = lead << 8 | trail
            entry = big_entry(table, code)
            if 0x7F <= trail <= 0xA0:
                continue  # identity columns
            gb_ok = (entry == GB_FILLER or char(entry, "gb2312") is not None
                     or entry in VERTICAL)
            if not gb_ok:
                fail(f"BIGTOGB {code:04X}: {entry:04X} is no GB2312 code")
            if 0xC6A1 <= code <= 0xC8FE or code > 0xF9D5 or 0xA3C0 <= code <= 0xA3FE:
                continue  # extension area and filler ranges: by rule
            ch = char(code, "cp950")
            gb = code_of(ch, "cp936") if ch else None
            if gb is not None and (char(gb, "gb2312") is not None or gb in VERTICAL) \
                    and code not in BIG_SYMBOL_TABLE and code not in BIG_FILLERS:
                if entry != gb:
                    fail(f"BIGTOGB {code:04X} {ch}: {entry:04X}, want {gb:04X} (same)")
                else:
                    same["hanzi" if is_big5_hanzi(code) else "symbols"] += 1
            elif ch is None and entry != GB_FILLER:
                fail(f"BIGTOGB {code:04X} (unassigned): {entry:04X}, want the filler")
            elif is_big5_hanzi(code) and entry not in (GB_FILLER, 0xA1FE) \
                    and not within(entry, GB_HANZI):
                fail(f"BIGTOGB {code:04X} {ch}: {entry:04X} is no GB2312 hanzi")
    return same


def same(resources):
    with open(os.path.join(resources, "GBTOBIG.bin"), "rb") as f:
        gbtobig = f.read()
    with open(os.path.join(resources, "BIGTOGB.bin"), "rb") as f:
        bigtogb = f.read()
    if len(gbtobig) != 2 * GB_ROWS * GB_COLS or len(bigtogb) != 2 * BIG_ROWS * BIG_COLS:
        fail(f"sizes {len(gbtobig)}, {len(bigtogb)}")
        return
    counts = check_gbtobig(gbtobig)
    # Same character by code pages 936 and 950: hanzi, and symbols with the extension runs.
    if counts != {"hanzi": 4384, "symbols": 499}:
        fail(f"GBTOBIG same characters: {counts}")
    counts = check_bigtogb(bigtogb)
    # 253 symbols and the 19 vertical forms.
    if counts != {"hanzi": 4383, "symbols": 253 + 19}:
        fail(f"BIGTOGB same characters: {counts}")


def installed_version(package):
    try:
        run = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package],
                             capture_output=True, text=True, check=False)
    except OSError:
        return None
    return run.stdout.strip() if run.returncode == 0 and run.stdout.strip() else None


def sources_differ(generator):
    """What differs from the source versions that the committed tables come from."""
    differ = []
    with open(os.path.join(os.path.dirname(generator), "tables", "sources.tsv"),
              encoding="utf-8") as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            if fields:
                package, version = fields
                have = installed_version(package)
                if have != version:
                    differ.append(f"{package} {version} (installed: {have or 'none'})")
    return differ


def regenerate(resources, generator, names):
    differ = sources_differ(generator)
    if differ:
        print("SKIP: the committed tables come from " + ", ".join(differ)
              + "; regeneration is compared byte for byte only with those versions")
        return SKIPPED
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, generator, "--out", out], check=True,
                       stdout=subprocess.DEVNULL)
        for name in names:
            with open(os.path.join(out, name), "rb") as f:
                fresh = f.read()
            with open(os.path.join(resources, name), "rb") as f:
                committed = f.read()
            if fresh != committed:
                diff = [i for i in range(min(len(fresh), len(committed)))
                        if fresh[i] != committed[i]]
                fail(f"{name}: regenerated file differs ({len(fresh)} / {len(committed)} "
                     f"bytes, first difference at offset {diff[0] if diff else 'end'})")
    print("regenerated from the source versions in tools/tables/sources.tsv")
    return 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "same":
        same(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "regenerate":
        names = sys.argv[4:] or ["GBTOBIG.bin", "BIGTOGB.bin"]
        if regenerate(sys.argv[2], sys.argv[3], names) == SKIPPED:
            return SKIPPED
    else:
        sys.exit(__doc__)
    for message in failures[:50]:
        print(message)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
