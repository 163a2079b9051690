"""The built application on a private desktop, driven as a user drives it.

    with Desktop("name") as d:
        d.start_app("--action=convert", fixture("clip.mp4"))
        d.click(d.find(name="Convert", role="push button"))

A Desktop is an X server (Xvfb) with a window manager (openbox), a private D-Bus session with fake desktop services
(fake_services.py) and the accessibility bus, and a private HOME with its XDG folders. Widgets are found through the
accessibility tree (AT-SPI, the one screen readers read) and pressed with real pointer and key events (xdotool).
Every process started is ended when the block ends, also on failure. Waits are bounded.

Environment: QUELLIX_BUILD_DIR (the build folder), QUELLIX_FIXTURES (the media fixtures), both set by CTest.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

BUILD_DIR = Path(os.environ.get("QUELLIX_BUILD_DIR", Path(__file__).resolve().parents[2] / "build"))
FIXTURES = Path(os.environ.get("QUELLIX_FIXTURES", BUILD_DIR / "fixtures"))
SOURCE_DIR = Path(__file__).resolve().parents[2]
HERE = Path(__file__).resolve().parent


class TestFailure(AssertionError):
    pass


def fixture(name):
    path = FIXTURES / name
    if not path.exists():
        raise TestFailure(f"missing fixture {path} (scripts/fixtures makes them)")
    return str(path)


def check(condition, message):
    if not condition:
        raise TestFailure(message)


def log(*parts):
    # A file name that is not UTF-8 arrives as surrogate escapes: shown as escapes, never an encoding error.
    print("[desktop]", *(str(p).encode("utf-8", "backslashreplace").decode() for p in parts), flush=True)


class Node:
    """One accessible object: its name, role and place on the screen."""

    def __init__(self, acc):
        self.acc = acc

    @property
    def name(self):
        return self.acc.name or ""

    @property
    def role(self):
        return self.acc.getRoleName()

    @property
    def rect(self):
        import pyatspi
        ext = self.acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (ext.x, ext.y, ext.width, ext.height)

    @property
    def center(self):
        x, y, w, h = self.rect
        return (x + w // 2, y + h // 2)

    def states(self):
        import pyatspi
        s = self.acc.getState()
        return {pyatspi.stateToString(st) for st in s.getStates()}

    @property
    def showing(self):
        return "showing" in self.states()

    @property
    def enabled(self):
        return "enabled" in self.states() or "sensitive" in self.states()

    def text(self):
        try:
            t = self.acc.queryText()
            return t.getText(0, t.characterCount)
        except Exception:
            return ""

    def children(self):
        return [Node(c) for c in self.acc if c is not None]

    def __repr__(self):
        try:
            return f"<{self.role} {self.name!r} at {self.rect}>"
        except Exception:
            return f"<{self.role} {self.name!r}>"


class Desktop:
    WIDTH, HEIGHT = 1600, 1000

    def __init__(self, name, width=None, height=None, panel=0):
        """`panel`: pixels the window manager keeps free at the screen's top, as a desktop's panel does (its
        _NET_WORKAREA then starts below it)."""
        self.name = name
        self.panel = panel
        self.width = width or self.WIDTH
        self.height = height or self.HEIGHT
        self.procs = []
        self.app = None
        self.tmp = Path(tempfile.mkdtemp(prefix=f"quellix-desktop-{name}-"))
        self.home = self.tmp / "home"
        self.videos = self.home / "Videos"
        # QUELLIX_DESKTOP_SHOTS puts the screenshots elsewhere (copies of one test run side by side).
        self.shots = Path(os.environ.get("QUELLIX_DESKTOP_SHOTS", BUILD_DIR / "screenshots" / "desktop")) / name
        self.calls_file = self.tmp / "dbus-calls.jsonl"
        self.env = {}

    # --- set-up and tear-down -------------------------------------------------------------------------------

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self._stop()
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc is not None:
            try:
                log("failed:", exc, "- screenshot:", self.screenshot("failure"))
            except Exception:
                pass
        self._stop()
        return False

    def _spawn(self, argv, env=None, **kw):
        p = subprocess.Popen(argv, env=env or self.env, stdin=subprocess.DEVNULL, start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def _start(self):
        for sub in ("Videos", ".config", ".cache", ".local/share", "Desktop", "Music", "Pictures", "Downloads",
                    "runtime"):
            (self.home / sub).mkdir(parents=True, exist_ok=True)
        os.chmod(self.home / "runtime", 0o700)
        self.shots.mkdir(parents=True, exist_ok=True)
        base = {k: v for k, v in os.environ.items()
                if k in ("PATH", "LANG", "LC_ALL", "TZ", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS",
                         "TSAN_OPTIONS", "QT_LOGGING_RULES")}
        base.setdefault("LANG", "C.UTF-8")
        base.update({
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_DATA_HOME": str(self.home / ".local/share"),
            "XDG_RUNTIME_DIR": str(self.home / "runtime"),
            "XDG_CONFIG_DIRS": "/etc/xdg",
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
        })
        # XDG user folders (Videos is where the application writes its output).
        (self.home / ".config/user-dirs.dirs").write_text(
            'XDG_VIDEOS_DIR="$HOME/Videos"\nXDG_MUSIC_DIR="$HOME/Music"\nXDG_PICTURES_DIR="$HOME/Pictures"\n'
            'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        self.env = dict(base)

        # X server on a free display number.
        r, w = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", f"{self.width}x{self.height}x24",
                                 "-nolisten", "tcp", "-noreset"], pass_fds=(w,), env=self.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        self.procs.append(xvfb)
        os.close(w)
        display = self._read_line(r, 20, "Xvfb's display number")
        os.close(r)
        self.env["DISPLAY"] = ":" + display

        # Private session bus.
        r, w = os.pipe()
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                f"--address=unix:path={self.home / 'runtime' / 'bus'}", f"--print-address={w}"],
                               pass_fds=(w,), env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=open(self.tmp / "dbus.log", "w"), start_new_session=True)
        self.procs.append(bus)
        os.close(w)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._read_line(r, 20, "the bus address")
        os.close(r)

        # Fake desktop services, then the window manager and the accessibility bus.
        self._spawn([sys.executable, str(HERE / "fake_services.py"), str(self.calls_file)])
        self.wait_until(lambda: any(c["member"] == "ready" for c in self._calls()), 20, "the fake services")
        openbox = ["openbox", "--sm-disable"]
        if self.panel:
            rc = self.tmp / "openbox-rc.xml"
            rc.write_text('<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc">'
                          f'<margins><top>{int(self.panel)}</top><bottom>0</bottom><left>0</left><right>0</right>'
                          '</margins></openbox_config>\n')
            openbox += ["--config-file", str(rc)]
        self._spawn(openbox, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_until(self._a11y_bus_ready, 20, "the accessibility bus")
        # This process reads the tree through the same buses.
        for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
            os.environ[k] = self.env[k]
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        self.wait_until(self._wm_ready, 20, "the window manager")
        # The first key that xdotool sends switches the core keyboard to the test device, and the server tells
        # every client that the keyboard map changed; the window manager then takes its key bindings again, and a
        # shortcut pressed in that moment reaches the focused window instead (a first Alt+F4 that closed nothing).
        # One key press now makes that switch before anything is pressed on purpose.
        subprocess.run(["xdotool", "key", "shift"], env=self.env, timeout=20)

    def _read_line(self, fd, timeout, what):
        deadline = time.monotonic() + timeout
        data = b""
        import select
        while b"\n" not in data:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TestFailure(f"timed out waiting for {what}")
            ready, _, _ = select.select([fd], [], [], left)
            if ready:
                chunk = os.read(fd, 256)
                if not chunk:
                    break
                data += chunk
        line = data.decode().strip()
        if not line:
            raise TestFailure(f"no {what}")
        return line

    def _a11y_bus_ready(self):
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                            "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True, timeout=10)
        return r.returncode == 0

    def _wm_ready(self):
        r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True,
                           timeout=10)
        return r.returncode == 0 and b"window id" in r.stdout

    def _stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        deadline = time.monotonic() + 5
        for p in reversed(self.procs):
            try:
                p.wait(max(0.1, deadline - time.monotonic()))
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait(5)
        self.procs.clear()
        if os.environ.get("QUELLIX_DESKTOP_KEEP"):
            log("kept", self.tmp)
        else:
            shutil.rmtree(self.tmp, ignore_errors=True)

    # --- the application ------------------------------------------------------------------------------------

    def app_env(self, **extra):
        env = dict(self.env)
        env.update({
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "SDL_AUDIODRIVER": "dummy",
        })
        env.update({k: str(v) for k, v in extra.items()})
        return env

    def start_app(self, *args, env=None, command=None, watch=True, cwd=None):
        """Starts the built program (or `command`, an argument vector) with the arguments, in the folder `cwd`
        when given; returns its Popen. With `watch`, a wait fails at once when this process ends (a hand-over to
        a running instance is not watched)."""
        argv = list(command) if command else [str(BUILD_DIR / "app" / "quellix-converter")]
        argv += [str(a) for a in args]
        log("start", " ".join(argv))
        out = open(self.tmp / f"app-{len(self.procs)}.log", "w")
        p = self._spawn(argv, env=self.app_env(**(env or {})), stdout=out, stderr=subprocess.STDOUT, cwd=cwd)
        if watch:
            self.app = p
        return p

    def app_log(self):
        return "\n".join(f.read_text(errors="replace") for f in sorted(self.tmp.glob("app-*.log")))

    # --- the accessibility tree -----------------------------------------------------------------------------

    def _apps(self):
        import pyatspi
        desk = pyatspi.Registry.getDesktop(0)
        return [a for a in desk if a is not None]

    def app_root(self, name="quellix-converter"):
        for a in self._apps():
            if a.name == name:
                return Node(a)
        return None

    def _walk(self, acc, depth=0, limit=40):
        yield acc, depth
        if depth >= limit:
            return
        try:
            kids = list(acc)
        except Exception:
            return
        for c in kids:
            if c is not None:
                yield from self._walk(c, depth + 1, limit)

    def find_all(self, name=None, role=None, showing=True, root=None, contains=None):
        found = []
        roots = [root.acc] if root else [a for a in self._apps()]
        for r in roots:
            for acc, _ in self._walk(r):
                try:
                    if name is not None and acc.name != name:
                        continue
                    if contains is not None and contains not in (acc.name or ""):
                        continue
                    if role is not None and acc.getRoleName() != role:
                        continue
                    n = Node(acc)
                    if showing and not n.showing:
                        continue
                    found.append(n)
                except Exception:
                    continue
        return found

    def find(self, name=None, role=None, timeout=15, showing=True, root=None, contains=None):
        """The first showing node with this name and role, waited for up to `timeout` seconds."""
        result = []

        def look():
            result[:] = self.find_all(name=name, role=role, showing=showing, root=root, contains=contains)
            return bool(result)

        self.wait_until(look, timeout, f"a {role or 'node'} named {name or contains!r}")
        return result[0]

    def list_button_finder(self, timeout=60):
        """A function of a name giving the conversion list's first push button of that name, or None: the buttons
        below the main window's tab strip (whose "Convert" tab shares a row button's name)."""
        tab = self.find(name="Download", role="page tab", timeout=timeout)
        strip_bottom = tab.rect[1] + tab.rect[3]

        def row_button(name):
            found = [n for n in self.find_all(name=name, role="push button") if n.rect[1] > strip_bottom]
            return found[0] if found else None
        return row_button

    def dump_tree(self, root=None, file=sys.stdout):
        roots = [root.acc] if root else self._apps()
        for r in roots:
            for acc, depth in self._walk(r):
                try:
                    n = Node(acc)
                    print("  " * depth + repr(n), sorted(n.states() & {"showing", "enabled", "focused"}),
                          file=file)
                except Exception as e:
                    print("  " * depth + f"<error {e}>", file=file)

    # --- input ----------------------------------------------------------------------------------------------

    def xdotool(self, *args):
        subprocess.run(["xdotool", *[str(a) for a in args]], env=self.env, check=True, timeout=20)

    def pointer(self):
        """Where the pointer is, (x, y)."""
        out = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=self.env, check=True, timeout=20,
                             capture_output=True, text=True).stdout
        where = dict(line.split("=", 1) for line in out.split())
        return (int(where["X"]), int(where["Y"]))

    def move_to(self, x, y):
        # xdotool's --sync waits for the pointer to move, which it never does when it is already there (it gives
        # up after some 16 s).
        if self.pointer() != (int(x), int(y)):
            self.xdotool("mousemove", "--sync", int(x), int(y))

    def click_at(self, x, y, button=1):
        self.move_to(x, y)
        self.xdotool("click", button)

    def click(self, node, button=1):
        x, y = node.center
        log("click", node, "at", (x, y))
        self.click_at(x, y, button)

    def right_click(self, node):
        self.click(node, button=3)

    def drag(self, x0, y0, x1, y1, steps=10):
        self.move_to(x0, y0)
        self.xdotool("mousedown", 1)
        for i in range(1, steps + 1):
            self.move_to(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)
        self.xdotool("mouseup", 1)

    def type_text(self, text):
        self.xdotool("type", "--delay", 20, text)

    def key(self, *keys):
        self.xdotool("key", *keys)

    # --- looking --------------------------------------------------------------------------------------------

    def screenshot(self, step):
        path = self.shots / f"{step}.png"
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, check=True, timeout=30,
                       capture_output=True)
        return path

    def pixels(self, x, y, w, h, shot=None):
        """RGB rows of a region of the screen (or of a screenshot file)."""
        src = str(shot) if shot else None
        if src is None:
            src = str(self.screenshot("pixels"))
        r = subprocess.run(["convert", src, "-crop", f"{int(w)}x{int(h)}+{int(x)}+{int(y)}", "+repage",
                            "-depth", "8", "rgb:-"], capture_output=True, check=True, timeout=30)
        data = r.stdout
        rows = []
        for j in range(int(h)):
            row = []
            for i in range(int(w)):
                k = (j * int(w) + i) * 3
                row.append(tuple(data[k:k + 3]))
            rows.append(row)
        return rows

    def pixel(self, x, y, shot=None):
        return self.pixels(x, y, 1, 1, shot)[0][0]

    def child_commands(self):
        """The command lines (joined by spaces) of the running application's descendant processes."""
        if self.app is None or self.app.poll() is not None:
            return []
        parents = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/stat") as f:
                    stat = f.read()
                parents[int(entry)] = int(stat[stat.rindex(")") + 2:].split()[1])
            except (OSError, ValueError, IndexError):
                pass
        found, todo = [], [self.app.pid]
        while todo:
            pid = todo.pop()
            for child, parent in parents.items():
                if parent == pid:
                    todo.append(child)
                    try:
                        with open(f"/proc/{child}/cmdline", "rb") as f:
                            found.append(f.read().replace(b"\0", b" ").decode(errors="replace"))
                    except OSError:
                        pass
        return found

    def windows(self, name=None):
        """X window ids of the application's visible top-level windows (by title when given)."""
        args = ["search", "--onlyvisible"]
        args += ["--name", name] if name else ["--class", "quellix"]
        r = subprocess.run(["xdotool", *args], env=self.env, capture_output=True, timeout=20)
        return [int(w) for w in r.stdout.split()]

    def window_geometry(self, wid):
        r = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(wid)], env=self.env,
                           capture_output=True, text=True, timeout=20, check=True)
        g = dict(line.split("=", 1) for line in r.stdout.split() if "=" in line)
        return (int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"]))

    # --- fakes and waits ------------------------------------------------------------------------------------

    def _calls(self):
        if not self.calls_file.exists():
            return []
        return [json.loads(line) for line in self.calls_file.read_text().splitlines() if line.strip()]

    def fake_calls(self, member):
        """Argument lists of the calls the fake desktop services received for this member (e.g. "ShowItems")."""
        return [c["args"] for c in self._calls() if c["member"] == member]

    def wait_until(self, condition, timeout=20, what="the condition"):
        deadline = time.monotonic() + timeout
        last = None
        while True:
            try:
                if condition():
                    return
            except TestFailure:
                raise
            except Exception as e:  # the tree changes under the reader: try again
                last = e
            if self.app is not None and self.app.poll() is not None and what != "the application to end":
                raise TestFailure(f"the application ended (status {self.app.returncode}) while waiting for {what}"
                                  f"\n{self.app_log()[-3000:]}")
            if time.monotonic() > deadline:
                detail = self._why_still_running() if what == "the application to end" else self._what_shows()
                raise TestFailure(f"timed out after {timeout}s waiting for {what}" + (f" (last: {last})" if last else "")
                                  + detail)
            time.sleep(0.1)

    def _what_shows(self):
        """The active and the focused window, and the end of the application's log, for a wait that timed out."""
        def ask(*args):
            try:
                return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                                      timeout=10).stdout.strip()
            except Exception as e:
                return f"? ({e})"
        try:
            shown = [(w, ask("getwindowname", str(w))) for w in self.windows()]
        except Exception as e:
            shown = f"? ({e})"
        return (f"\nactive window {ask('getactivewindow')}, focus {ask('getwindowfocus')}, shown {shown}\n"
                + self.app_log()[-2000:])

    def _why_still_running(self):
        """What a process that does not end is doing: its windows, and its threads' stacks (kept beside the
        screenshots; the main thread's first frames in the message)."""
        app = self.app
        if app is None or app.poll() is not None:
            return ""
        try:
            shown = len(self.windows())
        except Exception:
            shown = "?"
        text = f"\n{shown} window(s) still shown"
        try:
            r = subprocess.run(["gdb", "-p", str(app.pid), "-batch", "-ex", "thread apply all bt 30"],
                               capture_output=True, text=True, timeout=60)
            stacks = self.shots / "stacks.txt"
            stacks.write_text(r.stdout + r.stderr)
            main = r.stdout.split("\nThread 1 ", 1)
            text += f"; stacks in {stacks}"
            if len(main) == 2:
                text += "\nmain thread:\n" + "\n".join(main[1].splitlines()[1:16])
        except Exception as e:
            text += f"; no stacks ({e})"
        return text + "\n" + self.app_log()[-2000:]


def run(test):
    """Runs a test function taking no arguments and exits with its result."""
    try:
        test()
    except TestFailure as e:
        print("FAILED:", e, flush=True)
        sys.exit(1)
    print("passed", flush=True)
    sys.exit(0)
