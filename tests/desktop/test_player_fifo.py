"""A FIFO named .mp4 given to the program at its start, and one handed to the running instance: no open blocks
the main thread. Ten seconds later the main window still answers (its Menu button opens its menu), the reason
of the refusal is shown, and SIGTERM ends the program within 3 s, both times."""

import os
import signal
import subprocess
import sys
import time

from desktop import SOURCE_DIR, Desktop, Node, check, log, run

MAIN_TITLE = "Quellix Converter"


def answers_for(d, app, seconds):
    """Queries the main window over AT-SPI (answered on the program's main thread) for `seconds`; each query
    must answer."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        d.find(name="Menu", role="push button", root=live_root(d, app), timeout=5)
        time.sleep(0.5)


def menu_opens(d, app):
    """The Menu button's press paints the menu below it (a main thread that does not answer paints nothing), and
    Escape takes it away."""
    button = d.find(name="Menu", role="push button", root=live_root(d, app), timeout=10)
    x, y, w, h = button.rect
    spot = (x + w + 30, y + h + 100)  # inside the menu, which opens below the button from its left edge
    before = d.pixel(*spot)
    d.click(button)
    d.wait_until(lambda: d.pixel(*spot) != before, 10, "the main menu")
    d.key("Escape")
    d.wait_until(lambda: d.pixel(*spot) == before, 10, "the main menu to close")


def ends_on_sigterm(d, app):
    start = time.monotonic()
    app.send_signal(signal.SIGTERM)
    try:
        app.wait(10)
    except subprocess.TimeoutExpired:
        raise AssertionError("the program was still running 10 s after SIGTERM")
    took = time.monotonic() - start
    log(f"ended {took:.3f} s after SIGTERM, status {app.returncode}")
    check(took < 3.0, f"the program took {took:.3f} s to end after SIGTERM")


def live_root(d, app):
    """The accessibility root of the running program (a second start that handed over and ended may still be
    listed, and asking it only times out)."""
    for a in d._apps():
        try:
            if a.get_process_id() == app.pid:
                return Node(a)
        except Exception:
            continue
    return None


def refusal_shown(d, app):
    d.wait_until(lambda: live_root(d, app), 20, "the program's accessibility root")
    d.find(contains="not a regular file", root=live_root(d, app), timeout=20)


def started_on_fifo():
    with Desktop("player_fifo_start") as d:
        fifo = d.home / "Videos" / "stalled.mp4"
        fifo.parent.mkdir(parents=True, exist_ok=True)
        os.mkfifo(fifo)
        app = d.start_app(fifo)
        d.wait_until(lambda: d.windows(MAIN_TITLE), 60, "the main window")
        answers_for(d, app, 10)
        menu_opens(d, app)
        refusal_shown(d, app)
        d.screenshot("started-on-fifo")
        ends_on_sigterm(d, app)


def handed_a_fifo():
    with Desktop("player_fifo_handed") as d:
        fifo = d.home / "Videos" / "handed.mp4"
        fifo.parent.mkdir(parents=True, exist_ok=True)
        os.mkfifo(fifo)
        app = d.start_app()
        d.wait_until(lambda: d.windows(MAIN_TITLE), 60, "the main window")
        second = d.start_app(fifo, watch=False)
        try:
            second.wait(30)
        except subprocess.TimeoutExpired:
            raise AssertionError("the second start did not hand its file over and end")
        answers_for(d, app, 10)
        menu_opens(d, app)
        refusal_shown(d, app)
        d.screenshot("handed-a-fifo")
        ends_on_sigterm(d, app)


def test():
    started_on_fifo()
    # The accessibility bindings keep to the first session's bus: the second session runs in a process of its own.
    r = subprocess.run([sys.executable, __file__, "handed"], timeout=150)
    check(r.returncode == 0, "the hand-over of a FIFO failed (its log is above)")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(handed_a_fifo if sys.argv[1:] == ["handed"] else test)
