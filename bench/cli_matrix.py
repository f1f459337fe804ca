#!/usr/bin/env python3
"""gbbig beside cat, cat | cat, one thread and a parallel pread, on every kind of input, every
route and several core counts, in one run; then the speed goals, each met, not met or not
measured.

Usage: PYTHONPATH=tools python3 bench/cli_matrix.py [--gbbig build/cli/gbbig]
           [--baseline OLD_GBBIG] [--pread build/bench/pread_scan] [--size MB] [--reps N]
           [--cores 1,2,4,all] [--kinds mixed,pure,line,ascii]
           [--routes null,file,pipe-in,pipe-out]
           [--big5 pure] [--memory-size MB] [--dir DIR] [--json FILE] [--tolerance F]
           [--quick]

Inputs, each --size MB (default 200) of GB2312 converted with gb2big, and those that --big5
names (default pure; a list, all or none) also in Big5, big2gb ("pure-big5": its trail bytes
0x40-0x7E and 0x80-0xA0 stand among the bytes of 0xA1 and above), made from Debian's Chinese
manuals as bench/cli_bench.py makes them:
  mixed  the manuals as they are (about a third of the bytes double-byte, short lines);
  pure   only their hanzi and full-width punctuation, one after the other: no byte below
         0x40 (in GB2312 none below 0xA1) and no line break;
  line   the manuals with every line break made a space: one line of the whole size;
  ascii  the lines of the manuals that are at least 90% ASCII (about 3% of the bytes
         double-byte).
Routes: null (gbbig FILE > /dev/null), file (gbbig FILE > FILE2, on the disk of --dir),
pipe-in (cat FILE | gbbig > /dev/null) and pipe-out (gbbig FILE | cat > /dev/null).

In every cell (input, route, N cores) run: the reference, cat FILE to the same place
(cat FILE | cat > /dev/null for the pipe routes); gbbig with its default thread count; gbbig
with GBBIG_THREADS=1 on the same cores (1t); gbbig with GBBIG_THREADS=N (Nt); and, for every
input and N, a parallel pread of the same file from the page cache (bench/pread_scan: N
threads, 128 KiB reads as cat makes them, the file read over and over for about a GB, timed
by the program itself from the start of its threads to their end).  The columns: GB/s
(medians) and the ratios gbbig/ref, gbbig/1t, Nt/1t@1 (N threads on N cores beside one
thread on one core) and gbbig/pread, each as median lowest-highest over the repetitions;
with --baseline, the old gbbig runs beside the new in the same cells (a table of its own, and
new/old).

Every run of a cell is pinned to the first N CPUs of this process's affinity mask, as
taskset -c pins (the mask is set before the program starts, and every process of a pipeline
inherits it); run the script itself under taskset -c to choose the CPUs.  A program is timed
from its start to the end of the pipeline's last process.  The repetitions go round the
whole matrix, so that the runs set beside each other in a ratio ran close in time, and a
ratio is taken within each repetition.

Then: a check that gbbig's output on every input and route is one thread's, byte for byte
(the baseline's too); the peak resident size (GNU time, package time) and the most threads
seen at once (/proc/PID/task) on every input and on a --memory-size MB file of mixed text
(default 2000; 0 for none), on one core and on all; and the goals, met, not met or not
measured (a goal that needs more cores than the affinity mask holds, or cells not in the
run): 1a pure text >= 0.5 x cat on all cores; 1b no cell slower than one thread on the same
cores (median >= 1 - --tolerance, default 0.95: the noise between two runs of one binary on
one core here); 2a the same on one core, with the threads seen; 2b 2 threads on 2 cores
>= 1.6 x one thread on one core; 2c N threads on N cores >= 0.8 x min(N, pread's N-thread /
1-thread, the median over inputs and repetitions) x one thread on one core; 3 the pipe
routes >= 0.9 x cat | cat on all cores and >= 0.7 x on one; 4 >= 1.5 x cat to /dev/null on
8 or more cores.  The goals about cat (3, 4) leave the pure text out: 1a is its goal.

--quick: 16 MB, two repetitions, no large file: a smoke run, too small to judge by.  The
default run takes about 7 minutes on 15 cores, about 14 with --baseline (--reps 3 makes that
about 9; also fewer --cores, --kinds, --routes, a smaller --size).  Two runs of one binary
side by side differed by up to 15% in the median of a cell on a machine shared with builds:
judge a change by many cells, not one.
"""
import argparse
import contextlib
import filecmp
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from cli_bench import GNU_TIME, manual_text, write_repeated
from gbtools.hanzi import is_han

KINDS = ("mixed", "pure", "line", "ascii")
ROUTES = ("null", "file", "pipe-in", "pipe-out")
CODECS = {"GB2312": ("gb2312", "gb2big"), "Big5": ("big5", "big2gb")}


def full_width(c):
    o = ord(c)
    return 0x3000 <= o <= 0x303F or 0xFF01 <= o <= 0xFF5E


def kind_block(kind, text, codec):
    """One block of the kind's bytes in the codec, made from the manuals' text."""
    if kind == "mixed":
        return text.encode(codec, errors="ignore")
    if kind == "pure":
        block = "".join(c for c in text if is_han(c) or full_width(c)).encode(codec, "ignore")
        assert min(block) >= 0x40, "a byte below 0x40 in the pure double-byte text"
        return block
    if kind == "line":
        return text.replace("\r", " ").replace("\n", " ").encode(codec, errors="ignore")
    lines = [line for line in text.split("\n")
             if sum(c < "\x80" for c in line) >= 0.9 * len(line)]
    return "\n".join(lines).encode(codec, errors="ignore") + b"\n"


class Runner:
    """Starts pipelines pinned to CPUs and times them."""

    def __init__(self, cpus):
        self.cpus = cpus  # this process's affinity mask, in order

    @contextlib.contextmanager
    def pinned(self, ncores):
        """This process on the first ncores CPUs, so that what it starts inherits the mask."""
        old = os.sched_getaffinity(0)
        os.sched_setaffinity(0, self.cpus[:ncores])
        try:
            yield
        finally:
            os.sched_setaffinity(0, old)

    @staticmethod
    def start(stages, out, env):
        """Starts stages (argument lists) as one pipeline, the last writing to out."""
        procs = []
        stdin = None
        for i, args in enumerate(stages):
            last = i + 1 == len(stages)
            p = subprocess.Popen(args, stdin=stdin, stdout=out if last else subprocess.PIPE,
                                 env=env)
            if stdin is not None:
                stdin.close()
            stdin = p.stdout
            procs.append(p)
        return procs

    def run(self, stages, ncores, stdout_path, env=None, watch=None):
        """Runs the pipeline on the first ncores CPUs with its output to stdout_path; returns
        the seconds from the first start to the last end.  With watch a stage's index, returns
        the most threads that stage's process ran at once instead."""
        with self.pinned(ncores), open(stdout_path, "wb") as out:
            start = time.perf_counter()
            procs = self.start(stages, out, env)
            most = 0
            if watch is not None:
                while procs[watch].poll() is None:
                    try:
                        most = max(most, len(os.listdir(f"/proc/{procs[watch].pid}/task")))
                    except OSError:
                        pass
                    time.sleep(0.0005)
            codes = [p.wait() for p in procs]
            seconds = time.perf_counter() - start
        if any(codes):
            sys.exit(f"{' | '.join(' '.join(a) for a in stages)} failed: {codes}")
        return seconds if watch is None else most


def route_stages(route, program, path):
    """The pipeline of a route: program reads path (or standard input) and writes standard
    output."""
    if route == "pipe-in":
        return [["cat", path], program]
    if route == "pipe-out":
        return [program + [path], ["cat"]]
    return [program + [path]]


def reference_stages(route, path):
    if route in ("pipe-in", "pipe-out"):
        return [["cat", path], ["cat"]]
    return [["cat", path]]


def threads_env(n):
    env = dict(os.environ)
    env.pop("GBBIG_THREADS", None)
    if n is not None:
        env["GBBIG_THREADS"] = str(n)
    return env


def ratio_stats(num, den):
    """Median, lowest and highest of num[i] / den[i] (rates of the same repetition)."""
    ratios = [a / b for a, b in zip(num, den) if a and b]
    if not ratios:
        return None
    return statistics.median(ratios), min(ratios), max(ratios)


def fmt_ratio(r):
    return f"{r[0]:5.2f} {r[1]:4.2f}-{r[2]:<4.2f}" if r else f"{'-':>15}"


def fmt_rate(values):
    return f"{statistics.median(values):6.2f}" if values else f"{'-':>6}"


def peak_and_threads(route, program, path, ncores, runner):
    """The peak resident size in MB of gbbig on a route (GNU time; None without it) and the
    most threads it ran at once."""
    stages = route_stages(route, program, path)
    at = 1 if route == "pipe-in" else 0
    rss = None
    if os.access(GNU_TIME, os.X_OK):
        with tempfile.NamedTemporaryFile(prefix="gbbig-matrix-rss-", mode="r") as report:
            wrapped = list(stages)
            wrapped[at] = [GNU_TIME, "-f", "%M", "-o", report.name] + stages[at]
            runner.run(wrapped, ncores, os.devnull, threads_env(None))
            words = report.read().split()
            rss = int(words[-1]) / 1024 if words else None
    return rss, runner.run(stages, ncores, os.devnull, threads_env(None), watch=at)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--gbbig", default=os.path.join(here, "..", "build", "cli", "gbbig"))
    parser.add_argument("--baseline", default=None, help="an older gbbig to run beside it")
    parser.add_argument("--pread", default=os.path.join(here, "..", "build", "bench",
                                                        "pread_scan"))
    parser.add_argument("--size", type=int, default=200, help="MB of each input")
    parser.add_argument("--reps", type=int, default=5, help="repetitions (default 5)")
    parser.add_argument("--cores", default="1,2,4,all",
                        help="core counts, 'all' for every CPU of the affinity mask")
    parser.add_argument("--kinds", default=",".join(KINDS))
    parser.add_argument("--routes", default=",".join(ROUTES))
    parser.add_argument("--big5", default="pure",
                        help="the kinds also made in Big5 (big2gb): a list, all or none "
                             "(default: pure)")
    parser.add_argument("--dir", default=None, help="where the files go (default: /tmp)")
    parser.add_argument("--json", default=None, help="write every figure to this file")
    parser.add_argument("--tolerance", type=float, default=0.05,
                        help="noise allowed in 'not slower than one thread' (default 0.05)")
    parser.add_argument("--memory-size", type=int, default=2000,
                        help="MB of mixed text for the peak memory beside the inputs (0: none)")
    parser.add_argument("--quick", action="store_true",
                        help="16 MB, two repetitions, no large file")
    args = parser.parse_args()
    if args.quick:
        args.size, args.reps, args.memory_size = 16, 2, 0
        print("quick: a smoke run; its figures are too small to judge the goals by")
    cpus = sorted(os.sched_getaffinity(0))
    present = len(cpus)
    cores = sorted({present if c == "all" else min(int(c), present)
                    for c in args.cores.split(",")})
    kinds = args.kinds.split(",")
    routes = args.routes.split(",")
    gbbig = os.path.abspath(args.gbbig)
    programs = {"new": gbbig}
    if args.baseline:
        programs["old"] = os.path.abspath(args.baseline)
    pread = os.path.abspath(args.pread) if os.access(args.pread, os.X_OK) else None
    runner = Runner(cpus)
    work = tempfile.mkdtemp(prefix="gbbig-matrix-", dir=args.dir)
    try:
        inputs = []  # (label, path, size, command)
        big5 = [] if args.big5 == "none" else kinds if args.big5 == "all" else \
            args.big5.split(",")
        for code, code_kinds in (("GB2312", kinds), ("Big5", big5)):
            codec, command = CODECS[code]
            text = manual_text(code) if code_kinds else ""
            if code_kinds and not text.strip():
                sys.exit("the manuals are missing: install debian-reference-zh-cn/-zh-tw and "
                         "maint-guide-zh-cn/-zh-tw")
            for kind in code_kinds:
                label = kind if code == "GB2312" else kind + "-big5"
                path = os.path.join(work, label)
                size = write_repeated(path, kind_block(kind, text, codec), args.size << 20)
                inputs.append((label, path, size, command))
        out = os.path.join(work, "out")
        for _, path, _, _ in inputs:  # into the page cache
            runner.run([["cat", path]], present, os.devnull)
        print(f"CPUs: {present} in the affinity mask ({os.cpu_count()} online), load "
              f"{os.getloadavg()[0]:.1f}; inputs {args.size} MB each: "
              f"{', '.join(i[0] for i in inputs)}; {args.reps} repetitions; "
              f"gbbig {gbbig}" + (f", baseline {programs['old']}" if args.baseline else ""))
        if not pread:
            print(f"no {args.pread}: the pread columns stay empty (build the bench option)")

        # rates[(label, route, n, what)] = [GB/s per repetition]
        rates = {}

        def timed(key, stages, n, target, env=None, size=1):
            seconds = runner.run(stages, n, target, env)
            rates.setdefault(key, []).append(size / seconds / 1e9)

        passes = max(1, 1000 // args.size)  # about a GB for each pread
        began = time.perf_counter()
        for rep in range(args.reps):
            for label, path, size, command in inputs:
                for n in cores:
                    if pread:  # its own time of the reads, without the start of a process
                        runner.run([[pread, "-t", str(n), "-p", str(passes), path]], n, out)
                        with open(out) as f:
                            words = f.read().split()
                        rates.setdefault((label, "-", n, "pread"), []).append(
                            float(words[0]) / float(words[4]) / 1e9)
                    for route in routes:
                        target = out if route == "file" else os.devnull
                        timed((label, route, n, "ref"), reference_stages(route, path), n,
                              target, size=size)
                        for name, exe in programs.items():
                            prog = [exe, command]
                            for what, threads in (("dflt", None), ("t1", 1), ("tn", n)):
                                if what != "tn" or n > 1:  # one thread on one core: t1
                                    timed((label, route, n, f"{name}:{what}"),
                                          route_stages(route, prog, path), n, target,
                                          threads_env(threads), size)
            print(f"repetition {rep + 1} of {args.reps}: {time.perf_counter() - began:.0f} s",
                  file=sys.stderr, flush=True)

        def get(label, route, n, what):
            if what.endswith("t1@1"):
                n, what = 1, what[:-2]
            if what.endswith("tn") and n == 1:
                what = what[:-2] + "t1"
            return rates.get((label, route if what != "pread" else "-", n, what))

        def ratio(label, route, n, a, b):
            return ratio_stats(get(label, route, n, a) or [], get(label, route, n, b) or [])

        print(f"\nGB/s, medians of {args.reps}; ratios: median lowest-highest.  ref: cat FILE "
              "(cat FILE | cat for pipes); gbbig: default thread count; 1t: GBBIG_THREADS=1 "
              "on the same cores; Nt: GBBIG_THREADS=N; Nt/1t@1: beside one thread on one core")
        head = (f"{'input':10} {'route':8} {'cores':>5} {'ref':>6} {'gbbig':>6} {'1t':>6} "
                f"{'Nt':>6} {'pread':>6}  {'gbbig/ref':>15} {'gbbig/1t':>15} "
                f"{'Nt/1t@1':>15} {'gbbig/pread':>15}")
        for p in programs:
            print(f"\n{p}: {programs[p]}" + ("  (new/old: beside the baseline, same cells)"
                                              if p == "new" and args.baseline else ""))
            for label, _, _, _ in inputs:
                print("\n" + head + (f" {'new/old':>15}" if p == "new" and args.baseline
                                      else ""))
                for route in routes:
                    for n in cores:
                        scaling = ratio(label, route, n, f"{p}:tn", f"{p}:t1@1")
                        line = (f"{label:10} {route:8} {n:5} "
                                f"{fmt_rate(get(label, route, n, 'ref'))} "
                                f"{fmt_rate(get(label, route, n, f'{p}:dflt'))} "
                                f"{fmt_rate(get(label, route, n, f'{p}:t1'))} "
                                f"{fmt_rate(get(label, route, n, f'{p}:tn'))} "
                                f"{fmt_rate(get(label, route, n, 'pread'))}  "
                                f"{fmt_ratio(ratio(label, route, n, f'{p}:dflt', 'ref'))} "
                                f"{fmt_ratio(ratio(label, route, n, f'{p}:dflt', f'{p}:t1'))} "
                                f"{fmt_ratio(scaling if n > 1 else None)} "
                                f"{fmt_ratio(ratio(label, route, n, f'{p}:dflt', 'pread'))}")
                        if p == "new" and args.baseline:
                            line += f" {fmt_ratio(ratio(label, route, n, 'new:dflt', 'old:dflt'))}"
                        print(line)

        # The output beside one thread's, then peak memory and threads.
        same = []
        for label, path, _, command in inputs:
            expected = os.path.join(work, "expected")
            runner.run([[gbbig, command, path]], 1, expected, threads_env(1))
            for name, exe in programs.items():
                for route in ROUTES:
                    runner.run(route_stages(route, [exe, command], path), present, out,
                               threads_env(None))
                    if not filecmp.cmp(out, expected, shallow=False):
                        same.append(f"{name} {label} {route}")
            os.remove(expected)
        os.remove(out)
        print("\noutput byte-identical to one thread's on every input and route"
              if not same else "\nOUTPUT DIFFERS from one thread's: " + ", ".join(same))
        measured = list(inputs)
        if args.memory_size:
            path = os.path.join(work, "large")
            codec, command = CODECS["GB2312"]
            size = write_repeated(path, kind_block("mixed", manual_text("GB2312"), codec),
                                  args.memory_size << 20)
            measured.append((f"mixed {size / 1e9:.1f} GB", path, size, command))
        print(f"\n{'program':8} {'input':14} {'route':8} {'cores':>5} {'peak MB':>8} "
              f"{'threads':>7}")
        threads_seen = {}
        memory = []
        for name, exe in programs.items():
            for label, path, _, command in measured:
                for route in ("null", "pipe-in"):
                    for n in sorted({1, present}):
                        rss, most = peak_and_threads(route, [exe, command], path, n, runner)
                        threads_seen.setdefault((name, n), set()).add(most)
                        memory.append({"program": name, "input": label, "route": route,
                                       "cores": n, "peak_mb": rss, "threads": most})
                        print(f"{name:8} {label:14} {route:8} {n:5} "
                              f"{rss if rss is None else round(rss, 1):>8} {most:7}")

        # The goals.
        labels = [i[0] for i in inputs]
        pure = [lb for lb in labels if lb.startswith("pure")]
        regular = [lb for lb in labels if not lb.startswith("pure")]

        def goal(name, needs, cells, limit):
            """cells: [(description, ratio stats)]; met when every median reaches limit."""
            if needs > present or not cells or any(r is None for _, r in cells):
                why = (f"needs {needs} cores, {present} present" if needs > present
                       else "not in this run")
                print(f"  {name}: not measured ({why})")
                verdicts.append({"program": p, "goal": name, "status": "not measured"})
                return
            bad = [(d, r) for d, r in cells if r[0] < limit]
            figures = "; ".join(f"{d} {r[0]:.2f} ({r[1]:.2f}-{r[2]:.2f})"
                                for d, r in (bad or [min(cells, key=lambda c: c[1][0])])[:6])
            more = f" and {len(bad) - 6} more" if len(bad) > 6 else ""
            print(f"  {name}: {'not met' if bad else 'met'} "
                  f"({'below: ' if bad else 'lowest: '}{figures}{more})")
            verdicts.append({"program": p, "goal": name, "status": "not met" if bad else "met",
                             "medians": {d: r[0] for d, r in cells}})

        tolerated = 1 - args.tolerance
        verdicts = []
        for p in programs:
            print(f"\nGoals of {p} ({programs[p]}; default thread count unless named):")
            dflt, t1, tn, t11 = f"{p}:dflt", f"{p}:t1", f"{p}:tn", f"{p}:t1@1"
            goal(f"1a pure double-byte text, {present} cores, to /dev/null: >= 0.5 x cat", 1,
                 [(lb, ratio(lb, "null", present, dflt, "ref")) for lb in pure]
                 if "null" in routes else [], 0.5)
            goal(f"1b no input, route or core count slower than one thread on the same cores "
                 f"(>= {tolerated:.2f} x: noise)", 1,
                 [(f"{lb} {rt} {n}c", ratio(lb, rt, n, dflt, t1))
                  for lb in labels for rt in routes for n in cores], tolerated)
            seen = "/".join(map(str, sorted(threads_seen.get((p, 1), ()))))
            goal(f"2a the default count on 1 core (taskset -c {cpus[0]}; {seen} threads seen): "
                 f">= {tolerated:.2f} x one thread", 1,
                 [(f"{lb} {rt}", ratio(lb, rt, 1, dflt, t1)) for lb in labels for rt in routes]
                 if 1 in cores else [], tolerated)
            goal("2b 2 threads on 2 cores >= 1.6 x one thread on one core (to /dev/null)", 2,
                 [(lb, ratio(lb, "null", 2, tn, t11)) for lb in labels]
                 if {1, 2} <= set(cores) and "null" in routes else [], 1.6)
            for n in [c for c in cores if c > 2]:
                # How pread scales here: every input's N-thread / 1-thread, within each
                # repetition, pooled (the content does not matter to it).
                pooled = [a / b for lb in labels
                          for a, b in zip(get(lb, "-", n, "pread") or [],
                                          get(lb, "-", 1, "pread") or [])]
                scale = min(n, statistics.median(pooled)) if pooled else n
                goal(f"2c {n} threads on {n} cores >= 0.8 x {scale:.1f} x one thread on one "
                     f"core (pread: {scale:.1f} x of one thread, at most {n}; to /dev/null)", n,
                     [(lb, ratio(lb, "null", n, tn, t11)) for lb in labels]
                     if 1 in cores and "null" in routes else [], 0.8 * scale)
            for n, limit in ((present, 0.9), (1, 0.7)):
                goal(f"3 pipes on {n} core{'s' if n > 1 else ''}: >= {limit} x cat | cat "
                     "(pure text: see 1a)", 1,
                     [(f"{lb} {rt}", ratio(lb, rt, n, dflt, "ref"))
                      for lb in regular for rt in ("pipe-in", "pipe-out") if rt in routes]
                     if n in cores else [], limit)
            big = [c for c in cores if c >= 8]
            goal(f"4 on {'/'.join(map(str, big)) or '8 or more'} cores, to /dev/null: >= 1.5 x "
                 "cat (pure text: see 1a)", 8,
                 [(f"{lb} {n}c", ratio(lb, "null", n, dflt, "ref")) for lb in regular
                  for n in big] if "null" in routes else [], 1.5)
        if args.json:
            with open(args.json, "w") as f:
                json.dump({"cpus": present, "size_mb": args.size, "reps": args.reps,
                           "programs": programs,
                           "rates": {"|".join(map(str, k)): v for k, v in rates.items()},
                           "memory": memory, "identical": not same, "goals": verdicts},
                          f, indent=1)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
