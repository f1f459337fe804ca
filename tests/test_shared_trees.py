#!/usr/bin/env python3
"""gbbig as root over folders that another user may write: what it writes is only what it was
named, and nobody gains access that they did not have.

Usage: test_shared_trees.py --gbbig PATH --hold LIBRARY [unittest arguments, e.g. a class name]

The races are made real: LIBRARY (tests/hold_open.c), loaded with LD_PRELOAD, holds gbbig at
the chosen opening of a chosen name while the user nobody, who owns the tree, changes it.
"""
import argparse
import os
import shutil
import stat
import subprocess
import sys
import threading
import unittest

import test_cli
from test_cli import NOBODY, run, threads_env
from test_batch import GB, converted, lines

HOLD = None


def as_nobody(command, cwd):
    """Runs a shell command as the user nobody."""
    subprocess.run(["sh", "-c", command], cwd=cwd, check=True,
                   preexec_fn=lambda: (os.setgid(NOBODY), os.setuid(NOBODY)))


def tool(*args):
    """Runs an ACL or attribute tool; None where it or the file system cannot."""
    if shutil.which(args[0]) is None:
        return None
    r = subprocess.run(args, capture_output=True)
    return r.stdout.decode() if r.returncode == 0 else None


class Case(test_cli.Case):
    def setUp(self):
        super().setUp()
        if os.geteuid() != 0:
            self.skipTest("needs root, over a tree that the user nobody owns")

    def tree(self):
        """tree/ (nobody's, 0755) with a.txt, sub/b.txt and zz.txt; beside it a root-only
        secret and a folder outside/ that holds b.txt."""
        for name in ("tree/a.txt", "tree/sub/b.txt", "tree/zz.txt", "outside/b.txt"):
            os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
            self.write(name, GB)
        self.write("secret", b"root only\n", 0o600)
        for base, dirs, files in os.walk(self.path("tree")):
            for n in [base] + [os.path.join(base, f) for f in files]:
                os.chown(n, NOBODY, NOBODY)

    def empty(self):
        for n in os.listdir(self.dir):
            p = self.path(n)
            if os.path.isdir(p) and not os.path.islink(p):
                shutil.rmtree(p)
            else:
                os.remove(p)

    def held(self, args, name, at, change):
        """Runs gbbig held at the at-th opening of name while change (a shell command run as
        nobody in the test's folder) alters the tree."""
        for fifo in ("ready", "go"):
            os.mkfifo(self.path(fifo))
        env = dict(threads_env(1), LD_PRELOAD=HOLD, GBBIG_HOLD_NAME=name,
                   GBBIG_HOLD_AT=str(at), GBBIG_HOLD_DIR=self.dir,
                   ASAN_OPTIONS="verify_asan_link_order=0:" + os.environ.get("ASAN_OPTIONS", ""))
        p = subprocess.Popen([test_cli.GBBIG] + args, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=self.dir, env=env)
        self.addCleanup(p.kill)
        result = {}
        reader = threading.Thread(target=lambda: result.update(err=p.stderr.read()), daemon=True)
        reader.start()
        # A gbbig that ends without reaching the opening ends the wait for it too.
        threading.Thread(target=lambda: (p.wait(), self.open_briefly("ready")), daemon=True).start()
        with open(self.path("ready"), "rb") as f:  # gbbig waits at the opening
            self.assertEqual(f.read(1), b"x", "gbbig ended before the opening")
        try:
            as_nobody(change, self.dir)
        finally:
            with open(self.path("go"), "wb") as f:
                f.write(b"x")
        out = p.stdout.read()
        reader.join()
        return p.wait(), out.decode(), result["err"].decode()

    def open_briefly(self, fifo):
        """Opens a FIFO for writing and closes it, where something waits to read it."""
        try:
            os.close(os.open(self.path(fifo), os.O_WRONLY | os.O_NONBLOCK))
        except OSError:
            pass


class Races(Case):
    def test_a_swap_after_listing_redirects_nothing(self):
        # Each a swap made by nobody between the walk's listing and the opening of what it
        # listed; what took the name is left alone, with a note, the rest converted or read.
        swap_file = "ln -s ../secret tree/new && mv -T tree/new tree/zz.txt"
        swap_folder = "mv tree/sub tree/sub.old && ln -s ../outside tree/sub"
        cases = [
            ("in place, a file swapped for a link to an outside file", ["gb2big", "-r", "-i"],
             "zz.txt", 1, swap_file, "tree/zz.txt"),
            ("in place, a file swapped for another file", ["gb2big", "-r", "-i"], "zz.txt", 1,
             "echo other > tree/new && mv -T tree/new tree/zz.txt", "tree/zz.txt"),
            ("in place, a folder swapped for a link to an outside folder",
             ["gb2big", "-r", "-i"], "sub", 2, swap_folder, "tree/sub/b.txt"),
            ("into a folder, a file swapped for a link to a root-only file",
             ["gb2big", "-r", "-d", "mirror"], "zz.txt", 1, swap_file, "tree/zz.txt"),
            ("detect, a file swapped for a link to a root-only file", ["detect", "-r"],
             "zz.txt", 1, swap_file, "tree/zz.txt"),
            ("detect, a folder swapped for a link to an outside folder", ["detect", "-r"],
             "sub", 2, swap_folder, "tree/sub/b.txt"),
        ]
        for what, args, name, at, change, changed in cases:
            with self.subTest(what):
                self.empty()
                self.tree()
                code, out, err = self.held([*args, "tree"], name, at, change)
                note = f"gbbig: '{changed}': changed since it was listed, skipped"
                self.assertEqual(code, 0, err)
                self.assertEqual(self.read(self.path("secret")), b"root only\n")
                self.assertEqual(self.read(self.path("outside/b.txt")), GB)
                if args[0] == "detect":
                    # The others are read as listed, and nothing is told of what took the name.
                    self.assertEqual(sorted(out.splitlines()), [
                        f"{n}: GB2312" for n in ("tree/a.txt", "tree/sub/b.txt", "tree/zz.txt")
                        if n != changed])
                    self.assertEqual(err.splitlines(), [note])
                    continue
                self.assertEqual(sorted(err.splitlines()), sorted([
                    note, "gbbig: 2 of 3 files converted, 1 skipped"]))
                done = self.path("mirror") if "-d" in args else self.dir
                self.assertEqual(self.read(os.path.join(done, "tree", "a.txt")),
                                 converted("gb2big", GB))
                if "-d" in args:
                    self.assertFalse(os.path.exists(self.path("mirror/tree/zz.txt")))

    def test_links_below_the_output_folder_are_not_followed(self):
        # A folder of the mirror that nobody made a link to elsewhere is refused, not entered.
        self.tree()
        os.makedirs(self.path("mirror"))
        os.chown(self.path("mirror"), NOBODY, NOBODY)
        as_nobody("ln -s ../outside mirror/tree", self.dir)
        r = run(["gb2big", "-r", "-d", "mirror", "tree"], cwd=self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertIn("gbbig: Cannot create folder 'mirror/tree': Not a directory",
                      r.stderr.decode())
        self.assertEqual(sorted(os.listdir(self.path("outside"))), ["b.txt"])
        self.assertEqual(self.read(self.path("outside/b.txt")), GB)


class Protections(Case):
    def test_sticky_folder_refuses_as_for_the_shell(self):
        # Another user's file in a sticky world-writable folder: gbbig is refused exactly when
        # the shell's ">" is (fs.protected_regular), with the kernel's reason.
        with open("/proc/sys/fs/protected_regular") as f:
            level = int(f.read())
        secret = self.write("secret.txt", GB)
        pub = self.path("pub")
        os.mkdir(pub)
        os.chmod(pub, 0o1777)
        results = {}
        for who in ("gbbig", "shell"):
            report = self.write("pub/report.txt", b"alice's\n", 0o666)
            os.chown(report, 4242, 4242)
            if who == "gbbig":
                r = run(["gb2big", secret, "-o", report])
            else:
                r = subprocess.run(["sh", "-c", f"cat {secret} > {report}"], capture_output=True)
            results[who] = (r.returncode == 0, self.read(report) == b"alice's\n")
            if level > 0 and who == "gbbig":
                self.assertEqual(r.stderr.decode(), f"gbbig: Cannot create file '{report}': "
                                 "Permission denied\n")
            os.remove(report)
        self.assertEqual(results["gbbig"][0], results["shell"][0], results)
        self.assertEqual(results["gbbig"], (level == 0, level > 0))


class Access(Case):
    def test_new_files_in_a_folder_keep_the_input_bits(self):
        # As cp: the input's bits less the umask.
        for mode, mask, want in ((0o600, 0o022, 0o600), (0o755, 0o022, 0o755),
                                 (0o644, 0o077, 0o600), (0o640, 0o002, 0o640)):
            with self.subTest(mode=oct(mode), mask=oct(mask)):
                f = self.write("in.txt", GB, mode)
                out = self.path("out")
                r = subprocess.run([test_cli.GBBIG, "gb2big", "-d", out, f], capture_output=True,
                                   preexec_fn=lambda: os.umask(mask))
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(stat.S_IMODE(os.stat(os.path.join(out, "in.txt")).st_mode), want)
                shutil.rmtree(out)

    def test_access_list_and_attributes_are_kept(self):
        # chmod 640 with an entry for nobody and a user attribute: every route keeps both, and
        # the owning group's bits stay as they were.
        routes = [("-o, replaced", ["-o", "{f}", "{src}"], False),
                  ("-o, hard-linked: in place", ["-o", "{f}", "{src}"], True),
                  ("-i, replaced", ["-i", "{f}"], False),
                  ("-i, hard-linked: in place", ["-i", "{f}"], True)]
        src = self.write("src.txt", GB)
        for what, args, linked in routes:
            with self.subTest(what):
                f = self.write("f.txt", GB, 0o640)
                if linked:
                    os.link(f, self.path("f.link"))
                if tool("setfacl", "-m", "u:nobody:rw", f) is None or \
                        tool("setfattr", "-n", "user.kept", "-v", "yes", f) is None:
                    self.skipTest("no access lists or user attributes here")
                acl = tool("getfacl", "-cp", f)
                self.assertIn("user:nobody:rw-", acl)
                r = run(["gb2big"] + [a.format(f=f, src=src) for a in args])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.read(f), converted("gb2big", GB))
                self.assertEqual(tool("getfacl", "-cp", f), acl)
                self.assertIn('user.kept="yes"', tool("getfattr", "-d", f))
                self.assertEqual(stat.S_IMODE(os.stat(f).st_mode), 0o660)  # the mask as before
                for n in ("f.txt", "f.link"):
                    if os.path.exists(self.path(n)):
                        os.remove(self.path(n))


class Descriptors(Case):
    def test_every_spelling_of_standard_output_appends(self):
        # Each spelling is the descriptor that the shell opened for appending: nothing replaced.
        src = self.write("in.txt", GB)
        os.symlink("/proc/self/fd", self.path("fds"))
        spellings = ["/dev/stdout", "/dev//stdout", "/dev/./fd/1", "/dev/fd/1",
                     "/proc/self/fd/1", "/proc/$$/fd/1", "/proc/self//fd/./1", "fds/1"]
        log = self.write("log", b"start\n")
        for spelling in spellings:
            r = subprocess.run(["sh", "-c", f'exec "$0" gb2big in.txt -o {spelling} >> log',
                                test_cli.GBBIG], cwd=self.dir, capture_output=True)
            self.assertEqual(r.returncode, 0, (spelling, r.stderr))
        self.assertEqual(self.read(log), b"start\n" + converted("gb2big", GB) * len(spellings))


class Answers(Case):
    def test_true_answers(self):
        os.makedirs(self.path("tr"))
        self.write("tr/a.txt", GB)
        os.makedirs(self.path("closed"))
        shared = self.write("closed/shared.txt", GB, 0o666)
        os.chmod(self.path("closed"), 0o755)
        cases = [
            # Everything skipped: the output folder is the tree.
            (["-r", "-d", "tr", "tr"], {}, 0, 1,
             ["gbbig: 'tr': the output folder, skipped", "gbbig: nothing converted"]),
            # A read that fails is a read error, not an opening one.
            (["/proc/self/mem", "-o", "out"], {}, 0, 1,
             ["gbbig: Cannot read file '/proc/self/mem': Input/output error"]),
            # No staging folder: where the copy would have gone is named.
            (["-i", shared], {"TMPDIR": self.path("missing")}, NOBODY, 1,
             [f"gbbig: '{shared}': Cannot stage the new content in '{self.path('missing')}/': "
              "No such file or directory",
              "gbbig: 0 of 1 file converted, 1 failed"]),
        ]
        for args, env, user, code, messages in cases:
            with self.subTest(args=args):
                how = test_cli.run_as_nobody if user else test_cli.run
                r = how(["gb2big", *args], threads=1, env=env, cwd=self.dir)
                self.assertEqual((r.returncode, lines(r.stderr)), (code, sorted(messages)))
        self.assertEqual(self.read(shared), GB)
        self.assertEqual(self.read(self.path("tr/a.txt")), GB)


def main():
    global HOLD
    parser = argparse.ArgumentParser()
    parser.add_argument("--gbbig", required=True)
    parser.add_argument("--hold", required=True)
    args, rest = parser.parse_known_args()
    test_cli.GBBIG = os.path.abspath(args.gbbig)
    HOLD = os.path.abspath(args.hold)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
