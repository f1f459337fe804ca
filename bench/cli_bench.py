#!/usr/bin/env python3
"""Throughput and peak memory of gbbig beside cat on the same large files, in the same run.

Usage: PYTHONPATH=tools python3 bench/cli_bench.py [--gbbig build/cli/gbbig] [--size MB]
           [--memory-size MB] [--dir DIR]

Makes text of real mixed Chinese and ASCII (Debian's manuals in Chinese, debian-reference and
maint-guide, zh-cn for GB2312 and zh-tw for Big5, as tools/gbtools/corpus.py names them; a
built-in passage where those packages are missing), repeated to the size asked, as GB2312 and
as Big5 with Python's codecs (a character that the code lacks is left out).  Times `cat FILE` and `gbbig gb2big|big2gb FILE`
with the output to /dev/null and to a file on the same disk, best of five, and reports each
program's throughput, gbbig's throughput as a share of cat's, and the peak resident size of
every run (from GNU time, package time).  Then gbbig --standard beside plain gbbig, both
pinned to one core (taskset -c CORE, GBBIG_THREADS=1) and on all cores, in MB/s and per
core used (user and system time).  A second pair of files of --memory-size MB goes through
gbbig in both directions (also with --crlf and --standard) for the memory figure.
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


def manual_text(code):
    """The manuals in the code's script that are installed, one after the other; "" for none."""
    return "\n".join(read_text(path) for path in SOURCES[code] if os.path.exists(path))


def make_file(path, text, codec, size):
    block = text.encode(codec, errors="ignore")
    if len(block) < 1024:
        block = PASSAGE.encode(codec) * 64
    return write_repeated(path, block, size)


def write_repeated(path, block, size):
    """Writes block again and again to path until it holds at least size bytes; returns the
    file's size."""
    reps = block * max(1, (8 << 20) // len(block))
    with open(path, "wb") as f:
        written = 0
        while written < size:
            f.write(reps)
            written += len(reps)
    return os.path.getsize(path)


GNU_TIME = "/usr/bin/time"


def timed(args, stdout_path, cpu=None):
    """Runs args with stdout to stdout_path; returns (seconds, peak resident size in MB), or
    with cpu a list, appends to it the CPU seconds (user and system) the run took.

    The peak comes from GNU time (package time), whose child starts small: a child forked from
    this Python process would count Python's own pages in its maximum.  None without it.
    """
    report = tempfile.NamedTemporaryFile(prefix="gbbig-bench-rss-", delete=False)
    report.close()
    wrapped = [GNU_TIME, "-f", "%M", "-o", report.name] + args if os.access(GNU_TIME, os.X_OK) \
        else args
    with open(stdout_path, "wb") as out:
        before = os.times()
        start = time.perf_counter()
        status = subprocess.run(wrapped, stdout=out).returncode
        seconds = time.perf_counter() - start
        after = os.times()
    if cpu is not None:
        cpu.append(after.children_user - before.children_user +
                   after.children_system - before.children_system)
    with open(report.name) as f:
        lines = f.read().split()
    os.remove(report.name)
    if status != 0:
        sys.exit(f"{' '.join(args)} failed with status {status}")
    rss = int(lines[-1]) / 1024 if wrapped is not args and lines else None
    return seconds, rss


def best_of(n, args, stdout_path, cpu=None):
    runs = [timed(args, stdout_path, cpu) for _ in range(n)]
    rss = [r[1] for r in runs if r[1] is not None]
    return min(r[0] for r in runs), max(rss) if rss else None


def mb(rss):
    return f"{rss:8.1f}" if rss is not None else f"{'n/a':>8}"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--gbbig", default=os.path.join(here, "..", "build", "cli", "gbbig"))
    parser.add_argument("--size", type=int, default=200, help="MB of text to time")
    parser.add_argument("--memory-size", type=int, default=300, help="MB for the memory run")
    parser.add_argument("--dir", default=None, help="where the files go (default: /tmp)")
    parser.add_argument("--core", type=int, default=2,
                        help="the core of the pinned runs (default 2, or the last one)")
    args = parser.parse_args()
    gbbig = os.path.abspath(args.gbbig)
    work = tempfile.mkdtemp(prefix="gbbig-bench-", dir=args.dir)
    try:
        simplified = manual_text("GB2312")
        traditional = manual_text("Big5")
        gb = os.path.join(work, "text.gb")
        big = os.path.join(work, "text.big5")
        n_gb = make_file(gb, simplified, "gb2312", args.size << 20)
        n_big = make_file(big, traditional, "big5", args.size << 20)
        print(f"cores: {os.cpu_count()}; text: {n_gb / 1e6:.0f} MB GB2312, "
              f"{n_big / 1e6:.0f} MB Big5 (from {'the manuals' if simplified.strip() else 'a passage'})")
        for f in (gb, big):  # into the page cache
            timed(["cat", f], os.devnull)
        out_file = os.path.join(work, "out")
        print(f"{'run':40} {'to':10} {'GB/s':>6} {'x cat':>6} {'peak MB':>8}")
        for label, target in (("/dev/null", os.devnull), ("file", out_file)):
            for name, size, command in ((gb, n_gb, "gb2big"), (big, n_big, "big2gb")):
                cat_s, cat_rss = best_of(5, ["cat", name], target)
                g_s, g_rss = best_of(5, [gbbig, command, name], target)
                cat_rate, g_rate = size / cat_s / 1e9, size / g_s / 1e9
                print(f"{'cat ' + os.path.basename(name):40} {label:10} {cat_rate:6.2f} "
                      f"{1:6.2f} {mb(cat_rss)}")
                print(f"{'gbbig ' + command:40} {label:10} {g_rate:6.2f} "
                      f"{g_rate / cat_rate:6.2f} {mb(g_rss)}")
        os.remove(out_file)
        # The standard forms beside the tables, on one core and on all.
        core = min(args.core, os.cpu_count() - 1)
        pinned = ["taskset", "-c", str(core), "env", "GBBIG_THREADS=1"]
        print(f"\n{'run':40} {'cores':10} {'MB/s':>6} {'MB/s per core':>14} {'peak MB':>8}")
        for name, size, command in ((gb, n_gb, "gb2big"), (big, n_big, "big2gb")):
            for label, prefix in ((f"1 (cpu {core})", pinned), ("all", [])):
                for extra in ([], ["--standard"]):
                    cpu = []
                    s, rss = best_of(5, prefix + [gbbig, command] + extra + [name], os.devnull,
                                     cpu)
                    per_core = size / (min(cpu) or s) / 1e6
                    print(f"{'gbbig ' + ' '.join([command] + extra):40} {label:10} "
                          f"{size / s / 1e6:6.0f} {per_core:14.0f} {mb(rss)}")
        print()
        # Memory on a larger input, both directions, also with --crlf.
        n_gb = make_file(gb, simplified, "gb2312", args.memory_size << 20)
        n_big = make_file(big, traditional, "big5", args.memory_size << 20)
        for name, size, command in ((gb, n_gb, "gb2big"), (big, n_big, "big2gb")):
            for extra in ([], ["--crlf"], ["--standard"], ["--standard", "--crlf"]):
                s, rss = timed([gbbig, command] + extra + [name], os.devnull)
                print(f"{'gbbig ' + ' '.join([command] + extra) + f' ({size / 1e6:.0f} MB)':40} "
                      f"{'/dev/null':10} {size / s / 1e9:6.2f} {'':6} {mb(rss)}")
        # Through a pipe, beside cat through the same pipe.
        s_cat, _ = timed(["sh", "-c", 'cat "$0" | cat', gb], os.devnull)
        s, rss = timed(["sh", "-c", 'cat "$0" | "$1" gb2big', gb, gbbig], os.devnull)
        print(f"{'cat | cat (pipe)':40} {'/dev/null':10} {n_gb / s_cat / 1e9:6.2f}")
        print(f"{'cat | gbbig gb2big (pipe)':40} {'/dev/null':10} {n_gb / s / 1e9:6.2f} "
              f"{s_cat / s:6.2f} {mb(rss)}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
