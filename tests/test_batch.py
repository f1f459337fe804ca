#!/usr/bin/env python3
"""Runs the built gbbig on many files at once: in place (-i), into a folder (-d), through
folders (-r), and what is left when files fail or a signal stops the run.

Usage: test_batch.py --gbbig PATH [unittest arguments, e.g. a class name]

What one file becomes is what gbbig writes for it on standard output (the stream form, which
tests/test_cli.py checks against the reference converter); here, that each file of a run gets
exactly those bytes or keeps its own, and what the messages say.
"""
import argparse
import contextlib
import os
import pty
import re
import resource
import shutil
import signal
import stat
import subprocess
import sys
import time
import tty
import unittest

import test_cli
from test_cli import NOBODY, SAMPLE, run, run_as_nobody, threads_env

GB = SAMPLE.encode("gb2312")
BIG5 = SAMPLE.encode("big5", errors="replace")
UTF8 = SAMPLE.encode("utf-8")
BINARY = bytes(range(256)) * 4


_converted = {}


def converted(command, data, *options):
    """What gbbig's stream form writes for data."""
    key = (command, data, options)
    if key not in _converted:
        r = subprocess.run([test_cli.GBBIG, command, *options], input=data,
                           capture_output=True, check=True, env=threads_env(1))
        _converted[key] = r.stdout
    return _converted[key]


def lines(stderr):
    return sorted(stderr.decode().splitlines())


class Case(test_cli.Case):
    def tearDown(self):
        self.doCleanups()  # a file system mounted in the folder goes first
        super().tearDown()

    def path(self, *names):
        return os.path.join(self.dir, *names)

    def write(self, name, data, mode=None):
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
        return super().write(name, data, mode)

    def tree(self, root="notes"):
        """A folder with files in every code, a large one, an empty one, a hard link, a
        symbolic link and a FIFO; returns {path below the folder: content}."""
        files = {"a-gb.txt": GB, "sub/b-gb.txt": GB * 3, "sub/deep/c-big5.txt": BIG5,
                 "d-utf8.txt": UTF8, "e.bin": BINARY, "empty": b"",
                 "sub/large-gb.txt": GB * (9 * 2 ** 20 // len(GB) + 1)}
        for name, data in files.items():
            self.write(os.path.join(root, name), data)
        os.link(self.path(root, "a-gb.txt"), self.path(root, "sub", "a-link.txt"))
        files["sub/a-link.txt"] = GB
        os.symlink("a-gb.txt", self.path(root, "symlink"))
        os.mkfifo(self.path(root, "fifo"))
        return files

    def notes_for_the_tree(self, root):
        return [f"gbbig: '{root}/fifo': not a regular file, skipped",
                f"gbbig: '{root}/symlink': symbolic link, skipped"]

    def entries(self, folder):
        found = set()
        for base, dirs, names in os.walk(folder):
            for n in dirs + names:
                found.add(os.path.relpath(os.path.join(base, n), folder))
        return found


class Forms(Case):
    def test_tree_in_place(self):
        # Every regular file converted once (the hard link's file too, once), the links and
        # the FIFO left alone with a note; owner, mode and links kept.
        for command, options, threads in (("gb2big", [], None), ("gb2big", ["--crlf"], 1),
                                          ("big2gb", ["--standard"], 4)):
            with self.subTest(command=command, options=options, threads=threads):
                root = self.path("notes")
                files = self.tree()
                os.chmod(self.path("notes", "e.bin"), 0o751)
                r = run([command, "-i", "-r", *options, root], threads=threads)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(lines(r.stderr), sorted(self.notes_for_the_tree(root) + [
                    f"gbbig: '{root}/sub/a-link.txt': the same file as '{root}/a-gb.txt', "
                    "converted once"]))
                for name, data in files.items():
                    self.assertTrue(self.read(self.path("notes", name)) ==
                                    converted(command, data, *options), name)
                st = os.stat(self.path("notes", "a-gb.txt"))
                self.assertEqual(st.st_nlink, 2)
                self.assertEqual(stat.S_IMODE(os.stat(self.path("notes", "e.bin")).st_mode),
                                 0o751)
                self.assertEqual(os.readlink(self.path("notes", "symlink")), "a-gb.txt")
                self.assertEqual(self.entries(root), set(files) | {"sub", "sub/deep", "fifo",
                                                                   "symlink"})
                shutil.rmtree(root)

    def test_tree_into_a_folder(self):
        # The inputs stay as they were; the outputs keep the path below the folder, led by
        # its name; an existing output is replaced; a plain FILE goes in under its own name.
        files = self.tree()
        before = {n: self.read(self.path("notes", n)) for n in files}
        single = self.write("single.txt", GB)
        out = self.path("out")
        self.write("out/notes/a-gb.txt", b"old output")
        r = run(["gb2big", "-r", "-d", out, self.path("notes"), single])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(lines(r.stderr), self.notes_for_the_tree(self.path("notes")))
        for name, data in files.items():
            self.assertEqual(self.read(self.path("notes", name)), before[name])
            self.assertTrue(self.read(self.path("out", "notes", name)) ==
                            converted("gb2big", data), name)
        self.assertEqual(self.read(self.path("out", "single.txt")), converted("gb2big", GB))
        self.assertEqual(self.entries(out), {"notes", "notes/sub", "notes/sub/deep",
                                             "single.txt"} | {"notes/" + n for n in files})
        # Without -r the files alone, into a folder that -d makes ("." puts its files in DIR).
        r = run(["big2gb", f"--out-dir={self.path('new')}", self.path("notes", "a-gb.txt"),
                 self.path("notes", "sub", "deep", "c-big5.txt")])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(sorted(os.listdir(self.path("new"))), ["a-gb.txt", "c-big5.txt"])
        r = run(["big2gb", "-r", "-d", self.path("flat"), "."], cwd=self.path("notes", "sub"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.entries(self.path("flat")),
                         {"a-link.txt", "b-gb.txt", "large-gb.txt", "deep", "deep/c-big5.txt"})

    def test_only_detected(self):
        # Only the files detected in the source code are converted; the others are named as
        # skipped, with the code found, and stay as they were (and are not written to DIR).
        for command, source, others in (("gb2big", GB, (BIG5, UTF8, BINARY, b"abc")),
                                        ("big2gb", BIG5, (GB, UTF8, BINARY, b"abc"))):
            with self.subTest(command=command):
                names = ["src.txt", "other-1", "other-2", "other-3", "ascii"]
                paths = [self.write(n, d) for n, d in zip(names, (source,) + others)]
                out = self.path("out")
                r = run([command, "--only-detected", "-d", out] + paths)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(os.listdir(out), ["src.txt"])
                r = run([command, "-i", "--only-detected"] + paths)
                self.assertEqual(r.returncode, 0, r.stderr)
                codes = {GB: "GB2312", BIG5: "Big5", UTF8: "UTF-8", BINARY: "unknown",
                         b"abc": "ASCII"}
                self.assertEqual(lines(r.stderr), sorted(
                    [f"gbbig: '{p}': {codes[d]}, skipped" for p, d in zip(paths[1:], others)] +
                    ["gbbig: 1 of 5 files converted, 4 skipped"]))
                self.assertEqual(self.read(paths[0]), converted(command, source))
                for p, d in zip(paths[1:], others):
                    self.assertEqual(self.read(p), d)
                shutil.rmtree(out)

    def test_only_detected_gbk(self):
        # GBK text is taken as GB2312 text by gb2big --gbk, and skipped without --gbk.
        gbk = "朱镕基和王喆在堃城。".encode("gbk")
        path = self.write("names.txt", gbk)
        r = run(["gb2big", "-i", "--only-detected", path])
        self.assertEqual((r.returncode, lines(r.stderr)),
                         (0, [f"gbbig: '{path}': GBK, skipped",
                              "gbbig: 0 of 1 file converted, 1 skipped"]))
        self.assertEqual(self.read(path), gbk)
        r = run(["gb2big", "-i", "--only-detected", "--gbk", path])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.read(path), converted("gb2big", gbk, "--gbk"))
        self.assertTrue(self.read(path).startswith("朱鎔基和".encode("cp950")))

    def test_detect_walks_folders(self):
        files = self.tree()
        root = self.path("notes")
        plain = self.write("plain", b"abc")
        r = run(["detect", "-r", root, plain])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(lines(r.stderr), self.notes_for_the_tree(root))
        codes = {GB: "GB2312", BIG5: "Big5", UTF8: "UTF-8", BINARY: "unknown", b"": "ASCII"}
        # Each folder's entries in sorted order, files and folders alike.
        names = ["a-gb.txt", "d-utf8.txt", "e.bin", "empty", "sub/a-link.txt", "sub/b-gb.txt",
                 "sub/deep/c-big5.txt", "sub/large-gb.txt"]
        want = "".join(f"{root}/{n}: {codes.get(files[n], 'GB2312')}\n" for n in names)
        self.assertEqual(r.stdout.decode(), want + f"{plain}: ASCII\n")


class Failures(Case):
    def test_files_that_cannot_be_read_or_written(self):
        # As an ordinary user: a read-only file, an unreadable one, a missing one and a folder
        # given without -r are named, stay as they were, and the others are converted; the
        # tally counts every name.
        if os.geteuid() != 0:
            self.skipTest("needs root to switch to the user nobody")
        d = self.path("d")
        missing, folder = os.path.join(d, "missing.txt"), os.path.join(d, "folder")
        read_only, unreadable = os.path.join(d, "read-only.txt"), os.path.join(d, "unreadable.txt")
        good = [os.path.join(d, f"good-{i}.txt") for i in range(3)]
        message = {
            missing: f"Cannot open file '{missing}': No such file or directory",
            folder: f"'{folder}': a folder (its files are taken with -r)",
            unreadable: f"Cannot open file '{unreadable}': Permission denied",
            read_only: f"Cannot create file '{read_only}': Permission denied"}
        out = os.path.join(d, "out")
        for form, failing in ((["-i"], (read_only, unreadable)), (["-d", out], (unreadable,))):
            with self.subTest(form=form):
                shutil.rmtree(d, ignore_errors=True)
                os.makedirs(folder)
                for p, mode in [(g, 0o644) for g in good] + [(read_only, 0o444),
                                                            (unreadable, 0o200)]:
                    self.write(p, GB, mode)
                for p in (d, folder, *good, read_only, unreadable):
                    os.chown(p, NOBODY, NOBODY)
                r = run_as_nobody(["gb2big", *form, good[0], read_only, good[1], unreadable,
                                   missing, folder, good[2]])
                self.assertEqual(r.returncode, 1)
                # The two names that could not be listed count as failed.
                converted_count = 5 - len(failing)
                self.assertEqual(lines(r.stderr), sorted(
                    ["gbbig: " + message[p] for p in (missing, folder) + failing] +
                    [f"gbbig: {converted_count} of 7 files converted, "
                     f"{len(failing) + 2} failed"]))
                written = [p for p in good + [read_only] if p not in failing]
                if form != ["-i"]:
                    written = [os.path.join(out, os.path.basename(p)) for p in written]
                for p in written:
                    self.assertEqual(self.read(p), converted("gb2big", GB), p)
                for p in failing + ((read_only,) if form != ["-i"] else ()):
                    os.chmod(p, 0o644)
                    self.assertEqual(self.read(p), GB, p)

    def test_full_file_system(self):
        # A small tmpfs with no room for a second copy of the large file: that file keeps its
        # bytes and is named with the reason, the small ones are converted; nothing of ours is
        # left there.  The same into a folder on it.
        if os.geteuid() != 0:
            self.skipTest("needs root to mount a file system")
        small = self.path("small")
        os.mkdir(small)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=0755", "tmpfs", small],
                           capture_output=True)
        if r.returncode != 0:
            self.skipTest("cannot mount a tmpfs: " + r.stderr.decode().strip())
        self.addCleanup(subprocess.run, ["umount", "-l", small])
        large = GB * (700 * 1024 // len(GB))
        names = ["a.txt", "large.txt", "z.txt"]
        for n in names:
            self.write(os.path.join("small", n), large if n == "large.txt" else GB)
        big = os.path.join(small, "large.txt")
        full = "Stream write error: No space left on device"
        r = run(["gb2big", "-i", "-r", small])
        self.assertEqual(r.returncode, 1)
        self.assertEqual(lines(r.stderr), sorted(["gbbig: 2 of 3 files converted, 1 failed",
                                                  f"gbbig: '{big}': {full}"]))
        self.assertTrue(self.read(big) == large)
        for n in ("a.txt", "z.txt"):
            self.assertEqual(self.read(os.path.join(small, n)), converted("gb2big", GB))
        self.assertEqual(sorted(os.listdir(small)), names)
        # Into a folder on the full file system, from one beside it.
        src = self.path("src")
        os.mkdir(src)
        for n in names:
            shutil.copy(os.path.join(small, n), src)
        out = os.path.join(small, "out")
        r = run(["big2gb", "-d", out, "-r", src])
        self.assertEqual(r.returncode, 1)
        self.assertEqual(lines(r.stderr), sorted([
            "gbbig: 2 of 3 files converted, 1 failed",
            f"gbbig: '{out}/src/large.txt': {full}"]))
        self.assertEqual(sorted(os.listdir(os.path.join(out, "src"))), ["a.txt", "z.txt"])

    def test_file_that_changes_while_read(self):
        # Shrunk, grown or touched while read, at one thread and at several: told, the file
        # keeps what it was changed to and the folder gets nothing; the run fails.
        data = test_cli.gb_text(300000)  # 70 MB, a large file: the pipeline's threads
        name = self.path("in", "changing.gb")
        out = self.path("out")
        for form in (["-i"], ["-d", out]):
            for kind, change in test_cli.CHANGES.items():
                for threads in (1, 4):
                    with self.subTest(form=form, kind=kind, threads=threads):
                        shutil.rmtree(self.path("in"), ignore_errors=True)
                        shutil.rmtree(out, ignore_errors=True)
                        self.write(name, data)
                        rc, _, err = test_cli.change_while_read(["gb2big", *form, name], name,
                                                                change, threads)
                        self.assertEqual((rc, lines(err)), (1, sorted([
                            f"gbbig: '{name}': file changed as we read it",
                            "gbbig: 0 of 1 file converted, 1 failed"])))
                        size = os.path.getsize(name)
                        expected = data + test_cli.gb_text(5000) if size > len(data) else data
                        self.assertTrue(self.read(name) == expected[:size])
                        self.assertEqual(os.listdir(self.path("in")), ["changing.gb"])
                        if form != ["-i"]:
                            self.assertEqual(self.entries(out), set())

    def test_short_of_address_space(self):
        # Under an address-space limit the threads (their stacks) and buffers that a large
        # file's pipeline asks for cannot all be had: the run goes on with those it has, and
        # converts every file.
        large = GB * 200000  # 46 MB
        big, small = self.write("big.txt", large), self.write("small.txt", GB)
        limit = 400 << 20

        def within():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        if subprocess.run([test_cli.GBBIG, "--version"], capture_output=True,
                          preexec_fn=within).returncode != 0:
            self.skipTest("gbbig does not start under an address-space limit (a sanitizer)")
        r = subprocess.run([test_cli.GBBIG, "gb2big", "-i", big, small], capture_output=True,
                           preexec_fn=within, env=threads_env(64))
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.read(small), converted("gb2big", GB))
        self.assertTrue(self.read(big) == converted("gb2big", large))

    def test_threads_of_a_run_stay_within_the_count(self):
        # A large file among small ones borrows the threads that the workers leave free: the
        # run never has more converting than GBBIG_THREADS (beside the thread that waits for
        # signals).
        names = [self.write(f"many/f{i:03d}.txt", GB * 2000) for i in range(150)]
        names.insert(3, self.write("many/big.txt", GB * 200000))
        p = subprocess.Popen([test_cli.GBBIG, "gb2big", "-i", *names], env=threads_env(4))
        most = 0
        while p.poll() is None:
            with contextlib.suppress(FileNotFoundError):
                most = max(most, len(os.listdir(f"/proc/{p.pid}/task")))
        self.assertEqual(p.wait(), 0)
        self.assertLessEqual(most, 5)

    def test_outputs_that_clash(self):
        # Two inputs for one name in DIR, or a name in DIR that is an input: nothing written.
        one = self.write("a/x.txt", GB)
        two = self.write("b/x.txt", BIG5)
        self.write("a/sub/y.txt", GB)
        self.write("c/a/sub/y.txt", GB)
        out = self.path("out")
        cases = [
            (["-d", out, one, two], [f"gbbig: '{one}' and '{two}' would both be written to "
                                     f"'{out}/x.txt'"]),
            (["-d", out, "-r", self.path("a"), self.path("c", "a")],
             [f"gbbig: '{self.path('a/sub/y.txt')}' and '{self.path('c/a/sub/y.txt')}' would "
              f"both be written to '{out}/a/sub/y.txt'"]),
            (["-d", self.path("a"), one], [f"gbbig: '{one}': input file is output file"]),
        ]
        for args, messages in cases:
            with self.subTest(args=args):
                r = run(["gb2big"] + args)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(lines(r.stderr), sorted(messages + ["gbbig: nothing converted"]))
                self.assertFalse(os.path.exists(out))
                self.assertEqual(self.read(one), GB)
                self.assertEqual(self.read(two), BIG5)
        # The output folder met in the walk is left out of it.
        r = run(["gb2big", "-r", "-d", self.path("a", "out"), self.path("a")])
        self.assertEqual(r.returncode, 0, r.stderr)
        r = run(["gb2big", "-r", "-d", self.path("a", "out"), self.path("a")])
        self.assertEqual((r.returncode, lines(r.stderr)),
                         (0, [f"gbbig: '{self.path('a', 'out')}': the output folder, skipped"]))
        self.assertEqual(self.entries(self.path("a", "out")),
                         {"a", "a/x.txt", "a/sub", "a/sub/y.txt"})

    def test_wrong_command_lines(self):
        f = self.write("f.txt", GB)
        for args in (["-i"], ["-i", "-"], ["-i", "-o", "x", f], ["-i", "-d", "x", f],
                     ["-d", "x", "-o", "y", f], ["-d"], ["-d", "x", "-d", "y", f], ["-r", f],
                     ["--only-detected", f], ["-d", "x"], ["-d", "x", "-"]):
            with self.subTest(args=args):
                r = run(["gb2big"] + args)
                self.assertEqual((r.returncode, r.stdout), (2, b""))
                self.assertTrue(r.stderr.endswith(b"\nTry 'gbbig gb2big --help' for more "
                                                  b"information.\n"), r.stderr)
        for args in (["detect", "-i", f], ["detect", "-d", "x", f]):
            self.assertEqual(run(args).returncode, 2)
        self.assertEqual(self.read(f), GB)
        self.assertFalse(os.path.exists("x") or os.path.exists("y"))


def wait_for_first(p, first, new):
    """Waits until the run p has converted the file first (to new), or for 30 s."""
    deadline = time.monotonic() + 30
    while p.poll() is None and time.monotonic() < deadline:
        with open(first, "rb") as f:
            if f.read() == new:
                return
        time.sleep(0.001)


class Progress(Case):
    def test_bar_counts_files_and_bytes(self):
        # Held stopped for over a second once it has begun, so that a bar is due when it goes
        # on; standard error a terminal in raw mode.
        count = 2000
        names = [self.write(f"many/f{i:04d}.txt", GB * 20) for i in range(count)]
        master, slave = pty.openpty()
        tty.setraw(slave)
        p = subprocess.Popen([test_cli.GBBIG, "gb2big", "-i", *names], stdout=subprocess.DEVNULL,
                             stderr=slave, env=threads_env(1))
        os.close(slave)
        wait_for_first(p, names[0], converted("gb2big", GB * 20))
        p.send_signal(signal.SIGSTOP)
        time.sleep(1.2)
        p.send_signal(signal.SIGCONT)
        self.assertEqual(p.wait(), 0)
        # A few redraws of a short line: the terminal holds them all until read.
        os.set_blocking(master, False)
        seen = b""
        try:
            while piece := os.read(master, 1 << 16):
                seen += piece
        except OSError:  # nothing more (EAGAIN), or the other side is closed (EIO)
            pass
        os.close(master)
        self.assertRegex(seen, rb"\rgbbig: \[#* *\] +\d+%%  \d+/%d files, \d+\.\d MB" % count)
        self.assertTrue(seen.endswith(b"\r\x1b[K"), seen[-40:])


class Signals(Case):
    def test_stopped_run_leaves_every_file_whole(self):
        # Stopped part-way: every file holds its old or its whole new content, the summary
        # counts the converted ones, nothing of ours is left, gbbig ends by the signal.
        count = 2000
        new = converted("gb2big", GB * 20)
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(sig=sig):
                folder = self.path("many")
                names = [f"f{i:05d}.txt" for i in range(count)]
                for n in names:
                    self.write(os.path.join("many", n), GB * 20)
                p = subprocess.Popen([test_cli.GBBIG, "gb2big", "-i", "-r", folder],
                                     stderr=subprocess.PIPE, env=threads_env(1))
                wait_for_first(p, os.path.join(folder, names[0]), new)
                p.send_signal(sig)
                err = p.stderr.read().decode()
                p.stderr.close()
                self.assertEqual(p.wait(), -sig, err)
                m = re.fullmatch(r"gbbig: interrupted: (\d+) of (\d+) files converted, "
                                 r"(\d+) left as (it was|they were)\n", err)
                self.assertIsNotNone(m, err)
                done, total, left = int(m[1]), int(m[2]), int(m[3])
                self.assertEqual((total, done + left), (count, count))
                self.assertGreater(left, 0)
                contents = [self.read(os.path.join(folder, n)) for n in names]
                self.assertEqual(sum(c == new for c in contents), done)
                self.assertEqual(sum(c == GB * 20 for c in contents), left)
                self.assertEqual(sorted(os.listdir(folder)), names)
                shutil.rmtree(folder)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gbbig", required=True)
    args, rest = parser.parse_known_args()
    test_cli.GBBIG = os.path.abspath(args.gbbig)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
