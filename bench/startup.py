#!/usr/bin/python3
"""Start-up of tavik against a bare Qt window built in the same tree, in one interleaved run.

Each program is started in turn on a private Xvfb display; the time from starting it to the X
server mapping its 508x324 window is taken, then it is killed. Prints the medians and the median
of the pair ratios.
    bench/startup.py BUILD_DIR [PAIRS]    (python3-xlib and xvfb; tavik polls nothing it finds)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

from Xlib import X, display


def wait_map(screen_display, root, started, timeout=10.0):
    while time.monotonic() - started < timeout:
        while screen_display.pending_events():
            event = screen_display.next_event()
            if event.type == X.MapNotify:
                geometry = event.window.get_geometry()
                if (geometry.width, geometry.height) == (508, 324):
                    return time.monotonic() - started
        time.sleep(0.0005)
    raise SystemExit("no window was mapped")


def main():
    build = os.path.abspath(sys.argv[1])
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    number = 90 + os.getpid() % 9
    xvfb = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    env = dict(os.environ, DISPLAY=f":{number}", QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="0")
    screen_display = display.Display(f":{number}")
    root = screen_display.screen().root
    root.change_attributes(event_mask=X.SubstructureNotifyMask)
    screen_display.sync()
    programs = {"tavik": os.path.join(build, "tavik"), "bare": os.path.join(build, "bench", "bare_window")}
    times = {name: [] for name in programs}
    folder = tempfile.mkdtemp()
    try:
        for round_ in range(pairs + 1):
            for name, path in programs.items():
                started = time.monotonic()
                process = subprocess.Popen([path], cwd=folder, env=env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                elapsed = wait_map(screen_display, root, started)
                process.kill()
                process.wait()
                if round_ > 0:  # the first round warms the page cache
                    times[name].append(elapsed * 1000)
                time.sleep(0.2)
    finally:
        xvfb.kill()
    ratios = [t / b for t, b in zip(times["tavik"], times["bare"])]
    for name, values in times.items():
        print(f"{name:6} exec -> window mapped: median {statistics.median(values):.1f} ms "
              f"(min {min(values):.1f}, max {max(values):.1f})")
    print(f"ratio tavik/bare: median of pair ratios {statistics.median(ratios):.3f}")


if __name__ == "__main__":
    main()
