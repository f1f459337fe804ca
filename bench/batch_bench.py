#!/usr/bin/env python3
"""Many files converted in place: one gbbig run for a whole folder beside one gbbig process
per file (find -exec), in the same run, on the same files.

Usage: PYTHONPATH=tools python3 bench/batch_bench.py [--gbbig build/cli/gbbig] [--small N]
           [--small-kb KB] [--large N] [--large-mb MB] [--repeat N] [--dir DIR]

Makes a folder of N small GB2312 files (default 10,000 of 4 KiB, in 100 sub-folders) and one
of N large ones (default 100 of 10 MiB), cut from Debian's manuals in Chinese as
tools/gbtools/corpus.py names them (a built-in passage where those packages are missing), and
times, best of --repeat runs, each from a fresh copy with the disk synced first:
  gbbig gb2big -i -r FOLDER                                  (one process, files side by side)
  find FOLDER -type f -exec gbbig gb2big -i {} +             (find hands gbbig the names)
  find FOLDER -type f -exec gbbig gb2big -i {} ';'           (one process per file)
Every file is flushed to the disk before it takes its name (the destination writer's rule),
so the figures depend on the disk: put --dir on the file system that matters.  Checks once
that all three forms leave the same bytes.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from gbtools.corpus import SOURCES, read_text

PASSAGE = ("简体中文与繁体中文之间的转换工具，按字节处理文本，一次一行。"
           "Every double-byte character is replaced by its table entry; ASCII stays. "
           "国际标准化组织规定了字符集，电脑软件开发者在这里测试程序的速度和内存。\n")


def source_bytes():
    text = "\n".join(read_text(p) for p in SOURCES["GB2312"] if os.path.exists(p))
    block = text.encode("gb2312", errors="ignore")
    return block if len(block) >= 1 << 20 else PASSAGE.encode("gb2312") * 8192


def piece(block, at, size):
    """size bytes of block from at on, going round it as often as needed."""
    out = bytearray()
    at %= len(block)
    while len(out) < size:
        out += block[at:at + size - len(out)]
        at = 0
    return bytes(out)


def make_tree(folder, count, size, block, subfolders):
    for i in range(count):
        sub = os.path.join(folder, f"d{i % subfolders:03d}") if subfolders > 1 else folder
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, f"f{i:05d}.txt"), "wb") as f:
            f.write(piece(block, i * 7919, size))


def fresh_copy(pristine, work):
    if os.path.exists(work):
        shutil.rmtree(work)
    shutil.copytree(pristine, work)
    subprocess.run(["sync"], check=True)


def forms(gbbig, folder):
    find = ["find", folder, "-type", "f", "-exec", gbbig, "gb2big", "-i", "{}"]
    return [("gbbig -i -r FOLDER", [gbbig, "gb2big", "-i", "-r", folder]),
            ("find -exec gbbig -i {} +", find + ["+"]),
            ("find -exec gbbig -i {} ';'", find + [";"])]


def snapshot(folder):
    out = {}
    for base, _, names in os.walk(folder):
        for n in names:
            p = os.path.join(base, n)
            with open(p, "rb") as f:
                out[os.path.relpath(p, folder)] = f.read()
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--gbbig", default=os.path.join(here, "..", "build", "cli", "gbbig"))
    parser.add_argument("--small", type=int, default=10000)
    parser.add_argument("--small-kb", type=int, default=4, help="KiB of each small file")
    parser.add_argument("--large", type=int, default=100)
    parser.add_argument("--large-mb", type=int, default=10, help="MiB of each large file")
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--dir", default=None, help="where the files go (default: /tmp)")
    args = parser.parse_args()
    gbbig = os.path.abspath(args.gbbig)
    root = tempfile.mkdtemp(prefix="gbbig-batch-bench-", dir=args.dir)
    try:
        block = source_bytes()
        sets = [("small", args.small, args.small_kb << 10, 100),
                ("large", args.large, args.large_mb << 20, 1)]
        print(f"cores: {os.cpu_count()}; GBBIG_THREADS: {os.environ.get('GBBIG_THREADS', 'unset')}"
              f"; folder: {root}")
        print(f"{'set':28} {'form':30} {'s':>7} {'files/s':>9} {'MB/s':>7} {'x one run':>9}")
        for name, count, size, subfolders in sets:
            pristine = os.path.join(root, name + "-pristine")
            work = os.path.join(root, name)
            make_tree(pristine, count, size, block, subfolders)
            total = count * size
            label = f"{count} x {size >> 10} KiB" if size < 1 << 20 else \
                f"{count} x {size >> 20} MiB"
            results = []
            outcome = None
            for form, command in forms(gbbig, work):
                best = None
                for attempt in range(args.repeat):
                    fresh_copy(pristine, work)
                    start = time.perf_counter()
                    r = subprocess.run(command, capture_output=True)
                    seconds = time.perf_counter() - start
                    if r.returncode != 0 or r.stderr:
                        sys.exit(f"{' '.join(command)}: status {r.returncode}\n"
                                 f"{r.stderr.decode(errors='replace')}")
                    best = seconds if best is None else min(best, seconds)
                    if attempt == 0:
                        now = snapshot(work)
                        if outcome is None:
                            outcome = now
                        elif now != outcome:
                            sys.exit(f"{form} left other bytes than the first form")
                results.append((form, best))
            one_run = results[0][1]
            for form, seconds in results:
                print(f"{label:28} {form:30} {seconds:7.2f} {count / seconds:9.0f} "
                      f"{total / seconds / 1e6:7.0f} {seconds / one_run:9.2f}")
            shutil.rmtree(pristine)
            shutil.rmtree(work)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
