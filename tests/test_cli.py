#!/usr/bin/env python3
"""Runs the built gbbig on real files, pipes and failures.

Usage: test_cli.py --gbbig PATH --reference PATH --standard-reference PATH
                   [unittest arguments, e.g. a class name]

The reference program converts a whole file in memory with the line converter, the standard
reference (bench/standard_filter) streams standard input to the standard forms with the
conversion core; gbbig must give the same bytes however it reads, cuts and spreads the work.
"""
import argparse
import atexit
import fcntl
import os
import pty
import tty
import random
import re
import resource
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

GBBIG = REFERENCE = STANDARD_REFERENCE = None
NOBODY = 65534

SAMPLE = ("简体中文转换成繁体中文，这是一个测试。汉字与ASCII混排：Hello, world! 1234\n"
          "国际标准化组织；电脑软件开发者（程序员）在这里写代码。\r\n"
          "龙马精神，万事如意：「书」与《书》。\r")


def gb_text(repeat=1):
    return (SAMPLE * repeat).encode("gb2312")


def big5_text(repeat=1):
    return (SAMPLE * repeat).encode("big5", errors="replace")


def threads_env(threads):
    """The environment with GBBIG_THREADS set to threads, or without it for None."""
    env = dict(os.environ)
    env.pop("GBBIG_THREADS", None)
    if threads is not None:
        env["GBBIG_THREADS"] = str(threads)
    return env


def run(args, data=b"", threads=None, env=None, **kw):
    return subprocess.run([GBBIG] + args, input=data, capture_output=True,
                          env=dict(threads_env(threads), **(env or {})), **kw)


_nobody_copy = None


def run_as_nobody(args, threads=None, env=None, **kw):
    """Runs gbbig as the user nobody, with env added to the environment.  The build folder may
    lie where nobody cannot reach (a checkout under a private folder), so nobody runs a copy in
    a folder of its own."""
    global _nobody_copy
    if _nobody_copy is None:
        folder = tempfile.mkdtemp(prefix="gbbig-nobody-")
        atexit.register(shutil.rmtree, folder, True)
        os.chmod(folder, 0o755)
        _nobody_copy = os.path.join(folder, "gbbig")
        shutil.copy2(GBBIG, _nobody_copy)
        os.chmod(_nobody_copy, 0o755)
    return subprocess.run([_nobody_copy] + args, capture_output=True,
                          env=dict(threads_env(threads), **(env or {})),
                          preexec_fn=lambda: (os.setgid(NOBODY), os.setuid(NOBODY)), **kw)


def read_so_far(pid):
    """The bytes that process pid has read so far, from files or pipes (rchar)."""
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    return 0


# Three ways a file changes while gbbig reads it, each given the file's name and size.
CHANGES = {
    "shrinks": lambda name, size: os.truncate(name, size * 5 // 8),
    "grows": lambda name, size: open(name, "ab").write(gb_text(5000)),
    "touched": lambda name, size: os.utime(name, ns=(os.stat(name).st_atime_ns,
                                                     os.stat(name).st_mtime_ns + 10**9)),
}


def change_while_read(args, name, change, threads, stdout=subprocess.DEVNULL):
    """Runs gbbig with args and changes the file name with change while gbbig reads it: gbbig
    is stopped once it has read its first MB, well before the file's end, and goes on once
    the file is changed.  Returns the finished process (stdout and stderr read) and what it
    read before it was stopped."""
    size = os.path.getsize(name)
    for _ in range(5):
        p = subprocess.Popen([GBBIG] + args, stdout=stdout, stderr=subprocess.PIPE,
                             env=threads_env(threads))
        read = 0
        while p.poll() is None and read < 1 << 20:
            read = read_so_far(p.pid)
        p.send_signal(signal.SIGSTOP)
        read = read_so_far(p.pid)
        if read < size // 2:
            change(name, size)
            p.send_signal(signal.SIGCONT)
            out, err = p.communicate()
            return p.returncode, out, err
        p.send_signal(signal.SIGCONT)
        p.communicate()  # read it all before it could be stopped: once more
    raise AssertionError("gbbig could not be stopped while it read " + name)


def normalize(data):
    """Line breaks as the window reads a file, and CR LF after every line."""
    data = data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").replace(b"\n", b"\r\n")
    if data and not data.endswith(b"\r\n"):
        data += b"\r\n"
    return data


def read_to_the_end(master, timeout):
    """What a terminal's master side receives until the other side closes (or nothing comes
    for timeout seconds); the master is closed then."""
    seen = b""
    while select.select([master], [], [], timeout)[0]:
        try:
            piece = os.read(master, 1 << 16)
        except OSError:  # EIO: the other side is closed
            break
        if not piece:
            break
        seen += piece
    os.close(master)
    return seen


class Case(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="gbbig-cli-")
        os.chmod(self.dir, 0o755)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data, mode=None):
        p = self.path(name)
        with open(p, "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(p, mode)
        return p

    def read(self, p):
        with open(p, "rb") as f:
            return f.read()

    def reference(self, command, data, *gbk):
        src = self.write(".ref-in", data)
        dst = self.path(".ref-out")
        subprocess.run([REFERENCE, command, src, dst, *gbk], check=True)
        out = self.read(dst)
        os.remove(src)
        os.remove(dst)
        return out

    def standard_reference(self, command, data, mode="standard", *gbk):
        """The standard forms streamed (with "gbk", by the superset pairing), or (mode
        "vocabulary") the vocabulary's conversion of the whole input at once."""
        r = subprocess.run([STANDARD_REFERENCE, command, mode, *gbk], input=data,
                           capture_output=True, check=True)
        return r.stdout

    def feed_slowly(self, command, pieces, threads, *options):
        env = dict(os.environ, GBBIG_THREADS=str(threads))
        p = subprocess.Popen([GBBIG, command, *options], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=env)
        for piece in pieces:
            p.stdin.write(piece)
            p.stdin.flush()
            time.sleep(0.03)
        p.stdin.close()
        out, err = p.stdout.read(), p.stderr.read()
        p.stdout.close()
        p.stderr.close()
        p.wait()
        return p.returncode, out, err

    def assertConverted(self, result, expected):
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        self.assertTrue(result.stdout == expected, "output differs from the reference")


class Conversion(Case):
    def test_file_and_pipe_give_the_reference_bytes(self):
        for command, data in (("gb2big", gb_text(50)), ("big2gb", big5_text(50))):
            expected = self.reference(command, data)
            self.assertEqual(len(expected), len(data))
            self.assertNotEqual(expected, data)
            f = self.write("in", data)
            for threads in (1, None):
                with self.subTest(command=command, threads=threads):
                    self.assertConverted(run([command, f], threads=threads), expected)
                    self.assertConverted(run([command], data, threads=threads), expected)
                    self.assertConverted(run([command, "-"], data, threads=threads), expected)

    def test_several_files_in_order_with_standard_input(self):
        a, b, c = gb_text(3), b"plain ASCII\n", gb_text(1)[:-1] + b"\xb0"  # ends in a lead
        fa, fb = self.write("a", a), self.write("b", b)
        r = run(["gb2big", fa, "-", fb, fa], c)
        self.assertConverted(r, b"".join(self.reference("gb2big", x) for x in (a, c, b, a)))

    def test_output_option_spellings(self):
        # How the file is replaced is the destination writer's, tested with it.
        data = big5_text(20)
        out = self.path("out.txt")
        for args in (["-o", out], ["--output", out], ["-o" + out], ["--output=" + out]):
            with self.subTest(args=args):
                self.write("out.txt", b"old")
                r = run(["big2gb"] + args, data)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
                self.assertEqual(self.read(out), self.reference("big2gb", data))

    def test_crlf_writes_the_text_file_format(self):
        gb = gb_text(1)
        cases = [
            (b"", b""),
            (b"a", b"a\r\n"),
            (b"a\n", b"a\r\n"),
            (b"a\r", b"a\r\n"),
            (b"a\r\n", b"a\r\n"),
            (b"\n\n", b"\r\n\r\n"),
            (b"a\n\rb", b"a\r\n\r\nb\r\n"),  # LF CR: two breaks
            (b"a\r\r\nb", b"a\r\n\r\nb\r\n"),  # CR CR LF: two breaks
            (b"a\x00b\nc", b"a\x00b\r\nc\r\n"),  # 0x00 kept
            (gb, None),
        ]
        for data, expected in cases:
            if expected is None:
                expected = normalize(self.reference("gb2big", data))
            for threads in (1, None):
                with self.subTest(data=data[:20], threads=threads):
                    self.assertConverted(run(["gb2big", "--crlf"], data, threads=threads),
                                         expected)
        # Each file is a text of its own: a final CR does not join the next file's LF.
        f1, f2 = self.write("1", b"x\r"), self.write("2", b"\ny")
        self.assertConverted(run(["big2gb", "--crlf", f1, f2]), b"x\r\n\r\ny\r\n")

    def test_long_lines_and_hostile_bytes(self):
        # Lines of double-byte characters without a single byte below 0x40 (nowhere to cut the
        # work), 50 MB of them without a line break, a file of nothing but bytes 0xA1-0xFE (odd
        # length: the last lead byte has no trail), and mixes with 0x00.
        mb = 1024 * 1024
        high = random.Random(5).randbytes(8 * mb + 1).translate(
            bytes(0xA1 + i % 94 for i in range(256)))
        zeros = b"\x00\xd6\xd0\x00\xce\xc4\x00" * 1000 + b"\xb0\x00\xa1"
        cases = [
            ("gb2big", ("汉字" * (5 * mb // 4)).encode("gb2312")),
            ("gb2big", ("汉字" * (50 * mb // 4)).encode("gb2312")),
            ("big2gb", ("漢字" * (50 * mb // 4)).encode("big5")),
            ("gb2big", high),
            ("big2gb", high),
            ("gb2big", zeros),
            ("gb2big", b"\x00" * 1000),
        ]
        for command, data in cases:
            expected = self.reference(command, data)
            f = self.write("in", data)
            for threads in (1, None):
                with self.subTest(command=command, size=len(data), threads=threads):
                    self.assertConverted(run([command], data, threads=threads), expected)
                    self.assertConverted(run([command, f], threads=threads), expected)
                    self.assertConverted(run([command, "--crlf", f], threads=threads),
                                         normalize(expected))

    def test_fifo_and_device_sources(self):
        # gbbig is a stream tool: a FIFO is read as it is written, a device as what it gives.
        data = gb_text(2000)
        fifos = [self.path("fifo1"), self.path("fifo2")]
        for fifo in fifos:
            os.mkfifo(fifo)
        p = subprocess.Popen([GBBIG, "gb2big", fifos[0], "/dev/null", fifos[1]],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        for fifo in fifos:
            with open(fifo, "wb") as w:  # waits for gbbig to open it
                w.write(data[:1001])
                w.flush()
                time.sleep(0.05)
                w.write(data[1001:])
        out, err = p.communicate(timeout=60)
        self.assertEqual((p.returncode, err), (0, b""))
        self.assertTrue(out == self.reference("gb2big", data) * 2)


class Streaming(Case):
    def test_character_cut_across_reads(self):
        gb = "中文ab汉字".encode("gb2312") + b"\xb0"  # ends in a lone lead byte
        big = "中文ab漢字".encode("big5") + b"\xa4"
        for command, data in (("gb2big", gb), ("big2gb", big)):
            expected = self.reference(command, data)
            # One byte at a time, then pieces that end in lead bytes.
            splits = [[data[i:i + 1] for i in range(len(data))],
                      [data[:1], data[1:5], data[5:9], data[9:]]]
            for pieces in splits:
                for threads in (1, 4):
                    with self.subTest(command=command, threads=threads, n=len(pieces)):
                        rc, out, err = self.feed_slowly(command, pieces, threads)
                        self.assertEqual((rc, err), (0, b""))
                        self.assertEqual(out, expected)

    def test_crlf_with_cr_and_lf_in_different_reads(self):
        pieces = [b"a\r", b"\nb\r", b"\r", b"\n", "中".encode("gb2312")[:1],
                  "中".encode("gb2312")[1:] + b"\r"]
        expected = normalize(self.reference("gb2big", b"".join(pieces)))
        for threads in (1, 4):
            rc, out, _ = self.feed_slowly("gb2big", pieces, threads, "--crlf")
            self.assertEqual(out, expected)
            self.assertEqual(rc, 0)

    def on_terminal(self, args, stdout_too=False):
        """Runs gbbig fed slowly for more than a second (so that a bar is due) with standard
        error a terminal, in raw mode (bytes as they are written), and standard output the same
        terminal or /dev/null.  Returns the exit status and what the terminal received."""
        master, slave = pty.openpty()
        tty.setraw(slave)
        p = subprocess.Popen([GBBIG, "gb2big"] + args, stdin=subprocess.PIPE,
                             stdout=slave if stdout_too else subprocess.DEVNULL, stderr=slave)
        os.close(slave)
        chunk = gb_text(200)
        seen = b""
        for _ in range(16):
            p.stdin.write(chunk)
            p.stdin.flush()
            end = time.monotonic() + 0.1
            while (left := end - time.monotonic()) > 0:  # the terminal is read meanwhile
                if select.select([master], [], [], left)[0]:
                    seen += os.read(master, 1 << 16)
        p.stdin.close()
        seen += read_to_the_end(master, 5)
        return p.wait(), seen

    def test_progress_bar_only_on_a_terminal(self):
        rc, seen = self.on_terminal([])
        self.assertEqual(rc, 0)
        self.assertRegex(seen, rb"\rgbbig: [0-9.]+ MB")
        self.assertTrue(seen.endswith(b"\r\x1b[K"), seen[-20:])
        # Not a terminal: nothing at all on standard error (the other tests check it too).

    def test_no_progress_bar_where_the_output_goes(self):
        # The bar would be mixed into the output: the terminal gets the converted bytes alone.
        expected = self.reference("gb2big", gb_text(200 * 16))
        for args, stdout_too in (([], True), (["-o", "/dev/stderr"], False)):
            with self.subTest(args=args, stdout_too=stdout_too):
                rc, seen = self.on_terminal(args, stdout_too)
                self.assertEqual(rc, 0)
                self.assertTrue(seen == expected, seen[:60])


class Errors(Case):
    def test_unreadable_inputs_are_reported_with_the_reason(self):
        # Each input that cannot be read is reported, the others converted, exit status 1.
        good = self.write("good", gb_text(2))
        converted = self.reference("gb2big", gb_text(2))
        os.mkdir(self.path("folder"))
        secret = self.write("secret", b"x", mode=0o600)
        cases = [(self.path("missing"), "No such file or directory", run),
                 (self.path("folder"), "Is a directory", run),
                 (self.path("good/x"), "Not a directory", run),
                 (secret, "Permission denied", run_as_nobody)]
        for bad, reason, runner in cases:
            message = f"gbbig: Cannot open file '{bad}': {reason}\n".encode()
            for threads in (1, 4, "detect"):
                with self.subTest(bad=bad, threads=threads):
                    if runner is run_as_nobody and os.geteuid() != 0:
                        self.skipTest("needs root to switch to the user nobody")
                    if threads == "detect":
                        r = runner(["detect", bad, good])
                        self.assertEqual((r.returncode, r.stderr), (1, message))
                        self.assertEqual(r.stdout.count(b"\n"), 1)
                        continue
                    r = runner(["gb2big", good, bad, good], threads=threads)
                    self.assertEqual((r.returncode, r.stderr), (1, message))
                    self.assertTrue(r.stdout == converted * 2)

    def test_closed_standard_input(self):
        for command in ("gb2big", "detect"):
            with self.subTest(command=command):
                r = subprocess.run([GBBIG, command], stdin=subprocess.DEVNULL,
                                   capture_output=True, preexec_fn=lambda: os.close(0))
                self.assertEqual((r.returncode, r.stderr),
                                 (1, b"gbbig: Cannot open file '-': Bad file descriptor\n"))

    def test_output_kept_when_an_input_fails(self):
        out = self.write("out", b"precious", mode=0o604)
        good = self.write("good", gb_text(2))
        r = run(["gb2big", good, self.path("missing"), "-o", out])
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"gbbig: Cannot open file", r.stderr)
        self.assertEqual(self.read(out), b"precious")
        self.assertEqual(sorted(os.listdir(self.dir)), ["good", "out"])

    def test_output_that_cannot_be_created(self):
        # Which names the destination writer refuses, and why, is tested with it; here the
        # message and the exit status, before any input is read.
        for out in (self.path("missing/out"), ""):
            with self.subTest(out=out):
                r = run(["gb2big", "-o", out], b"abc")
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertEqual(r.stderr, b"gbbig: Cannot create file '" + out.encode() +
                                 b"': No such file or directory\n")

    def test_failed_write_is_reported(self):
        # A full disk, made real with a file-size limit, on one thread and on several.  What
        # the file holds afterwards is the destination writer's, tested with it.
        out = self.write("out", b"old")

        def limit():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (256 * 1024, 256 * 1024))

        for threads in (1, 4):
            with self.subTest(threads=threads):
                r = subprocess.run([GBBIG, "gb2big", "-o", out], input=gb_text(20000),
                                   capture_output=True, preexec_fn=limit,
                                   env=dict(os.environ, GBBIG_THREADS=str(threads)))
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertEqual(r.stderr,
                                 f"gbbig: '{out}': Stream write error: File too large\n".encode())

    def test_signal_during_output_leaves_no_stray_file(self):
        out = self.write("out", b"old")
        p = subprocess.Popen([GBBIG, "gb2big", "-o", out], stdin=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        p.stdin.write(gb_text(1000))
        p.stdin.flush()
        time.sleep(0.2)
        p.terminate()
        self.assertEqual(p.wait(), -signal.SIGTERM)
        p.stdin.close()
        p.stderr.close()
        self.assertEqual(os.listdir(self.dir), ["out"])
        self.assertEqual(self.read(out), b"old")

    def test_output_descriptor_that_fails(self):
        # Standard output, or the descriptor that -o names, cannot be written: the reason is
        # told, the status is 1.  A descriptor closed at start stays closed for gbbig.
        data = gb_text(100)
        closed = "gbbig: Stream write error: Bad file descriptor\n"
        full = "gbbig: Stream write error: No space left on device\n"
        read_only = self.write("read-only", b"")
        cases = [
            # (arguments, standard output, close standard output at start, message)
            (["gb2big"], "/dev/full", False, full),
            (["gb2big", "-o", "-"], "/dev/full", False, full),
            (["gb2big", "-o", "/proc/self/fd/1"], "/dev/full", False, full),
            (["gb2big"], None, True, closed),
            (["gb2big", "-o", "-"], None, True, closed),
            (["gb2big", "-o", "/dev/stdout"], None, True, closed),
            (["gb2big", "-o", "/dev/fd/7"], None, False, closed),
            (["gb2big"], read_only, False, closed),  # open for reading only
            (["detect", "-"], "/dev/full", False, full),
            (["detect", "-"], None, True, closed),
            (["--help"], "/dev/full", False, full),
            (["--help"], None, True, closed),
            (["--version"], "/dev/full", False, full),
            (["gb2big", "--help"], "/dev/full", False, full),
        ]
        for args, stdout, close, message in cases:
            for threads in (1, 4):
                with self.subTest(args=args, stdout=stdout, close=close, threads=threads):
                    with open(stdout or os.devnull, "rb" if stdout == read_only else "wb") as f:
                        r = subprocess.run([GBBIG] + args, input=data, stdout=f,
                                           stderr=subprocess.PIPE, env=threads_env(threads),
                                           cwd=self.dir,
                                           preexec_fn=(lambda: os.close(1)) if close else None)
                    self.assertEqual((r.returncode, r.stderr.decode()), (1, message))
                    self.assertEqual(os.listdir(self.dir), ["read-only"])  # no file "-"
        # With -o FILE a closed standard output is no matter, and its number goes to no other
        # file.
        out = self.path("out")
        r = subprocess.run([GBBIG, "gb2big", "-o", out], input=data, stderr=subprocess.PIPE,
                           preexec_fn=lambda: os.close(1))
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(self.read(out), self.reference("gb2big", data))

    def test_file_that_changes_while_read(self):
        # Shrunk, grown or touched while read, at one thread (read() to the end) and at several
        # (ranges read by every thread): told, exit status 1, and what is written is a part of
        # the conversion of what the file held at the start, never a byte past its new end.
        data = gb_text(300000)  # 70 MB
        whole = self.reference("gb2big", data)
        name = self.path("changing.gb")
        for kind, change in CHANGES.items():
            for threads in (1, 4):
                with self.subTest(kind=kind, threads=threads):
                    self.write("changing.gb", data)
                    rc, out, err = change_while_read(["gb2big", name], name, change, threads,
                                                     stdout=subprocess.PIPE)
                    self.assertEqual((rc, err), (1, f"gbbig: '{name}': file changed as we read "
                                                 "it\n".encode()))
                    self.assertLessEqual(len(out), os.path.getsize(name))
                    self.assertTrue(whole.startswith(out))


def spawn(args, fds, data=b"", threads=None):
    """Runs gbbig with the descriptors given ({number: open file or descriptor}; standard
    output and error captured unless given) and returns the result.  Files cannot grow past
    16 MB (a file that is its own input would otherwise fill the disk)."""
    def place():
        # Out of the way first, so that no placing overwrites a descriptor still to be placed.
        moved = {number: fcntl.fcntl(f if isinstance(f, int) else f.fileno(), fcntl.F_DUPFD, 100)
                 for number, f in fds.items()}
        for number, fd in moved.items():
            os.dup2(fd, number)
        resource.setrlimit(resource.RLIMIT_FSIZE, (16 << 20, 16 << 20))

    return subprocess.run([GBBIG] + args, input=data, env=threads_env(threads),
                          stdout=subprocess.DEVNULL if 1 in fds else subprocess.PIPE,
                          stderr=subprocess.DEVNULL if 2 in fds else subprocess.PIPE,
                          close_fds=False, preexec_fn=place, timeout=120)


class Descriptors(Case):
    def test_descriptor_names_are_written_as_they_are_open(self):
        # -o -, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N: the open descriptor,
        # appended to where it was opened to append, else written from where it stands.
        data = gb_text(30)
        converted = self.reference("gb2big", data)
        old = b"#" * (len(converted) + 10)
        names = {1: ["-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"],
                 2: ["/dev/stderr", "/dev/fd/2", "/proc/self/fd/2"],
                 5: ["/dev/fd/5", "/proc/self/fd/5"]}
        for number, spellings in names.items():
            for name in spellings:
                for appending in (True, False):
                    for threads in (1, 4):
                        with self.subTest(name=name, appending=appending, threads=threads):
                            target = self.write("target", old)
                            with open(target, "ab" if appending else "r+b") as f:
                                if not appending:
                                    f.seek(3)
                                r = spawn(["gb2big", "-o", name], {number: f}, data, threads)
                            self.assertEqual(r.returncode, 0)
                            self.assertEqual((r.stdout or b"") + (r.stderr or b""), b"")
                            want = old + converted if appending else \
                                old[:3] + converted + old[3 + len(converted):]
                            self.assertTrue(self.read(target) == want)

    def test_input_that_is_the_output_descriptor_is_refused(self):
        data = gb_text(3)
        s = self.write("s.txt", data)
        other = self.write("other.txt", gb_text(1))
        os.link(s, self.path("h2.txt"))
        os.symlink("s.txt", self.path("sym.txt"))
        h2, sym = self.path("h2.txt"), self.path("sym.txt")
        cases = [
            # (command line after gb2big, descriptor the output is on, append?, refused names)
            ([s], 1, True, [s]),
            (["-"], 1, True, ["-"]),  # standard input is s.txt too
            ([other, s, "-o", "/dev/stdout"], 1, True, [s]),
            ([h2, "-o", "/dev/fd/5"], 5, True, [h2]),
            ([sym, other, s, "-o", "-"], 1, False, [sym, s]),
            ([s, "--crlf", "-o", "/dev/stderr"], 2, True, [s]),
        ]
        for args, number, appending, refused in cases:
            for threads in (1, 4):
                with self.subTest(args=args, threads=threads):
                    self.write("s.txt", data)  # the same file, its content as before
                    with open(s, "ab" if appending else "r+b") as out, open(s, "rb") as stdin:
                        r = spawn(["gb2big"] + args, {number: out, 0: stdin}, threads=threads)
                    self.assertEqual(r.returncode, 1)
                    messages = "".join(f"gbbig: '{n}': input file is output file\n"
                                       for n in refused)
                    if number != 2:
                        self.assertEqual(r.stderr.decode(), messages)
                    self.assertEqual(self.read(s), data if number != 2 else
                                     data + messages.encode())

    def test_reader_that_goes_away(self):
        # gbbig ends by SIGPIPE, quietly, as cat does, whether the reader went away before the
        # first write or after some output.
        big = self.write("big", gb_text(20000))
        lines = [["gb2big", big], ["big2gb", "--crlf", big], ["gb2big", big, "-o", "-"],
                 ["gb2big", big, "-o", "/dev/fd/5"], ["detect", big], ["--help"],
                 ["--version"], ["big2gb", "--help"]]
        for args in lines:
            for threads in (1, 4):
                with self.subTest(args=args, threads=threads):
                    read_end, write_end = os.pipe()
                    os.close(read_end)
                    number = 5 if "/dev/fd/5" in args else 1
                    r = spawn(args, {number: write_end}, threads=threads)
                    os.close(write_end)
                    self.assertEqual((r.returncode, r.stderr), (-signal.SIGPIPE, b""))
        for threads in (1, 4):
            with self.subTest(after_some_output=True, threads=threads):
                p = subprocess.Popen([GBBIG, "gb2big", big], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, env=threads_env(threads))
                p.stdout.read(10)
                p.stdout.close()
                self.assertEqual(p.wait(), -signal.SIGPIPE)
                self.assertEqual(p.stderr.read(), b"")
                p.stderr.close()

    def test_sigpipe_ignored_by_the_caller_and_a_closed_standard_error(self):
        big = self.write("big", gb_text(20000))
        # Started with SIGPIPE ignored: the failed write is reported.
        read_end, write_end = os.pipe()
        os.close(read_end)
        r = subprocess.run([GBBIG, "gb2big", big], stdout=write_end, stderr=subprocess.PIPE,
                           preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
        os.close(write_end)
        self.assertEqual((r.returncode, r.stderr), (1, b"gbbig: Stream write error: Broken pipe\n"))
        # Standard error without a reader never ends gbbig: the output is whole, the status 1
        # for the input that could not be read.
        read_end, write_end = os.pipe()
        os.close(read_end)
        for threads in (1, 4):
            with self.subTest(threads=threads):
                r = spawn(["gb2big", big, self.path("missing"), big], {2: write_end},
                          threads=threads)
                self.assertEqual(r.returncode, 1)
                self.assertTrue(r.stdout == self.reference("gb2big", gb_text(20000)) * 2)
        os.close(write_end)


class Parallel(Case):
    def test_parallel_output_equals_single_thread_output(self):
        # 48 MB of mixed text in lines of random length, stretches without any byte below
        # 0x40 (so that some cuts need a walk), CR, LF and CR LF breaks, and stray lead bytes.
        rng = random.Random(7)
        parts = []
        chinese = SAMPLE.replace("\n", "").replace("\r", "").encode("gb2312")
        ideographs = ("汉字" * 20000).encode("gb2312")
        size = 0
        while size < 48 * 1024 * 1024:
            k = rng.randrange(8)
            if k == 0:
                piece = ideographs[: 2 * rng.randrange(1, len(ideographs) // 2)]
            elif k == 1:
                piece = bytes(rng.randrange(0xA1, 0x100) for _ in range(rng.randrange(1, 9)))
            else:
                piece = chinese[: rng.randrange(len(chinese))] + rng.choice(
                    [b"\n", b"\r\n", b"\r", b" ", b"\x00"])
            parts.append(piece)
            size += len(piece)
        data = b"".join(parts)
        f = self.write("big", data)
        for command in ("gb2big", "big2gb"):
            expected = self.reference(command, data)
            with self.subTest(command=command):
                one = run([command, f], threads=1)
                many = run([command, f], threads=15)
                self.assertConverted(one, expected)
                self.assertConverted(many, expected)
                crlf_one = run([command, "--crlf", f], threads=1)
                crlf_many = run([command, "--crlf", f], threads=15)
                self.assertEqual(crlf_one.returncode, 0)
                self.assertTrue(crlf_one.stdout == normalize(expected))
                self.assertTrue(crlf_many.stdout == crlf_one.stdout)
        # Through a pipe the reads are short, so the cuts fall elsewhere.
        p = run(["gb2big", "-", "-o", self.path("out")], data, threads=15)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertTrue(self.read(self.path("out")) == self.reference("gb2big", data))

    def test_runs_of_lead_bytes_longer_than_a_chunk(self):
        # Runs of bytes of 0xA1 and above of odd and even length, several chunks long, so that
        # where the characters start at a chunk's end is known only from the run's start; an
        # odd run ends in a lead byte that pairs with 0x41 in Big5 and stands alone in GB2312.
        pairs = ("汉字，" * 300000).encode("gb2312")
        data = b"ab\xb0" + pairs + b"\x41" + pairs + b"\n\xa1" + pairs + b"\xa1" + pairs
        f = self.write("runs", data)
        for command in ("gb2big", "big2gb"):
            expected = self.reference(command, data)
            with self.subTest(command=command):
                self.assertConverted(run([command, f], threads=15), expected)
                self.assertConverted(run([command], data, threads=15), expected)

# The superset codes of --gbk: (command, text, what --gbk writes, what the plain tables
# write), each text in the code the command reads (GBK for gb2big, code page 950 for big2gb),
# the outputs in the code it writes.
GBK_CASES = [
    # GBK names inside GB2312 text: 镕 and 喆 have trail bytes below 0xA1, and nothing after
    # them falls out of step; 镕 has its traditional form, 喆 none in code page 950 (the
    # filler), 堃 its variant 坤.
    ("gb2big", "朱镕基和王喆在堃城。".encode("gbk"), "朱鎔基和王　在坤城。".encode("cp950"),
     None),
    # Traditional characters inside GBK text become themselves.
    ("gb2big", "繁體字與书".encode("gbk"), "繁體字與書".encode("cp950"), None),
    # Code page 950's extensions, both ways; € is a single byte in GBK: the filler.
    ("gb2big", "碁銹裏".encode("gbk"), "碁銹裏".encode("cp950"), None),
    ("big2gb", "碁銹裏".encode("cp950"), "碁銹裏".encode("gbk"), None),
    ("big2gb", "€".encode("cp950"), "　".encode("gbk"), None),
    # A traditional character that GB2312 lacks keeps its GBK code instead of the filler.
    ("big2gb", "乾隆與嚐".encode("cp950"), None, None),
    # GB2312 and Big5 text converts as without --gbk.
    ("gb2big", SAMPLE.encode("gb2312"), None, SAMPLE.encode("gb2312")),
    ("big2gb", SAMPLE.encode("big5", errors="replace"), None,
     SAMPLE.encode("big5", errors="replace")),
]


TRY = "Try 'gbbig {}--help' for more information."
GETOPT = "gbbig: "  # getopt_long's messages name the program so

# Command lines and what gbbig answers, run in a folder that holds a.txt (GB2312 text), a
# file named -x.txt and a folder d with a.txt in it: (arguments, exit status, the start of
# the first line of standard output, the first line of standard error).  Every wrong line
# has a second line of standard error, TRY for the command given (or for none), and no
# third; every other one nothing on standard error.
COMMAND_LINES = [
    # Spellings as getopt_long reads them: short options together, long ones shortened to
    # a beginning that no other one shares, values joined or apart, options after FILEs, --
    # before a FILE that begins with -.
    (["gb2big", "-ir", "d"], 0, None, None),
    (["detect", "-rz", "d"], 0, "d/a.txt: GB2312\0", None),
    (["gb2big", "--stand", "--cr", "a.txt", "--outp", "out.txt"], 0, None, None),
    (["gb2big", "a.txt", "--out-=o", "--in"], 2, None, "gbbig: -i and -d exclude each other"),
    (["big2gb", "-oout.txt", "--", "-x.txt"], 0, None, None),
    (["detect", "--", "-x.txt", "a.txt"], 0, "-x.txt: GB2312", None),
    (["detect", "--re", "d", "--nu"], 0, "d/a.txt: GB2312\0", None),
    # --help and --version win wherever they stand, the first given, whatever else the line
    # holds; before a command --help is that command's.
    (["--help"], 0, "Usage: gbbig gb2big [FILE...]", None),
    (["-h", "extra"], 0, "Usage: gbbig gb2big [FILE...]", None),
    (["--help", "detect"], 0, "Usage: gbbig detect [-r] [-z] [FILE...]", None),
    (["gb2big", "-h", "extra"], 0, "Usage: gbbig gb2big [FILE...]", None),
    (["big2gb", "--bogus", "-o", "x", "--help"], 0, "Usage: gbbig big2gb [FILE...]", None),
    (["detect", "x", "--he"], 0, "Usage: gbbig detect", None),
    (["nonsense", "--help"], 0, "Usage: gbbig gb2big [FILE...]", None),
    (["--version", "extra"], 0, "gbbig 1.", None),
    (["detect", "--vers", "--help"], 0, "gbbig 1.", None),
    (["--help", "--version"], 0, "Usage: gbbig gb2big", None),
    # Wrong lines: one line that tells why.
    ([], 2, None, "gbbig: missing command"),
    (["--", "--help"], 2, None, "gbbig: unknown command '--help'"),
    (["convert"], 2, None, "gbbig: unknown command 'convert'"),
    (["a\nb"], 2, None, "gbbig: unknown command 'a'$'\\n''b'"),
    (["-ir"], 2, None, GETOPT + "invalid option -- 'i'"),
    (["--crlf", "gb2big"], 2, None, GETOPT + "unrecognized option '--crlf'"),
    (["gb2big", "-x"], 2, None, GETOPT + "invalid option -- 'x'"),
    (["gb2big", "-o"], 2, None, GETOPT + "option requires an argument -- 'o'"),
    (["gb2big", "--output"], 2, None, GETOPT + "option '--output' requires an argument"),
    (["big2gb", "--crlfs"], 2, None, GETOPT + "unrecognized option '--crlfs'"),
    (["gb2big", "--out", "x"], 2, None,
     GETOPT + "option '--out' is ambiguous; possibilities: '--output' '--out-dir'"),
    (["gb2big", "--crlf=yes"], 2, None, GETOPT + "option '--crlf' doesn't allow an argument"),
    (["gb2big", "-o", "a", "-o", "b"], 2, None, "gbbig: -o given twice"),
    (["gb2big", "-z"], 2, None, GETOPT + "invalid option -- 'z'"),
    (["detect", "--crlf"], 2, None, GETOPT + "unrecognized option '--crlf'"),
    (["detect", "-o", "x"], 2, None, GETOPT + "invalid option -- 'o'"),
    (["detect", "--standard"], 2, None, GETOPT + "unrecognized option '--standard'"),
    (["gb2big", "-r", "a.txt"], 2, None, "gbbig: -r needs -i or -d"),
    (["gb2big", "-i"], 2, None, "gbbig: -i needs at least one FILE"),
    (["gb2big", "--vocabulary", "--gbk", "a.txt"], 2, None,
     "gbbig: --gbk and --vocabulary exclude each other"),
]


def help_entries(text):
    """{section: {tag: text}} of the lists in a help text ("Options:" and the like): an entry
    starts two spaces in (six for a long option alone), its tag ends at two spaces, and the
    lines indented otherwise go on its text."""
    sections, section, entry = {}, None, None
    for line in text.splitlines():
        indent = len(line) - len(line.lstrip(" "))
        if re.fullmatch(r"[A-Z][a-z ]+:", line):
            section = sections.setdefault(line[:-1], {})
        elif not line.strip() or indent == 0:
            section = None
        elif section is not None and (indent == 2 or indent == 6 and line[6:8] == "--"):
            tag, _, summary = line.strip().partition("  ")
            entry = section[tag] = [summary.strip()]
        elif section is not None:
            entry.append(line.strip())
    return {name: {tag: " ".join(words) for tag, words in entries.items()}
            for name, entries in sections.items()}


def roff_text(line):
    """The words of one line of a man page with its fonts and escapes dropped; None for a
    request other than a font's."""
    if line.startswith("."):
        request, _, rest = line.partition(" ")
        lexer = shlex.shlex(rest, posix=True)
        lexer.whitespace_split, lexer.escape = True, ""
        words = list(lexer)
        if request in (".B", ".I"):
            line = " ".join(words)
        elif request in (".BR", ".RB", ".BI", ".IB", ".IR", ".RI"):
            line = "".join(words)
        else:
            return None
    line = re.sub(r"\\f[BIRP]", "", line)
    for escape, text in (("\\-", "-"), ("\\(aq", "'"), ("\\~", " "), ("\\%", ""),
                         ("\\&", "")):
        line = line.replace(escape, text)
    return line


def man_entries(path):
    """{section: {tag: first sentence}} of the .TP lists at the top level of each section."""
    sections, section, entry, depth, tag_next = {}, None, None, 0, False
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith(".SH"):
                section = sections.setdefault(line[4:].strip('"'), {})
                entry, depth = None, 0
            elif line.startswith(".RS"):
                depth += 1
            elif line.startswith(".RE"):
                depth -= 1
            elif depth > 0:
                continue
            elif line.startswith(".TP"):
                tag_next, entry = True, None
            elif tag_next:
                entry, tag_next = section.setdefault(roff_text(line), []), False
            elif entry is not None:
                words = roff_text(line)
                if words is None:
                    entry = None
                else:
                    entry.append(words)
    first = {}
    for name, entries in sections.items():
        first[name] = {}
        for tag, lines in entries.items():
            text = " ".join(lines)
            first[name][tag] = re.match(r"(.*?\.)(\s|$)", text + " ").group(1)
    return first


def entry_key(tag):
    """What an entry stands for, however the two texts spell it: -o, --output=OUT and
    -o OUT, --output OUT are {-o, --output, OUT}."""
    return frozenset(re.findall(r"--?[\w-]+|\w+", tag))


def summary(text):
    """A summary as the help writes it: begun in lower case, no full stop, one space."""
    text = " ".join(text.split()).rstrip(".")
    return text[:1].lower() + text[1:]


MAN_PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging",
                        "gbbig.1")


class Interface(Case):
    def test_command_lines(self):
        self.write("a.txt", gb_text(1))
        self.write("-x.txt", gb_text(1))
        os.mkdir(self.path("d"))
        self.write("d/a.txt", b"")
        for args, status, stdout, stderr in COMMAND_LINES:
            with self.subTest(args=args):
                self.write("d/a.txt", gb_text(1))
                r = run(args, b"", cwd=self.dir)
                self.assertEqual(r.returncode, status, r.stderr)
                out = r.stdout.decode("utf-8", "replace")
                if stdout is None:
                    self.assertEqual(out, "")
                else:
                    self.assertTrue(out.startswith(stdout), out[:80])
                err = r.stderr.decode("utf-8", "replace").splitlines()
                if stderr is None:
                    self.assertEqual(err, [])
                else:
                    command = args[0] + " " if args[:1] in (["gb2big"], ["big2gb"],
                                                            ["detect"]) else ""
                    self.assertEqual(err, [stderr, TRY.format(command)])

    def test_threads_setting(self):
        # Unset, empty or a number from 1 to 256; anything else stops gbbig before it reads.
        f = self.write("a.txt", gb_text(1))
        expected = self.reference("gb2big", gb_text(1))
        for value in (None, "", "1", "256", "007"):
            with self.subTest(value=value):
                self.assertConverted(run(["gb2big", f], threads=value), expected)
        for value in ("0", "257", "abc", "4x", "1e20", " 4", "+4", "-1", "99999999999999999999",
                      "\x1b[31m"):
            for args in (["gb2big", f], ["detect", f], ["big2gb", "-i", f]):
                with self.subTest(value=value, args=args):
                    r = run(args, threads=value)
                    shown = "''$'\\033''[31m'" if value.startswith("\x1b") else f"'{value}'"
                    self.assertEqual((r.returncode, r.stdout, r.stderr.decode()), (
                        2, b"", f"gbbig: invalid GBBIG_THREADS value {shown}: not a number "
                        "from 1 to 256\n"))
        self.assertEqual(self.read(f), gb_text(1))
        self.assertEqual(run(["--help"], threads="abc").returncode, 0)

    def test_names_quoted_in_messages_and_on_a_terminal(self):
        # In messages every name is quoted; detect's lines quote them on a terminal only (as
        # ls does), and -z writes them as they are, each line ended by NUL.
        env = dict(threads_env(None), LC_ALL="C.UTF-8")
        names = [(b"a\nb", b"'a'$'\\n''b'"), (b"\x1b[31mred", b"''$'\\033''[31mred'"),
                 ("中 文".encode(), "'中 文'".encode()),
                 (b"\xd6\xd0.txt", b"''$'\\326\\320''.txt'"), (b"plain.txt", b"plain.txt")]
        paths = []
        for name, _ in names:
            with open(os.path.join(self.dir.encode(), name), "wb") as f:
                f.write(gb_text(1))
            paths.append(name)
        piped = subprocess.run([GBBIG, "detect"] + paths, capture_output=True, cwd=self.dir,
                               env=env)
        self.assertEqual(piped.stdout, b"".join(n + b": GB2312\n" for n, _ in names))
        nul = subprocess.run([GBBIG, "detect", "-z"] + paths, capture_output=True,
                             cwd=self.dir, env=env)
        self.assertEqual(nul.stdout, b"".join(n + b": GB2312\0" for n, _ in names))
        for args, line_end in ((["detect"], b"\n"), (["detect", "-z"], b"\0")):
            with self.subTest(args=args):
                master, slave = pty.openpty()
                tty.setraw(slave)
                p = subprocess.Popen([GBBIG] + args + paths, stdout=slave, cwd=self.dir,
                                     env=env)
                os.close(slave)
                seen = read_to_the_end(master, 10)
                self.assertEqual(p.wait(), 0)
                shown = [n if line_end == b"\0" else q for n, q in names]
                self.assertEqual(seen, b"".join(s + b": GB2312" + line_end for s in shown))
        for name, quoted in names:
            with self.subTest(name=name):
                missing = name + b".missing"
                r = subprocess.run([GBBIG, "gb2big", missing], capture_output=True,
                                   cwd=self.dir, env=env)
                want = (quoted[:-1] + b".missing'" if quoted.endswith(b"'")
                        else b"'" + quoted + b".missing'")
                self.assertEqual((r.returncode, r.stderr), (
                    1, b"gbbig: Cannot open file " + want + b": No such file or directory\n"))

    def test_help_matches_the_man_page(self):
        # Every command, option, variable and exit status that a help text lists is in the man
        # page's lists with the same first sentence, and the other way round.
        helps = [run(args).stdout.decode() for args in
                 (["--help"], ["gb2big", "--help"], ["big2gb", "--help"], ["detect", "--help"])]
        listed = {}
        for text in helps:
            for section, entries in help_entries(text).items():
                for tag, text in entries.items():
                    seen = listed.setdefault(section, {})
                    self.assertEqual(seen.setdefault(entry_key(tag), text), text, tag)
        man = man_entries(MAN_PAGE)
        sections = {"Commands": "COMMANDS", "Options": "OPTIONS", "Environment": "ENVIRONMENT",
                    "Exit status": "EXIT STATUS"}
        self.assertEqual(set(listed), set(sections))
        for section, man_section in sections.items():
            with self.subTest(section=section):
                in_man = {entry_key(tag): summary(first)
                          for tag, first in man[man_section].items()}
                self.assertEqual(listed[section], in_man)

    def test_help_and_version(self):
        r = run(["--help"])
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertIn(b"gb2big", r.stdout)
        self.assertIn(b"detect", r.stdout)
        r = run(["--version"])
        self.assertEqual(r.returncode, 0)
        self.assertRegex(r.stdout, rb"^gbbig \d+\.\d+\.\d+\n$")
        for command in ("gb2big", "big2gb", "detect"):
            r = run([command, "--help"])
            self.assertEqual((r.returncode, r.stderr), (0, b""))
            self.assertIn(b"Usage: gbbig " + command.encode(), r.stdout)
        for command in ("gb2big", "big2gb"):
            text = run([command, "--help"]).stdout
            self.assertIn(b"--crlf", text)
            self.assertIn(b"--standard", text)

    def test_detect_names_the_code_of_each_input(self):
        files = [
            (self.write("gb", gb_text(20)), "GB2312"),
            (self.write("big", big5_text(20)), "Big5"),
            (self.write("utf8", (SAMPLE * 20).encode("utf-8")), "UTF-8"),
            (self.write("lou", "楼".encode("gb2312")), "GB2312"),  # also UTF-8 "¥"
            (self.write("ascii", b"Hello, world.\n"), "ASCII"),
            (self.write("empty", b""), "ASCII"),
            (self.write("random", random.Random(3).randbytes(4096)), "unknown"),
            (GBBIG, "unknown"),  # an ELF program
        ]
        r = run(["detect"] + [name for name, _ in files] + ["-"], gb_text(5))
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(r.stdout.decode(),
                         "".join(f"{name}: {code}\n" for name, code in files) + "-: GB2312\n")
        self.assertEqual(run(["detect"], b"").stdout, b"-: ASCII\n")
        # A file that cannot be read: a message, status 1, and the other inputs still answered.
        gb = files[0][0]
        for bad in (self.path("missing"), self.dir):
            r = run(["detect", bad, gb])
            self.assertEqual(r.returncode, 1)
            self.assertTrue(r.stderr.startswith(b"gbbig: Cannot open file '" + bad.encode()),
                            r.stderr)
            self.assertEqual(r.stdout.decode(), f"{gb}: GB2312\n")

# The standard forms by context, as text: (command, input, output).  Each case stands between
# breaks of the run of hanzi (a line break, a space, a full-width comma).
STANDARD_CASES = [
    ("gb2big", "头发", "頭髮"), ("gb2big", "发展", "發展"), ("gb2big", "后来", "後來"),
    ("gb2big", "皇后", "皇后"), ("gb2big", "干燥", "乾燥"), ("gb2big", "干部", "幹部"),
    ("gb2big", "干涉", "干涉"), ("gb2big", "钟情", "鍾情"), ("gb2big", "标签", "標籤"),
    ("gb2big", "体机与网证准确范离", "體機與網證準確範離"), ("gb2big", "头 发", "頭 發"),
    ("big2gb", "乾燥", "干燥"), ("big2gb", "乾隆", "乾隆"), ("big2gb", "看著", "看着"),
    ("big2gb", "著名", "著名"), ("big2gb", "徵求", "征求"), ("big2gb", "後來", "后来"),
    ("big2gb", "頭髮", "头发"), ("big2gb", "乾 隆", "干 隆"),
]
CODES = {"gb2big": ("gb2312", "big5"), "big2gb": ("big5", "gb2312")}


def standard_text(command, rng, size):
    """About size bytes in the command's input code: runs of up to 1.5 MB of the cases' hanzi
    with no byte below 0x40 at all (so that chunks are cut with context), lines of mixed text
    and ASCII with every kind of break, and stray lead bytes."""
    src = CODES[command][0]
    words = [w.replace(" ", "") for c, w, _ in STANDARD_CASES if c == command]
    lines = SAMPLE.encode(src, errors="replace")
    parts, n = [], 0
    while n < size:
        k = rng.randrange(4)
        if k == 0:
            run_words = rng.choices(words, k=rng.randrange(1, 400000))
            piece = "".join(run_words).encode(src)
        elif k == 1:
            piece = bytes(rng.randrange(0xA1, 0x100) for _ in range(rng.randrange(1, 9)))
        else:
            piece = lines[: rng.randrange(len(lines))] + rng.choice([b"\n", b"\r\n", b"\r", b" "])
        parts.append(piece)
        n += len(piece)
    return b"".join(parts)


def joined_cases(command, table):
    """The command's cases of a table of (command, input, output) as one input and its output:
    each case followed by a break of another kind (line ends, a space, a full-width comma), and
    the first case once more at the end with no break after it."""
    src, dst = CODES[command]
    seps = ["\n", " ", "，", "\r\n", "\r"]
    cases = [(i, o) for c, i, o in table if c == command]
    data = "".join(i + seps[k % 5] for k, (i, _) in enumerate(cases)) + cases[0][0]
    want = "".join(o + seps[k % 5] for k, (_, o) in enumerate(cases)) + cases[0][1]
    return data.encode(src), want.encode(dst)


class Standard(Case):
    def test_context_cases_on_every_route(self):
        for command in CODES:
            data, want = joined_cases(command, STANDARD_CASES)
            self.assertEqual(self.standard_reference(command, data), want)
            plain = self.reference(command, data)
            self.assertNotEqual(plain, want)  # the tables alone write other forms
            f = self.write("in", data)
            out = self.path("out")
            for crlf in ([], ["--crlf"]):
                expected = normalize(want) if crlf else want
                for threads in (1, 4):
                    with self.subTest(command=command, crlf=crlf, threads=threads):
                        args = [command, "--standard"] + crlf
                        self.assertConverted(run(args, data, threads=threads), expected)
                        self.assertConverted(run(args + [f], threads=threads), expected)
                        r = run(args + [f, "-o", out], threads=threads)
                        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
                        self.assertEqual(self.read(out), expected)
                        # Without the option, the tables.
                        r = run([command, f] + crlf, threads=threads)
                        self.assertConverted(r, normalize(plain) if crlf else plain)

    def test_large_inputs_give_the_core_result(self):
        # Several MB with runs of hanzi far longer than a chunk: cuts with context on every
        # route, on one thread and on several.
        rng = random.Random(13)
        for command, (src, _) in CODES.items():
            data = standard_text(command, rng, 6 << 20)
            expected = self.standard_reference(command, data)
            self.assertEqual(len(expected), len(data))
            self.assertNotEqual(expected, self.reference(command, data))
            f = self.write("in", data)
            for crlf in ([], ["--crlf"]):
                want = normalize(expected) if crlf else expected
                for threads in (1, 15):
                    with self.subTest(command=command, crlf=crlf, threads=threads):
                        args = [command, "--standard"] + crlf
                        self.assertConverted(run(args + [f], threads=threads), want)
                        self.assertConverted(run(args, data, threads=threads), want)

    def test_each_file_is_a_text_of_its_own(self):
        # A phrase split over two inputs is no phrase: 头 | 发 is 頭 then 發, not 頭髮.
        rng = random.Random(3)
        big = standard_text("gb2big", rng, 3 << 20)
        a = big + " 头".encode("gb2312")
        b = "发 ".encode("gb2312") + big
        fa = self.write("a", a)
        convert = lambda x: self.standard_reference("gb2big", x)
        self.assertNotEqual(convert(a + b), convert(a) + convert(b))
        for crlf in ([], ["--crlf"]):
            edit = normalize if crlf else (lambda x: x)
            expected = b"".join(edit(convert(x)) for x in (a, b, a))
            for threads in (1, 4):
                with self.subTest(crlf=crlf, threads=threads):
                    r = run(["gb2big", "--standard", fa, "-", fa] + crlf, b, threads=threads)
                    self.assertConverted(r, expected)

    def test_phrases_cut_across_reads(self):
        # Reads of a few bytes each, with no byte below 0x40 for a long way: the cuts with
        # context fall everywhere, in the middle of pairs and phrases too.
        rng = random.Random(11)
        for command, (src, dst) in CODES.items():
            cases = [(i, o) for c, i, o in STANDARD_CASES if c == command and " " not in i]
            data = "".join(i for i, _ in cases * 2).encode(src)
            want = "".join(o for _, o in cases * 2).encode(dst)
            self.assertEqual(self.standard_reference(command, data), want)
            pieces, at = [], 0
            while at < len(data):
                step = rng.randrange(1, 6)
                pieces.append(data[at:at + step])
                at += step
            for threads in (1, 4):
                with self.subTest(command=command, threads=threads):
                    rc, out, err = self.feed_slowly(command, pieces, threads, "--standard")
                    self.assertEqual((rc, err), (0, b""))
                    self.assertEqual(out, want)


def gbk_text(rng, words=""):
    """Mixed GBK and code page 950 text with runs of pairs longer than a chunk that hold no
    byte below 0x40 and start at odd and even places, trail bytes below 0xA1, bytes that pair
    with nothing (0x80, 0xFF, 0x7F) and line breaks of every kind; words among the names."""
    names = ("朱镕基王喆堃碁銹裏繁體" + words).encode("gbk")
    run_of_pairs = ("镕喆堃體碁" + words).encode("gbk") * 200000
    parts = [b"a\x81", run_of_pairs, b"\x41", run_of_pairs, b"\n\x86", run_of_pairs]
    for _ in range(20000):
        k = rng.randrange(5)
        parts.append(names[: rng.randrange(len(names))] if k < 2 else
                     bytes(rng.randrange(0x40, 0x100) for _ in range(rng.randrange(1, 9)))
                     if k == 2 else rng.choice([b"\n", b"\r\n", b"\r", b" ", b"\x7f"]))
    return b"".join(parts)


# --vocabulary, as text: (command, input, output).  Each case stands between breaks of the run
# of hanzi; a term stands as a whole word only within one run.
VOCABULARY_CASES = [
    ("gb2big", "软件", "軟體"), ("gb2big", "网络", "網路"), ("gb2big", "程序", "程式"),
    ("gb2big", "内存", "記憶體"), ("gb2big", "旅游网络", "旅遊網路"),
    ("gb2big", "软件开发", "軟體開發"),  # a phrase of the standard forms that holds the term
    ("gb2big", "海内存知己", "海內存知己"),  # 内存 inside a longer word: not replaced
    ("gb2big", "打印机", "印表機"), ("gb2big", "头发", "頭髮"),
    # Terms that overlap: the longer one that stands whole wins (沙特阿拉伯 alone is one).
    ("gb2big", "沙特阿拉伯", "沙烏地阿拉伯"),
    ("gb2big", "沙特阿拉伯联合酋长国", "沙特阿拉伯聯合大公國"),
    ("gb2big", "应用软件", "應用軟體"),  # a term at the tail of a compound word
    ("gb2big", "软件包", "軟體包"),  # and at its head
    ("gb2big", "软 件", "軟 件"), ("gb2big", "软a件", "軟a件"), ("gb2big", "软\n件", "軟\n件"),
    ("gb2big", "内\r\n存", "內\r\n存"),
    ("big2gb", "軟體", "软件"), ("big2gb", "網路", "网络"), ("big2gb", "程式", "程序"),
    ("big2gb", "記憶體", "内存"), ("big2gb", "印表機", "打印机"), ("big2gb", "乾燥", "干燥"),
    # The words of the text decide between terms that overlap: 沙烏地阿拉伯 is one.
    ("big2gb", "沙烏地阿拉伯聯合大公國", "沙特阿拉伯联合大公国"),
    ("big2gb", "超音波克夏海瑟威公司", "超声波克夏海瑟威公司"), ("big2gb", "軟 體", "软 体"), ("big2gb", "記憶\n體", "记忆\n体"),
]


def vocabulary_text(command, rng, size):
    """About size bytes in the command's input code: long runs of the cases' hanzi with no byte
    below 0x40 (chunks cut with context, terms across the cuts), lines of mixed text with every
    kind of break, and stray lead bytes."""
    src = CODES[command][0]
    words = [w for c, w, _ in VOCABULARY_CASES if c == command and w.isalpha() and " " not in w]
    lines = SAMPLE.encode(src, errors="replace")
    parts, n = [], 0
    while n < size:
        k = rng.randrange(4)
        if k == 0:
            parts.append("".join(rng.choices(words, k=rng.randrange(1, 200000))).encode(src))
        elif k == 1:
            parts.append(bytes(rng.randrange(0xA1, 0x100) for _ in range(rng.randrange(1, 9))))
        else:
            parts.append(lines[: rng.randrange(len(lines))] + rng.choice([b"\n", b"\r\n", b" "]))
        n += len(parts[-1])
    return b"".join(parts)


class Vocabulary(Case):
    def test_cases_on_every_route(self):
        for command in CODES:
            data, want = joined_cases(command, VOCABULARY_CASES)
            self.assertEqual(self.standard_reference(command, data, "vocabulary"), want)
            self.assertNotEqual(self.standard_reference(command, data), want)
            f = self.write("in", data)
            out = self.path("out")
            for crlf in ([], ["--crlf"]):
                expected = normalize(want) if crlf else want
                for threads in (1, 4):
                    with self.subTest(command=command, crlf=crlf, threads=threads):
                        args = [command, "--vocabulary"] + crlf
                        self.assertConverted(run(args, data, threads=threads), expected)
                        self.assertConverted(run(args + [f], threads=threads), expected)
                        r = run(args + [f, "-o", out], threads=threads)
                        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
                        self.assertEqual(self.read(out), expected)
                        # In place, over a folder, and into a folder.
                        os.makedirs(self.path("d/e"), exist_ok=True)
                        copy = self.write("d/e/in", data)
                        self.write("in2", data)
                        for batch in (["-i", self.path("in2")], ["-ir", self.path("d")],
                                      ["-d", self.path("o"), f]):
                            r = run(args + batch, threads=threads)
                            self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
                        for done in (self.path("in2"), copy, self.path("o/in")):
                            self.assertEqual(self.read(done), expected)

    def test_large_inputs_give_the_whole_conversion(self):
        # Several MB with runs of terms far longer than a chunk, chunked and on many threads,
        # as one conversion of the whole input writes them.
        rng = random.Random(17)
        for command in CODES:
            data = vocabulary_text(command, rng, 6 << 20)
            expected = self.standard_reference(command, data, "vocabulary")
            self.assertNotEqual(len(expected), len(data))
            f = self.write("in", data)
            for crlf in ([], ["--crlf"]):
                want = normalize(expected) if crlf else expected
                for threads in (1, 15):
                    with self.subTest(command=command, crlf=crlf, threads=threads):
                        args = [command, "--vocabulary"] + crlf
                        self.assertConverted(run(args + [f], threads=threads), want)
                        self.assertConverted(run(args, data, threads=threads), want)
            r = run([command, "--vocabulary", "-d", self.path("o"), f], threads=15)
            self.assertEqual((r.returncode, r.stderr), (0, b""))
            self.assertTrue(self.read(self.path("o/in")) == expected)

    def test_terms_cut_across_reads(self):
        # Reads of a few bytes each, with no byte below 0x40 for a long way: the cuts with
        # context fall everywhere, inside terms too.
        rng = random.Random(19)
        for command, (src, dst) in CODES.items():
            cases = [(i, o) for c, i, o in VOCABULARY_CASES if c == command and i.isalpha()]
            data = "".join(i for i, _ in cases * 3).encode(src)
            want = self.standard_reference(command, data, "vocabulary")
            pieces, at = [], 0
            while at < len(data):
                step = rng.randrange(1, 6)
                pieces.append(data[at:at + step])
                at += step
            for threads in (1, 4):
                with self.subTest(command=command, threads=threads):
                    rc, out, err = self.feed_slowly(command, pieces, threads, "--vocabulary")
                    self.assertEqual((rc, err), (0, b""))
                    self.assertEqual(out, want)


class Gbk(Case):
    def test_cases(self):
        for command, text, gbk, plain in GBK_CASES:
            with self.subTest(command=command, text=text):
                f = self.write("in", text)
                out = run([command, "--gbk", f])
                self.assertConverted(out, self.reference(command, text, "gbk"))
                if gbk is not None:
                    self.assertEqual(out.stdout, gbk)
                if plain is not None:
                    self.assertEqual(out.stdout, run([command, f]).stdout)
                if command == "big2gb" and gbk is None:  # no Big5 hanzi needs the filler
                    self.assertNotIn("\u3000", out.stdout.decode("gbk"))

    def test_warning_without_gbk(self):
        # Without --gbk the tables' bytes are written as they stand, exit status 0, and each
        # input that holds characters of the superset codes only gets one warning.
        names = self.write("names", "朱镕基和王喆在堃城。".encode("gbk"))
        one = self.write("one", "我叫王喆\n".encode("gbk"))
        plain = self.write("plain", gb_text(3))
        cp950 = self.write("cp950", "abc".encode() + bytes([0x8E, 0xA1]) + b"\n")
        # UTF-8 text and binary data hold bytes 0x81-0xA0 too, yet are no such text.
        utf8 = self.write("utf8", "朱镕基和王喆在堃城。".encode() * 3)
        binary = self.write("binary", bytes(range(256)) * 4)
        tail = " copied as bytes; --gbk converts them\n"
        for command, files, warnings in [
                ("gb2big", [names], ["3 characters outside GB2312 (GBK?) were"]),
                ("gb2big", [plain, one, names], [None, "1 character outside GB2312 (GBK?) was",
                                                 "3 characters outside GB2312 (GBK?) were"]),
                ("big2gb", [cp950], ["1 character outside Big5 (code page 950?) was"]),
                ("gb2big", [utf8, binary], [None, None])]:
            with self.subTest(command=command, files=files):
                r = run([command] + files, threads=1)
                self.assertEqual(r.returncode, 0)
                self.assertTrue(r.stdout == b"".join(
                    self.reference(command, self.read(f)) for f in files))
                expected = "".join(f"gbbig: '{f}': {w}{tail}" for f, w in zip(files, warnings)
                                   if w)
                self.assertEqual(r.stderr.decode(), expected)
                self.assertEqual(run([command] + files, threads=4).stderr.decode(), expected)
                self.assertEqual(run([command, "--gbk"] + files).stderr, b"")

    def test_every_route_gives_the_reference(self):
        data = gbk_text(random.Random(936))
        f = self.write("mixed", data)
        for command in ("gb2big", "big2gb"):
            expected = self.reference(command, data, "gbk")
            with self.subTest(command=command):
                for threads in (1, 15):
                    self.assertConverted(run([command, "--gbk", f], threads=threads), expected)
                    self.assertConverted(run([command, "--gbk"], data, threads=threads), expected)
                    crlf = run([command, "--gbk", "--crlf", f], threads=threads)
                    self.assertTrue(crlf.stdout == normalize(expected))
                os.makedirs(self.path("d/e"), exist_ok=True)
                copy = self.write("d/e/mixed", data)
                self.assertEqual(run([command, "--gbk", "-ir", self.path("d")]).returncode, 0)
                self.assertTrue(self.read(copy) == expected)
                self.assertEqual(run([command, "--gbk", "-d", self.path("o"), f]).returncode, 0)
                self.assertTrue(self.read(self.path("o/mixed")) == expected)

    def test_ranges_across_long_runs(self):
        # A file read in ranges on many threads: runs of GBK's own pairs over several ranges,
        # of bytes that are lead and trail bytes alike (喆堃: 0x86 0xB4 0x88 0xD2), so that no
        # range shows where its characters start and each learns it from the range before,
        # starting at odd and even places; runs that a trail byte below 0x81 puts in step
        # (镕: 0xE9 0x46); and the first range's end in each of them.
        run_of_leads = "喆堃".encode("gbk") * 400000
        in_step = "镕喆".encode("gbk") * 300000
        for data in [run_of_leads + b"\n" + in_step,
                     b"a\x86" + run_of_leads + b"b" + run_of_leads[1:] + b"\xb4\r\n",
                     b"\x81" + in_step + b"\x88" + run_of_leads + b"\x7f" + in_step[1:]]:
            f = self.write("runs", data)
            for command in ("gb2big", "big2gb"):
                expected = self.reference(command, data, "gbk")
                for threads in (1, 2, 15):
                    with self.subTest(command=command, threads=threads, size=len(data)):
                        self.assertConverted(run([command, "--gbk", f], threads=threads),
                                             expected)

    def test_standard_forms(self):
        # With --standard the hanzi of GB2312 and Big5 take their standard forms, a pair of the
        # superset code only ends the run of hanzi (头镕发 is 頭鎔發, 头发 頭髮), and every
        # route gives the core's result: cuts with context inside the long runs, on one thread
        # and on many.
        for command, text, want in [("gb2big", "头发，头镕发，王喆头发", "頭髮，頭鎔發，王　頭髮"),
                                    ("big2gb", "乾燥，乾隆碁乾燥", "干燥，乾隆碁干燥")]:
            src, dst = ("gbk", "cp950") if command == "gb2big" else ("cp950", "gbk")
            r = run([command, "--gbk", "--standard"], text.encode(src))
            self.assertConverted(r, want.encode(dst))
        data = gbk_text(random.Random(950), "头发干燥乾燥發展著名")
        f = self.write("mixed", data)
        for command in ("gb2big", "big2gb"):
            expected = self.standard_reference(command, data, "standard", "gbk")
            self.assertNotEqual(expected, self.reference(command, data, "gbk"))
            with self.subTest(command=command):
                for threads in (1, 15):
                    args = [command, "--gbk", "--standard"]
                    self.assertConverted(run(args + [f], threads=threads), expected)
                    self.assertConverted(run(args, data, threads=threads), expected)
                    crlf = run(args + ["--crlf", f], threads=threads)
                    self.assertTrue(crlf.stdout == normalize(expected))
                os.makedirs(self.path("d/e"), exist_ok=True)
                copy = self.write("d/e/mixed", data)
                self.assertEqual(run(args + ["-ir", self.path("d")]).returncode, 0)
                self.assertTrue(self.read(copy) == expected)
                self.assertEqual(run(args + ["-d", self.path("o"), f]).returncode, 0)
                self.assertTrue(self.read(self.path("o/mixed")) == expected)


def main():
    global GBBIG, REFERENCE, STANDARD_REFERENCE
    parser = argparse.ArgumentParser()
    parser.add_argument("--gbbig", required=True)
    parser.add_argument("--reference", required=True)
    parser.add_argument("--standard-reference", required=True)
    args, rest = parser.parse_known_args()
    GBBIG, REFERENCE = os.path.abspath(args.gbbig), os.path.abspath(args.reference)
    STANDARD_REFERENCE = os.path.abspath(args.standard_reference)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
