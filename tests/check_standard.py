#!/usr/bin/env python3
"""Runs tools/gen_standard.py into a temporary folder and compares what it writes with the
committed blocks byte for byte.  Its sources are in third_party/ but for Unihan, which
Debian's unicode-data installs (tools/deps.sh): a missing or other Unihan fails the test.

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
if check.returncode != 0:
    sys.exit("gen_standard.py --check-sources: %s" % check.stdout.strip())
with tempfile.TemporaryDirectory() as out:
    subprocess.run([sys.executable, gen, "--out", out], check=True, stdout=subprocess.DEVNULL)
    names = sorted(n for n in os.listdir(out) if n.endswith(".bin"))
    bad = [n for n in names
           if not filecmp.cmp(os.path.join(out, n), os.path.join(root, "resources", n),
                              shallow=False)]
if bad:
    sys.exit("differ from what tools/gen_standard.py writes: %s" % ", ".join(bad))
print("%s regenerate byte for byte" % ", ".join(names))
