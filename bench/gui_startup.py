#!/usr/bin/env python3
"""Times gbbig-gui from launch until its window is mapped, on a real X server.

    python3 bench/gui_startup.py [--gui build/ui/gbbig-gui] [--runs 10]

Starts Xvfb (and openbox, when installed) on a free display, launches the window RUNS times,
and prints the median and the worst time until `xdotool search` finds it visible.
Every process it starts is stopped before it exits.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time


def free_display():
    for n in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return f":{n}"
    raise SystemExit("no free X display number")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--gui", default="build/ui/gbbig-gui")
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is not installed")
    display = free_display()
    env = dict(os.environ, DISPLAY=display)
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("WAYLAND_DISPLAY", None)
    started = []
    try:
        started.append(subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24",
                                         "-nolisten", "tcp"], stderr=subprocess.DEVNULL))
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"):
                break
            time.sleep(0.05)
        if shutil.which("openbox"):
            started.append(subprocess.Popen(["openbox"], env=env, stderr=subprocess.DEVNULL))
            time.sleep(0.5)
        times = []
        for _ in range(args.runs):
            t0 = time.monotonic()
            gui = subprocess.Popen([args.gui], env=env, stderr=subprocess.DEVNULL)
            # Poll often: xdotool's own --sync waits half a second between looks.
            while subprocess.run(["xdotool", "search", "--onlyvisible", "--name",
                                  "Convert between Gb2312 and Big code Chinese"], env=env,
                                 stdout=subprocess.DEVNULL).returncode != 0:
                if time.monotonic() - t0 > 30:
                    raise SystemExit("the window did not show within 30 s")
                time.sleep(0.005)
            times.append(time.monotonic() - t0)
            gui.send_signal(signal.SIGTERM)
            gui.wait(timeout=10)
        print(f"gbbig-gui start-up to a visible window over {args.runs} runs: "
              f"median {statistics.median(times) * 1000:.0f} ms, "
              f"worst {max(times) * 1000:.0f} ms")
    finally:
        for p in reversed(started):
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
    return 0


if __name__ == "__main__":
    sys.exit(main())
