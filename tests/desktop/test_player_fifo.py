"""A FIFO named .mp4 given to the program at its start, and one handed to the running instance: no open blocks
the main thread. Ten seconds later the main window still answers (its Menu button opens its menu), the reason
of the refusal is shown, and SIGTERM ends the program within 3 s, both times."""

import os
import signal
import subprocess
import time

from desktop import SOURCE_DIR, Desktop, check, log, run

MAIN_TITLE = "Quellix Converter"


def answers_for(d, seconds):
    """Queries the main window over AT-SPI (answered on the program's main thread) for `seconds`; each query
    must answer."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        d.find(name="Menu", role="push button", timeout=5)
        time.sleep(0.5)


def menu_opens(d):
    d.click(d.find(name="Menu", role="push button", timeout=10))
    d.wait_until(lambda: d.find_all(role="menu") or d.find_all(role="popup menu"), 10, "the main menu")
    d.key("Escape")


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


def refusal_shown(d):
    d.find(contains="not a regular file", timeout=20)


def test():
    # The program started on the FIFO.
    with Desktop("player_fifo_start") as d:
        fifo = d.home / "Videos" / "stalled.mp4"
        fifo.parent.mkdir(parents=True, exist_ok=True)
        os.mkfifo(fifo)
        app = d.start_app(fifo)
        d.wait_until(lambda: d.windows(MAIN_TITLE), 60, "the main window")
        refusal_shown(d)
        answers_for(d, 10)
        menu_opens(d)
        d.screenshot("started-on-fifo")
        ends_on_sigterm(d, app)

    # A FIFO handed to the running instance.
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
        refusal_shown(d)
        answers_for(d, 10)
        menu_opens(d)
        d.screenshot("handed-a-fifo")
        ends_on_sigterm(d, app)


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
