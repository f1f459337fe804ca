#!/usr/bin/env python3
"""The clipboard and the selection clipboard with other programs on a real X server.

Starts Xvfb on a free display, puts UTF-8 text on the clipboard with xclip, runs the driver
(the window takes the clipboard as its source and converts GB2312 to Big5 onto the clipboard)
and reads the clipboard back with xclip, as Unicode text and as exact Big5 bytes, while the
driver keeps it.

With --selection, runs the selection driver instead: drags the pointer (xdotool) over the first
line of the input box and of the output box and reads PRIMARY back with xclip each time, then
puts another program's text on PRIMARY and middle-clicks at the end of the input box's first
line, which pastes it there and leaves the source group as it was; last selects that line with
Shift+End and reads PRIMARY again.
Every process it starts is ended before it returns.
Usage: test_clipboard_x11.py [--selection] DRIVER
"""
import os
import queue
import shutil
import subprocess
import sys
import threading
import time

SKIP = 77
SOURCE_TEXT = "中文转换\n第二行"
# GB2312 to Big5 keeps the characters that Big5 has and replaces the simplified ones it lacks.
EXPECTED_OUTPUT = "中文轉換\r\n第二行\r\n"


def start_xvfb():
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    number = b""
    deadline = time.monotonic() + 20
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read_fd, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_fd)
    if not number.strip():
        xvfb.kill()
        xvfb.wait()
        raise RuntimeError("Xvfb did not start")
    return xvfb, ":" + number.decode().strip()


def read_clipboard(env, target=None, selection="clipboard"):
    command = ["xclip", "-o", "-selection", selection]
    if target:
        command += ["-t", target]
    return subprocess.run(command, env=env, capture_output=True, timeout=20).stdout


def stop(process):
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_driver(driver_path, env):
    """The driver and a queue of its output lines ("" once it has ended)."""
    driver = subprocess.Popen([driver_path], env=env, stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(l) for l in driver.stdout] + [lines.put("")],
                     daemon=True).start()
    return driver, lines


def read_report(lines, last):
    """The driver's "key value" lines up to the one whose key is last."""
    report = {}
    while last not in report:
        line = lines.get(timeout=60)
        if not line:
            raise RuntimeError("the driver ended before it was ready")
        key, _, value = line.strip().partition(" ")
        report[key] = value
    return report


def own_selection(env, selection, text):
    """xclip in the foreground owning the selection with text, until it loses it."""
    owner = subprocess.Popen(["xclip", "-selection", selection, "-quiet"], env=env,
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    owner.stdin.write(text.encode("utf-8"))
    owner.stdin.close()
    deadline = time.monotonic() + 20
    while read_clipboard(env, selection=selection).decode("utf-8", "replace") != text:
        if time.monotonic() > deadline:
            raise RuntimeError(f"xclip did not take the {selection} selection")
        time.sleep(0.1)
    return owner


def poll(read, expected, seconds=10):
    """read() until it gives expected or the time is up; the last value read."""
    deadline = time.monotonic() + seconds
    while True:
        got = read()
        if got == expected or time.monotonic() > deadline:
            return got
        time.sleep(0.1)


SELECTION_FIRST_LINE = "中文转换"
SELECTION_SECOND_LINE = "第二行"
SELECTION_OUTPUT_FIRST_LINE = "中文轉換"
PRIMARY_TEXT = "人民"


def test_selection(driver_path, env):
    failures = []
    owner = None
    driver, lines = start_driver(driver_path, env)
    try:
        report = read_report(lines, "ready")
        boxes = {name: tuple(int(v) for v in report[name].split())
                 for name in ("sofmemo", "dofmemo")}

        def drag_over_first_line(box):
            x, y = boxes[box]
            subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", "1",
                            "mousemove", "--sync", str(x + 190), str(y), "mouseup", "1"],
                           env=env, check=True, timeout=20)

        for box, text, code in (("sofmemo", SELECTION_FIRST_LINE, "gb2312"),
                                ("dofmemo", SELECTION_OUTPUT_FIRST_LINE, "big5")):
            drag_over_first_line(box)
            got = poll(lambda: read_clipboard(env, "UTF8_STRING", "primary"),
                       text.encode("utf-8"))
            if got != text.encode("utf-8"):
                failures.append(f"PRIMARY after selecting in {box}: {got!r}, expected {text!r}")
            charset = "GB2312" if code == "gb2312" else "Big5"
            raw = read_clipboard(env, f"text/plain;charset={charset}", "primary")
            if raw != text.encode(code):
                failures.append(f"PRIMARY {charset} bytes from {box}: {raw!r}")

        owner = own_selection(env, "primary", PRIMARY_TEXT)
        x, y = boxes["sofmemo"]
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + 190), str(y), "click", "2"],
                       env=env, check=True, timeout=20)
        # The pasted text is kept as characters (UTF-8) between the given GB2312 bytes.
        expected = (SELECTION_FIRST_LINE.encode("gb2312") + PRIMARY_TEXT.encode("utf-8") +
                    ("\r\n" + SELECTION_SECOND_LINE).encode("gb2312"))

        def dump():
            driver.stdin.write("dump\n")
            driver.stdin.flush()
            state = read_report(lines, "checked")
            return bytes.fromhex(state["source"]), state["checked"]
        source, checked = poll(dump, (expected, "SisClip"))
        if source != expected:
            failures.append(f"after the middle click the input box holds {source!r}, "
                            f"expected {expected!r}")
        if checked != "SisClip":
            failures.append(f"the middle click checked {checked}: it is a paste, not a key")

        # A selection made with the keyboard is offered too.
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1",
                        "key", "shift+End"], env=env, check=True, timeout=20)
        keyed = (SELECTION_FIRST_LINE + PRIMARY_TEXT).encode("utf-8")
        got = poll(lambda: read_clipboard(env, "UTF8_STRING", "primary"), keyed)
        if got != keyed:
            failures.append(f"PRIMARY after Shift+End: {got!r}, expected {keyed.decode()!r}")

        # The wheel scrolls both boxes of 60 lines: a notch down (button 5) three lines, Shift
        # with it sideways, the horizontal wheel (buttons 6 and 7) sideways back and forth.
        def scroll(command="dump"):
            driver.stdin.write(command + "\n")
            driver.stdin.flush()
            values = [int(v) for v in read_report(lines, "checked")["scroll"].split()]
            return {"sofmemo": tuple(values[:2]), "dofmemo": tuple(values[2:])}
        start = scroll("fill")
        for box in ("sofmemo", "dofmemo"):
            x, y = boxes[box]
            if start[box] != (0, 0):
                failures.append(f"{box} starts scrolled to {start[box]}")
            steps = (([], "5", lambda v: v == (3, 0), "a notch down"),
                     ([], "4", lambda v: v == (0, 0), "a notch up"),
                     (["keydown", "shift"], "5", lambda v: v[0] == 0 and v[1] > 0,
                      "Shift and a notch down"),
                     ([], "6", lambda v: v == (0, 0), "a notch left"),
                     ([], "7", lambda v: v[0] == 0 and v[1] > 0, "a notch right"),
                     ([], "6", lambda v: v == (0, 0), "a notch left again"))
            # (--sync waits for the pointer to move: once per box.)
            subprocess.run(["xdotool", "mousemove", "--sync", str(x + 20), str(y + 20)],
                           env=env, check=True, timeout=20)
            for keys, button, right, what in steps:
                subprocess.run(["xdotool"] + keys + ["click", button] +
                               (["keyup", "shift"] if keys else []),
                               env=env, check=True, timeout=20)
                deadline = time.monotonic() + 10
                while not right(got := scroll()[box]) and time.monotonic() < deadline:
                    time.sleep(0.1)
                if not right(got):
                    failures.append(f"{box} after {what}: scrolled to {got}")
    finally:
        driver.stdin.close()
        stop(driver)
        stop(owner)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("selection: offered from both boxes, pasted by a middle click; the wheel "
              "scrolls both boxes")
    return 1 if failures else 0


def main():
    args = sys.argv[1:]
    selection = args[:1] == ["--selection"]
    if selection:
        args = args[1:]
    if len(args) != 1:
        print(__doc__)
        return 2
    driver_path = args[0]
    needed = ["Xvfb", "xclip"] + (["xdotool"] if selection else [])
    missing = [tool for tool in needed if not shutil.which(tool)]
    if missing:
        print(" and ".join(missing), "missing: skipped")
        return SKIP
    if selection:
        xvfb = None
        try:
            xvfb, display = start_xvfb()
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
            env.pop("WAYLAND_DISPLAY", None)
            return test_selection(driver_path, env)
        finally:
            stop(xvfb)

    xvfb = xclip = driver = None
    try:
        xvfb, display = start_xvfb()
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)

        # Another program owns the clipboard: xclip in the foreground until it loses it.
        xclip = own_selection(env, "clipboard", SOURCE_TEXT)
        driver, lines = start_driver(driver_path, env)
        report = {key: bytes.fromhex(value)
                  for key, value in read_report(lines, "ready").items()}
        source, output = report["source"], report["output"]

        failures = []
        # The clipboard's text is kept as characters (UTF-8).
        expected_source = SOURCE_TEXT.replace("\n", "\r\n").encode("utf-8")
        if source != expected_source:
            failures.append(f"input box holds {source!r}, expected {expected_source!r}")
        if output != EXPECTED_OUTPUT.encode("big5"):
            failures.append(f"output box holds {output!r}, expected "
                            f"{EXPECTED_OUTPUT.encode('big5')!r}")
        unicode_text = read_clipboard(env, "UTF8_STRING")
        if unicode_text != output.decode("cp950").encode("utf-8"):
            failures.append(f"clipboard text {unicode_text!r} is not the output box's "
                            f"{output.decode('cp950')!r}")
        raw = read_clipboard(env, "text/plain;charset=Big5")
        if raw != output:
            failures.append(f"clipboard Big5 bytes {raw!r}, expected {output!r}")
        # xclip ends once it has lost the clipboard; on a busy machine that takes a moment.
        try:
            xclip.wait(timeout=10)
        except subprocess.TimeoutExpired:
            failures.append("xclip still owns the clipboard after the conversion")

        driver.stdin.close()
        if driver.wait(timeout=20) != 0:
            failures.append(f"the driver reported errors (exit status {driver.returncode})")
        for failure in failures:
            print("FAIL:", failure)
        if not failures:
            print("clipboard: UTF8_STRING and Big5 bytes read back by xclip")
        return 1 if failures else 0
    finally:
        if driver is not None and driver.stdin and not driver.stdin.closed:
            driver.stdin.close()
        stop(driver)
        stop(xclip)
        stop(xvfb)


if __name__ == "__main__":
    sys.exit(main())
