#!/usr/bin/python3
"""Start-up and peak memory of the Windows build under Wine, against a bare Qt window built with
the same toolchain (bare_window.exe, from bench/), in one interleaved run.

Each program is started in turn with wine on a private Xvfb display, in a Wine prefix of this
run's own. Start-up is the time from starting it to the X server seeing its 508x324 window
painted (damage over half of it after the map); peak memory is the process's VmHWM 3 s after the
map (Wine's working set is that process's memory). Prints medians and medians of pair ratios.
    bench/startup_wine.py WINDOWS_BUILD_DIR [PAIRS]
The build's chat page should be on 127.0.0.1 (scripts/windows/build.sh
-DTAVIK_CHAT_PAGE_URL=http://127.0.0.1:PORT/chat/index.html): this script serves it there, with
two of the default friends online, so the first poll chimes. Needs python3-xlib and xvfb.
"""
import http.server
import os
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, display
from Xlib.ext import damage

SIZE = (508, 324)
PAGE = (b"<html><body><font>Online now: 4 | anna | tavik | bob | morlo</font></body></html>")


def serve_page(build):
    cache = open(os.path.join(build, "CMakeCache.txt")).read()
    found = re.search(r"TAVIK_CHAT_PAGE_URL:STRING=http://127\.0\.0\.1:(\d+)/", cache)
    if not found:
        return None

    class Page(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(PAGE)))
            self.end_headers()
            self.wfile.write(PAGE)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(found.group(1))), Page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def process_of(exe):
    """The pid of the Wine process running exe (its command line is the Windows path)."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if exe.encode() in f.read().lower():
                    return int(pid)
        except OSError:
            pass
    return None


def vm_hwm_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def run_once(x, root, damage_event, exe, cwd, env):
    x.sync()
    while x.pending_events():
        x.next_event()
    started = time.monotonic()
    launcher = subprocess.Popen(["wine", exe], cwd=cwd, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    window = None
    painted = None
    mapped = None
    area = 0
    damages = []
    while painted is None and time.monotonic() - started < 60:
        if not x.pending_events():
            select.select([x], [], [], 0.05)
        while x.pending_events():
            event = x.next_event()
            now = time.monotonic()
            if event.type == X.CreateNotify and event.parent == root:
                try:
                    damages.append(event.window.damage_create(damage.DamageReportRawRectangles))
                    x.flush()
                except Exception:
                    pass
            elif event.type == X.MapNotify and window is None:
                try:
                    geometry = event.window.get_geometry()
                except Exception:
                    continue
                if (geometry.width, geometry.height) == SIZE:
                    window, mapped = event.window, now
            elif event.type == damage_event and window is not None \
                    and event.drawable.id == window.id:
                area += event.area.width * event.area.height
                if area * 2 >= SIZE[0] * SIZE[1]:
                    painted = now
    if painted is None:
        raise SystemExit(f"{exe} showed no painted window")
    time.sleep(max(0.0, mapped + 3.0 - time.monotonic()))
    pid = process_of(os.path.basename(exe).lower())
    peak = vm_hwm_kib(pid) if pid else 0
    # Closed as a user closes it: a program killed outright leaves its tray icon behind, and
    # Wine's shell then holds up the next program's first window for over a second.
    subprocess.run(["wine", "taskkill", "/im", os.path.basename(exe)], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        launcher.wait(timeout=15)
    except subprocess.TimeoutExpired:
        os.kill(pid, 9)
        launcher.wait(timeout=15)
    for d in damages:
        try:
            d.destroy()
        except Exception:
            pass
    if os.environ.get("TAVIK_BENCH_DEBUG"):
        print(exe, "mapped", round((mapped - started) * 1000), "painted",
              round((painted - started) * 1000), file=sys.stderr)
    return (painted - started) * 1000, peak / 1024


def main():
    build = os.path.abspath(sys.argv[1])
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    programs = {"tavik": os.path.join(build, "tavik.exe"),
                "bare": os.path.join(build, "bare_window.exe")}
    if os.environ.get("TAVIK_BENCH_ORDER") == "bare-first":
        programs = {"bare": programs["bare"], "tavik": programs["tavik"]}
    number = 80 + os.getpid() % 9
    scratch = tempfile.mkdtemp(prefix="tavik-wine-bench-")
    xvfb = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    server = serve_page(build)
    scripts = os.path.join(os.path.dirname(__file__), "..", "scripts", "windows")
    dlls = [os.path.join(subprocess.run([os.path.join(scripts, script), "--print-dir"],
                                        capture_output=True, text=True).stdout.strip(), "bin")
            for script in ("build-toolchain.sh", "build-sqlite.sh")]
    env = dict(os.environ, DISPLAY=f":{number}", WINEPREFIX=os.path.join(scratch, "prefix"),
               WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=",
               WINEPATH=";".join("Z:" + folder.replace("/", "\\") for folder in dlls))
    try:
        time.sleep(1.0)
        subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        # One Wine server for the whole run, as on a desktop where Wine already runs.
        subprocess.run(["wineserver", "-p"], env=env)
        x = display.Display(f":{number}")
        x.damage_query_version()
        damage_event = x.query_extension("DAMAGE").first_event + damage.DamageNotifyCode
        x.set_error_handler(lambda *a: None)
        root = x.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        x.sync()
        folder = os.path.join(scratch, "home")
        os.makedirs(folder)
        with open(os.path.join(folder, "friends.txt"), "w") as f:
            f.write("tavik\r\nmorlo\r\n")
        startup = {name: [] for name in programs}
        memory = {name: [] for name in programs}
        for round_ in range(pairs + 1):
            for name, exe in programs.items():
                elapsed, peak = run_once(x, root, damage_event, exe, folder, env)
                if round_ > 0:  # the first round warms Wine and the page cache
                    startup[name].append(elapsed)
                    memory[name].append(peak)
                time.sleep(0.5)
    finally:
        subprocess.run(["wineserver", "-k"], env=env)
        xvfb.kill()
        if server:
            server.shutdown()
        shutil.rmtree(scratch, ignore_errors=True)
    for name in programs:
        print(f"{name:6} start -> painted: median {statistics.median(startup[name]):.0f} ms "
              f"(min {min(startup[name]):.0f}, max {max(startup[name]):.0f}); peak memory "
              f"median {statistics.median(memory[name]):.1f} MiB")
    ratio = statistics.median(t / b for t, b in zip(startup["tavik"], startup["bare"]))
    mem = statistics.median(t / b for t, b in zip(memory["tavik"], memory["bare"]))
    print(f"ratio tavik/bare over {pairs} pairs: start-up {ratio:.3f}, peak memory {mem:.3f}")


if __name__ == "__main__":
    main()
