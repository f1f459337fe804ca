#!/usr/bin/env python3
"""The clipboard with another program on a real X server.

Starts Xvfb on a free display, puts UTF-8 text on the clipboard with xclip, runs the driver
(the window takes the clipboard as its source and converts GB2312 to Big5 onto the clipboard)
and reads the clipboard back with xclip, as Unicode text and as exact Big5 bytes, while the
driver keeps it.  Every process it starts is ended before it returns.
Usage: test_clipboard_x11.py DRIVER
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


def read_clipboard(env, target=None):
    command = ["xclip", "-o", "-selection", "clipboard"]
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


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    driver_path = sys.argv[1]
    if not shutil.which("Xvfb") or not shutil.which("xclip"):
        print("Xvfb or xclip is missing: skipped")
        return SKIP

    xvfb = xclip = driver = None
    try:
        xvfb, display = start_xvfb()
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)

        # Another program owns the clipboard: xclip in the foreground until it loses it.
        xclip = subprocess.Popen(["xclip", "-selection", "clipboard", "-quiet"], env=env,
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        xclip.stdin.write(SOURCE_TEXT.encode("utf-8"))
        xclip.stdin.close()
        deadline = time.monotonic() + 20
        while read_clipboard(env).decode("utf-8", "replace") != SOURCE_TEXT:
            if time.monotonic() > deadline:
                raise RuntimeError("xclip did not take the clipboard")
            time.sleep(0.1)

        driver = subprocess.Popen([driver_path], env=env, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(l) for l in driver.stdout] + [lines.put("")],
                         daemon=True).start()
        report = {}
        while "ready" not in report:
            line = lines.get(timeout=60)
            if not line:
                raise RuntimeError("the driver ended before it was ready")
            key, _, value = line.strip().partition(" ")
            report[key] = bytes.fromhex(value)
        source, output = report["source"], report["output"]

        failures = []
        expected_source = SOURCE_TEXT.replace("\n", "\r\n").encode("gb2312")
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
        if xclip.poll() is None:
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
