#!/usr/bin/python3
"""The instructions one poll executes, counted by callgrind, for a 30-name and a 5,000-name page,
beside the same count for a plain QNetworkAccessManager GET (bench/plain_get).

A count of instructions does not swing with the machine's load the way CPU time does, so two builds
can be compared in runs made hours apart. Each program runs on a private Xvfb display with a
session bus of its own, under `valgrind --tool=callgrind --instr-atstart=no`, against a chat page
served on 127.0.0.1. tavik is left to start and make its first poll uninstrumented; then "update"
is clicked WARM_UP times to warm up, each in a new second, and those polls' history write is
waited for; then instrumentation is
switched on (callgrind_control -i on), "update" is clicked N times (XTest at the button, as the
perf harness's P4 does, so the click's own cost is in the count), each in a new second of the clock
(the summary's time stamp changes, as it does at every poll in use) and each time waiting until the
page was served and tavik is idle again; the history's write of the polls, which follows them by
PresenceHistory::WriteDelayMs, is waited for and counted with them; and the counts are dumped. The
plain GET gets the same: WARM_UP warm-up GETs, then N GETs, one per line on its stdin. Prints instructions
per poll (the dump's total over N, and the median of the polls by callgrind_control -e), what an
idle second costs, and the costliest functions (inclusive and self, by callgrind_annotate). Kernel
time is not in the count.

    bench/poll_instructions.py BUILD_DIR [--old-tavik PATH]... [--plain-get PATH]
                               [--polls N] [--names 30,5000] [--top 5] [--keep DIR]

BUILD_DIR is a tavik build folder; --old-tavik adds another tavik (its build folder or its
executable) measured the same way, to compare with. tavik polls only the chat page it was built
for, so each build must be configured with
-DTAVIK_CHAT_PAGE_URL=http://127.0.0.1:PORT/chat/index.html; the port is read from the build's
CMakeCache.txt and served there. The plain GET is bench/plain_get (-DTAVIK_BUILD_BENCH=ON, target
plain_get) of the first build given that has one, so an older commit's build without it can be
measured beside the current tree's, or the program --plain-get names. Builds in Release give the
figures that count.
Needs valgrind, xvfb, dbus and python3-xlib (Debian).
"""
import argparse
import glob
import http.server
import itertools
import os
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, display
from Xlib.ext import xtest

SIZE = (508, 324)
UPDATE = (60, 72)  # the "update" button, where the perf harness's P4 clicks it
# The history writes the polls of the last PresenceHistory::WriteDelayMs in one go, that long after
# the first of them: that write is the polls' work, not the idle program's.
HISTORY_WRITE_DELAY = 10.0
ROSTER = ["tavik", "morlo", "anna", "bob_7", "chris", "dana", "eli", "fenja", "gus", "hilde"]
FRIENDS_ONLINE = ("tavik", "morlo")
IDLE_SECONDS = 3.0
# Polls made before the counted ones. The first sets up what every later one reuses; the next
# ones draw the time stamp's digits: the first time a glyph is drawn at a place, FreeType renders
# it (10,000 to 40,000 instructions a poll), which a program that has run a while does not do
# again. After ten polls, a second apart, each digit has been the seconds' last once.
WARM_UP = 10


def page(names, friends=FRIENDS_ONLINE, filler_lines=40):
    """The perf harness's chat page: room talk, then the presence line of `names` guests with the
    friends among them."""
    people = [f"guest{i:05d}" for i in range(names)]
    for k, friend in enumerate(friends):
        people[(k * 7 + 3) % len(people)] = friend
    filler = "".join(f"<p>Room talk {i}: <b>hello</b> <a href=\"http://x/{i}\">link</a>.</p>\n"
                     for i in range(filler_lines))
    line = f"Online now: {len(people)} | " + " | ".join(people)
    return (f"<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Chat</title></head>\n"
            f"<body>\n<h1>Chat</h1>\n{filler}<table><tr><td><font face=\"Verdana\" size=\"1\">"
            f"{line}</font></td></tr></table>\n</body></html>\n").encode("utf-8")


class ChatServer:
    """Serves the page set in .body at every path, HTTP/1.0 (a connection a poll, as a 60 s poll
    meets a real server), and counts the answers written."""

    def __init__(self, port):
        self.body = b""
        self.served = 0
        self.lock = threading.Lock()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = owner.body
                try:
                    self.send_response(200)
                    self.send_header("Content-Type", "text/html; charset=utf-8")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    self.wfile.flush()
                except (BrokenPipeError, ConnectionResetError):
                    return
                with owner.lock:
                    owner.served += 1

            def log_message(self, *args):
                pass

        http.server.ThreadingHTTPServer.daemon_threads = True
        http.server.ThreadingHTTPServer.allow_reuse_address = True
        try:
            self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        except OSError as error:
            raise SystemExit(f"cannot serve the chat page on 127.0.0.1:{port}: {error}")
        self.url = f"http://127.0.0.1:{port}/chat/index.html"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def count(self):
        with self.lock:
            return self.served

    def wait_served(self, n, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.count() >= n:
                return True
            time.sleep(0.01)
        return False

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Session:
    """A private Xvfb display and session bus, and what every program measured runs with."""

    def __init__(self):
        number = next(n for n in range(140 + os.getpid() % 40, 240)
                      if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
        self.name = f":{number}"
        self.xvfb = subprocess.Popen(["Xvfb", self.name, "-screen", "0", "1280x800x24",
                                      "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{number}"):
                break
            time.sleep(0.05)
        time.sleep(0.3)
        # Without a session bus each Qt start-up would look for one through dbus-launch.
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = self.bus.stdout.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.name, DBUS_SESSION_BUS_ADDRESS=address,
                        QT_QPA_PLATFORM="xcb", NO_AT_BRIDGE="1")
        self.env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        self.x = display.Display(self.name)
        self.root = self.x.screen().root

    def window(self, process, timeout):
        """The 508x324 window on the display, once it is viewable."""
        end = time.monotonic() + timeout
        while time.monotonic() < end and process.poll() is None:
            for child in self.root.query_tree().children:
                try:
                    geometry = child.get_geometry()
                    if (geometry.width, geometry.height) == SIZE and \
                            child.get_attributes().map_state == X.IsViewable:
                        return child
                except Exception:  # a window that went away meanwhile
                    continue
            time.sleep(0.2)
        return None

    def click(self, window, x, y):
        origin = window.translate_coords(self.root, 0, 0)
        xtest.fake_input(self.x, X.MotionNotify, x=x - origin.x, y=y - origin.y)
        xtest.fake_input(self.x, X.ButtonPress, 1)
        xtest.fake_input(self.x, X.ButtonRelease, 1)
        self.x.sync()

    def stop(self):
        self.x.close()
        for process in (self.bus, self.xvfb):
            process.terminate()
            process.wait()


def cpu_ns(pid):
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def wait_idle(process, timeout=120.0, window=0.5, busy_ns=25_000_000):
    """Until the process ran less than 5 % of a half-second window: its work is done."""
    end = time.monotonic() + timeout
    last = cpu_ns(process.pid)
    while time.monotonic() < end:
        time.sleep(window)
        if process.poll() is not None:
            raise SystemExit(f"the program measured ended (exit {process.returncode})")
        now = cpu_ns(process.pid)
        if now - last < busy_ns:
            return
        last = now
    raise SystemExit("the program measured did not come to rest")


def next_second():
    """Until the wall clock's second turns. The summary ends with the poll's time stamp to the
    second, so a poll in the same second as the one before shows the same text and skips laying
    it out and painting it; polls a minute apart, as in use, never do."""
    time.sleep(1.0 - time.time() % 1.0 + 0.02)


def callgrind_control(pid, *options):
    result = subprocess.run(["callgrind_control", *options, str(pid)], capture_output=True,
                            text=True, timeout=120)
    if result.returncode != 0:
        raise SystemExit(f"callgrind_control {' '.join(options)} failed: {result.stderr.strip()}")
    return result.stdout


def instructions_so_far(pid):
    """Ir collected since the last zero or dump, summed over the threads (callgrind_control -e)."""
    out = callgrind_control(pid, "-e")
    return sum(int(m.group(1).replace(",", ""))
               for m in re.finditer(r"^\s*Th\s+\d+\s+([\d,]+)", out, re.M))


def dump_total(path):
    with open(path, errors="replace") as f:
        for line in f:
            if line.startswith(("totals:", "summary:")):
                return int(line.split()[1])
    raise SystemExit(f"no total in {path}")


# Frames every event's handling passes through, and the nameless ones among them (static
# functions of the event sources): inclusive, they hold nearly the whole count and say nothing
# of where it goes.
EVENT_LOOP = re.compile(
    r"^(QEventLoop::|QEventDispatcher|g_main_|QCoreApplication::|QCoreApplicationPrivate::|"
    r"QApplication::notify|QApplicationPrivate::notify_helper|QGuiApplication::notify|"
    r"QObject::event|QWidget::event|QMetaCallEvent::placeMetaCall|QSocketNotifier::event|"
    r"QtPrivate::QSlotObjectBase|doActivate|QMetaObject::activate|"
    r"(postEvent|socketNotifier|timer|userEvent)SourceDispatch|QThreadPrivate::start|"
    r"QXcbEventDispatcher|xcbSourceDispatch|start_thread|clone|\(below main\)|main\s|"
    r"0x[0-9a-f]+\s)")


def costliest(path, inclusive, top):
    """The `top` costliest functions of a dump as (Ir, share, name), by callgrind_annotate;
    inclusive, the event loop's own frames and nameless ones are left out."""
    out = subprocess.run(["callgrind_annotate", f"--inclusive={'yes' if inclusive else 'no'}",
                          "--threshold=100", path], capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        m = re.match(r"^\s*([\d,]+)\s+\(\s*([\d.]+)%\)\s+(.+)$", line)
        if not m or "PROGRAM TOTALS" in m.group(3):
            continue
        name = m.group(3)
        # "file:function [object]": a Release build has no file; keep the object's base name.
        obj = re.search(r"\s\[(.+)\]$", name)
        name = re.sub(r"\s\[.+\]$", "", name)
        name = re.sub(r"^\?\?\?:", "", name)
        if obj:
            name += f"  [{os.path.basename(obj.group(1))}]"
        if inclusive and EVENT_LOOP.match(name):
            continue
        rows.append((int(m.group(1).replace(",", "")), float(m.group(2)), name))
        if len(rows) == top:
            break
    return rows


class Callgrind:
    """A program run under callgrind with instrumentation off until switched on."""
    runs = itertools.count()

    def __init__(self, command, cwd, env, out_dir, stdin=None, stdout=None):
        self.base = os.path.join(out_dir, f"callgrind.out.{next(Callgrind.runs)}")
        self.process = subprocess.Popen(
            ["valgrind", "--tool=callgrind", "--instr-atstart=no",
             f"--callgrind-out-file={self.base}.%p", *command],
            cwd=cwd, env=env, stdin=stdin, stdout=stdout or subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, text=True)
        self.pid = self.process.pid

    def measure(self, one_poll, polls, deferred=0.0):
        """Instrumentation on, `polls` calls of one_poll(), what they left for later (`deferred`
        seconds after the last), dump; (dump file, per-poll Ir list, idle Ir per second)."""
        callgrind_control(self.pid, "-i", "on")
        callgrind_control(self.pid, "-z")
        last = instructions_so_far(self.pid)
        each = []
        for _ in range(polls):
            next_second()
            one_poll()
            wait_idle(self.process)
            now = instructions_so_far(self.pid)
            each.append(now - last)
            last = now
        if deferred:
            time.sleep(deferred)
            wait_idle(self.process)
        callgrind_control(self.pid, "-d")
        dumps = sorted(glob.glob(f"{self.base}.{self.pid}.*"), key=os.path.getmtime)
        if not dumps:
            raise SystemExit("callgrind wrote no dump")
        # What the idle program costs, to tell timers that run regardless from the poll's work.
        start = instructions_so_far(self.pid)
        time.sleep(IDLE_SECONDS)
        idle = (instructions_so_far(self.pid) - start) / IDLE_SECONDS
        return dumps[-1], each, idle

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def measure_tavik(exe, server, session, polls, out_dir):
    folder = tempfile.mkdtemp(prefix="tavik-poll-instructions-")
    with open(os.path.join(folder, "friends.txt"), "w") as f:
        f.write("\n".join(ROSTER) + "\n")
    run = Callgrind([exe], folder, session.env, out_dir)
    try:
        window = session.window(run.process, timeout=300)
        if window is None:
            raise SystemExit(f"{exe} showed no window (under valgrind, exit {run.process.poll()})")
        if not server.wait_served(1, 120):
            raise SystemExit(f"{exe} did not poll at start-up")
        wait_idle(run.process)

        def one_poll():
            before = server.count()
            session.click(window, *UPDATE)
            if not server.wait_served(before + 1, 120):
                raise SystemExit(f"{exe} did not poll on a click on \"update\"")

        for _ in range(WARM_UP):
            next_second()
            one_poll()
            wait_idle(run.process)
        # So does the history's first write (the file's statements are prepared once): it is
        # waited for too, and the measured polls' writes are those of a program that has run
        # a while.
        time.sleep(HISTORY_WRITE_DELAY + 1)
        wait_idle(run.process)
        # The history's write of the polls is counted with them.
        return run.measure(one_poll, polls, deferred=HISTORY_WRITE_DELAY + 1)
    finally:
        run.stop()
        shutil.rmtree(folder, ignore_errors=True)


def measure_plain_get(exe, url, session, polls, out_dir):
    folder = tempfile.mkdtemp(prefix="tavik-plain-get-")
    run = Callgrind([exe, url], folder, session.env, out_dir, stdin=subprocess.PIPE,
                    stdout=subprocess.PIPE)

    def one_get():
        run.process.stdin.write("get\n")
        run.process.stdin.flush()
        ready, _, _ = select.select([run.process.stdout], [], [], 120)
        line = run.process.stdout.readline() if ready else ""
        if not line.startswith("done"):
            raise SystemExit(f"plain_get said {line!r}")

    try:
        for _ in range(WARM_UP):  # the first GET starts Qt's HTTP thread and the like
            one_get()
            wait_idle(run.process)
        return run.measure(one_get, polls)
    finally:
        if run.process.poll() is None:
            run.process.stdin.write("quit\n")
            run.process.stdin.flush()
        run.stop()
        shutil.rmtree(folder, ignore_errors=True)


def build_of(path):
    """(executable, build folder) of a build folder or an executable in one."""
    if os.path.isdir(path):
        return os.path.join(path, "tavik"), path
    return path, os.path.dirname(path)


def chat_port(build):
    try:
        cache = open(os.path.join(build, "CMakeCache.txt")).read()
    except OSError:
        raise SystemExit(f"{build} has no CMakeCache.txt: give a tavik build folder")
    found = re.search(r"^TAVIK_CHAT_PAGE_URL:\w+=http://127\.0\.0\.1:(\d+)/", cache, re.M)
    if not found:
        raise SystemExit(f"configure {build} with "
                         "-DTAVIK_CHAT_PAGE_URL=http://127.0.0.1:PORT/chat/index.html")
    return int(found.group(1))


def describe(build):
    """The commit a build folder was made from, as "abc1234" (with "+changes" when the tree
    differs from it), or the folder when that cannot be told."""
    try:
        cache = open(os.path.join(build, "CMakeCache.txt")).read()
        source = re.search(r"^CMAKE_HOME_DIRECTORY:\w+=(.+)$", cache, re.M).group(1)
        commit = subprocess.run(["git", "-C", source, "rev-parse", "--short", "HEAD"],
                                capture_output=True, text=True, check=True).stdout.strip()
        changed = subprocess.run(["git", "-C", source, "status", "--porcelain",
                                  "--untracked-files=no"], capture_output=True, text=True).stdout
        return commit + ("+changes" if changed.strip() else "")
    except (OSError, AttributeError, subprocess.CalledProcessError):
        return build


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", help="a tavik build folder")
    parser.add_argument("--old-tavik", action="append", default=[], metavar="PATH",
                        help="another tavik to compare with: its build folder or executable")
    parser.add_argument("--plain-get", metavar="PATH",
                        help="the plain GET program (default: bench/plain_get of the first "
                             "build given that has one)")
    parser.add_argument("--polls", type=int, default=10, help="polls counted per page (10)")
    parser.add_argument("--names", default="30,5000", help="page sizes in names (30,5000)")
    parser.add_argument("--top", type=int, default=5, help="costliest functions shown (5)")
    parser.add_argument("--keep", metavar="DIR", help="keep the callgrind dumps in DIR")
    args = parser.parse_args()

    taviks = []
    builds = []
    for path in [args.build] + args.old_tavik:
        exe, build = build_of(os.path.abspath(path))
        if not os.access(exe, os.X_OK):
            raise SystemExit(f"no tavik program at {exe}")
        taviks.append((f"tavik {describe(build)}", exe, chat_port(build)))
        builds.append(build)
    # An older commit has no plain GET of its own: any build given may lend it.
    candidates = [os.path.abspath(args.plain_get)] if args.plain_get else \
        [os.path.join(build, "bench", "plain_get") for build in builds]
    plain = next((c for c in candidates if os.access(c, os.X_OK)), None)
    if not plain:
        raise SystemExit(f"no plain GET program at {' or '.join(candidates)}: build the target "
                         "plain_get (-DTAVIK_BUILD_BENCH=ON) or name one with --plain-get")
    for tool in ("valgrind", "callgrind_control", "callgrind_annotate", "Xvfb", "dbus-daemon"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} is missing (Debian: valgrind, xvfb, dbus)")
    sizes = [int(n) for n in args.names.split(",")]

    out_dir = os.path.abspath(args.keep or tempfile.mkdtemp(prefix="tavik-callgrind-"))
    os.makedirs(out_dir, exist_ok=True)
    servers = {}
    session = Session()
    results = []  # (names, bytes, [(label, dump, each, idle)])
    try:
        for port in sorted({port for _, _, port in taviks}):
            servers[port] = ChatServer(port)
        for names in sizes:
            body = page(names)
            for server in servers.values():
                server.body = body
            rows = []
            for label, exe, port in taviks:
                print(f"{names} names: {label} ...", file=sys.stderr, flush=True)
                rows.append((label, *measure_tavik(exe, servers[port], session, args.polls,
                                                   out_dir)))
            print(f"{names} names: plain GET ...", file=sys.stderr, flush=True)
            url = next(iter(servers.values())).url
            rows.append(("plain GET", *measure_plain_get(plain, url, session, args.polls,
                                                         out_dir)))
            results.append((names, len(body), rows))
    finally:
        for server in servers.values():
            server.stop()
        session.stop()

    print(f"Instructions one poll executes: callgrind's Ir over {args.polls} polls a page, "
          "the click on \"update\" included, over the polls' count (mean) and the median of the "
          "polls; the plain GET is one QNetworkAccessManager GET read whole")
    for names, size, rows in results:
        means = {label: dump_total(dump) / args.polls for label, dump, _, _ in rows}
        medians = {label: statistics.median(each) for label, _, each, _ in rows}
        plain_label, first = rows[-1][0], rows[0][0]
        print(f"\npage of {names:,} names ({size:,} bytes):")
        print(f"  {'':24} {'mean Ir/poll':>13} {'median':>11} {'x plain GET':>12}")
        for label, dump, each, idle in rows:
            print(f"  {label:24} {means[label]:>13,.0f} {medians[label]:>11,.0f} "
                  f"{means[label] / means[plain_label]:>12.2f}")
            print(f"  {'':24} each poll (thousands): "
                  f"{' '.join(f'{v / 1000:.0f}' for v in each)}; idle: {idle:,.0f} Ir/s")
        for label, _, _, _ in rows[1:-1]:
            print(f"  {first} / {label}: {means[first] / means[label]:.3f} (mean), "
                  f"{medians[first] / medians[label]:.3f} (median)")
        for label, dump, _, _ in rows:
            for inclusive in (True, False):
                print(f"  {label}, costliest "
                      f"{'inclusive (named, below the event loop)' if inclusive else 'self'}:")
                for ir, share, name in costliest(dump, inclusive, args.top):
                    print(f"    {ir / args.polls:>12,.0f} Ir/poll {share:5.1f}%  {name[:110]}")
    if args.keep:
        print(f"\ncallgrind dumps kept in {out_dir} (callgrind_annotate FILE)")
    else:
        shutil.rmtree(out_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
