#!/usr/bin/env python3
"""Runs tools/gen_standard.py into a temporary folder and compares what it writes with the
committed blocks byte for byte.  Skips (exit 77) when the installed sources are missing or
differ from those the blocks were made from.

    check_standard.py SOURCE_DIR
"""

import filecmp
import os
import subprocess
import sys
import tempfile

root = sys.argv[1]
gen = os.path.join(root, "tools", "gen_standard.py")
check = subprocess.run([sys.executable, gen, "--check-sources"], stdout=subprocess.PIPE,
                       text=True)
if check.returncode in (3, 4):
    print("skipped: %s" % check.stdout.strip())
    sys.exit(77)
if check.returncode != 0:
    sys.exit("gen_standard.py --check-sources failed")
with tempfile.TemporaryDirectory() as out:
    subprocess.run([sys.executable, gen, "--out", out], check=True)
    bad = [n for n in ("std_gbtobig.bin", "std_bigtogb.bin")
           if not filecmp.cmp(os.path.join(out, n), os.path.join(root, "resources", n),
                              shallow=False)]
if bad:
    sys.exit("differ from what tools/gen_standard.py writes: %s" % ", ".join(bad))
print("both blocks regenerate byte for byte")
