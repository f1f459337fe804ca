#!/usr/bin/env python3
"""Runs tools/gen_vocabulary.py into a temporary folder and compares what it writes with the
committed blocks byte for byte.  Its sources are all committed (third_party/opencc/ and
Python's codecs), so it never skips.

    check_vocabulary.py SOURCE_DIR
"""

import filecmp
import os
import subprocess
import sys
import tempfile

root = sys.argv[1]
gen = os.path.join(root, "tools", "gen_vocabulary.py")
env = dict(os.environ, PYTHONPATH=os.path.join(root, "tools"))
with tempfile.TemporaryDirectory() as out:
    subprocess.run([sys.executable, gen, "--out", out], check=True, env=env,
                   stdout=subprocess.DEVNULL)
    bad = [n for n in ("vocab_gbtobig.bin", "vocab_bigtogb.bin")
           if not filecmp.cmp(os.path.join(out, n), os.path.join(root, "resources", n),
                              shallow=False)]
if bad:
    sys.exit("differ from what tools/gen_vocabulary.py writes: %s" % ", ".join(bad))
print("both blocks regenerate byte for byte")
