#!/usr/bin/env python3
"""Checks that the generators write the blocks with the figures the C++ readers read them
with: every figure that tests/block_constants.cpp prints equals the one of the same name in
tools/gbtools/blocks.py, and every figure of blocks.py is printed.

    PYTHONPATH=tools python3 tests/check_block_constants.py BLOCK_CONSTANTS_PROGRAM
"""

import subprocess
import sys

from gbtools import blocks


def python_value(name):
    value = getattr(blocks, name)
    if isinstance(value, bytes):  # the magic: its bytes read as a little-endian u32
        return int.from_bytes(value, "little")
    return value


def main():
    printed = subprocess.run([sys.argv[1]], stdout=subprocess.PIPE, text=True,
                             check=True).stdout
    cpp = {}
    for line in printed.splitlines():
        name, *values = line.split()
        cpp[name] = [int(v) for v in values] if name == "GB_LEADS" else int(values[0])
    shared = {n for n in dir(blocks) if n.isupper()}
    failures = [f"{n}: C++ {cpp[n]}, Python {python_value(n)}" for n in sorted(cpp)
                if n in shared and cpp[n] != python_value(n)]
    failures += [f"{n}: printed by the C++ program, not in gbtools.blocks"
                 for n in sorted(set(cpp) - shared)]
    failures += [f"{n}: in gbtools.blocks, not printed by the C++ program"
                 for n in sorted(shared - set(cpp))]
    for f in failures:
        print(f)
    if failures:
        return 1
    print(f"{len(cpp)} figures agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
