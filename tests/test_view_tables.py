#!/usr/bin/env python3
"""Regenerates the memo view tables into a temporary folder and compares them byte for byte
with the committed files.  Usage: test_view_tables.py REPO_ROOT"""

import filecmp
import os
import subprocess
import sys
import tempfile

root = sys.argv[1]
names = ("view_gb2312.bin", "view_big5.bin")
with tempfile.TemporaryDirectory() as out:
    for run in (1, 2):
        subprocess.run([sys.executable, os.path.join(root, "tools", "gen_view_tables.py"), out],
                       check=True)
        for name in names:
            committed = os.path.join(root, "resources", name)
            if not filecmp.cmp(committed, os.path.join(out, name), shallow=False):
                sys.exit(f"{name}: run {run} of the generator differs from the committed file")
print("view tables match")
