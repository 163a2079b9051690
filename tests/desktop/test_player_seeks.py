"""Seeks that the file makes hard, opened from the program's start. A Flash video, whose demuxer cannot seek, in
the engine window: clicks on its bar show the picture of the time clicked (another picture for another time,
the same picture again for the same time). A file cut short (the second half of its bytes zeros) in the
system window: a click past its last picture brings the label back to that picture's time, and play from
there ends at it, the label never past it."""

import os
import time

from desktop import SOURCE_DIR, Desktop, check, log, run
from player_steps import copy_fixture, player_window

# The engine window's time line: its top 30 px above the 44 px controls, the bar's centre 30 px below that.
ENGINE_BAR_FROM_BOTTOM = 44 + 30 - 30
# The system window's bar: its centre 80 px above the window's foot.
SYSTEM_BAR_FROM_BOTTOM = 80


def seconds_shown(d, window, total):
    """The whole seconds of the time label that reads "HH:MM:SS/<total>" (shown or hidden with the window's
    controls); None while there is none."""
    for node in d.find_all(role="label", contains="/" + total, root=window, showing=False):
        h, m, s = (int(part) for part in node.name.split("/")[0].split(":"))
        return h * 3600 + m * 60 + s
    return None


def opened(d, path):
    handed = d.start_app(path, watch=False)
    wid = player_window(d, path.name)
    handed.wait(30)
    window = d.find(name=path.name, role="filler", timeout=30)
    return wid, window


def changed_share(a, b):
    """The share of pixels of two equal regions that differ by more than 40 in a channel."""
    pairs = [(p, q) for ra, rb in zip(a, b) for p, q in zip(ra, rb)]
    return sum(1 for p, q in pairs if max(abs(x - y) for x, y in zip(p, q)) > 40) / len(pairs)


def label_stands(d, window, seconds=1.5):
    """Whether the time label keeps its text for `seconds` (a playing window moves it on within one)."""
    first = seconds_shown(d, window, "00:00:06")
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if seconds_shown(d, window, "00:00:06") != first:
            return False
    return True


def stop_playing(d, window, play):
    """Presses Play until the time label stands still (at most three presses)."""
    for _ in range(3):
        d.click(play)
        if label_stands(d, window):
            return
    check(False, "the engine window does not stop playing")


def flash_video_seeks(d, path):
    wid, window = opened(d, path)
    x, y, w, h = d.window_geometry(wid)
    d.xdotool("windowactivate", "--sync", wid)
    # It plays on opening: stopped once it plays, so that each picture stands still for its screenshot.
    d.wait_until(lambda: (seconds_shown(d, window, "00:00:06") or 0) >= 1, 30, "the engine window playing")
    stop_playing(d, window, d.find(name="Play", role="push button", root=window))
    bar_y = y + h - ENGINE_BAR_FROM_BOTTOM

    def picture_at(t, step):
        # The time line shows with the title while the pointer is over the window (a click elsewhere would
        # land on the picture).
        d.move_to(x + w // 2, y + h // 2)
        d.wait_until(lambda: d.find_all(name=path.name, role="label", root=window), 10, "the window's title")
        check(seconds_shown(d, window, "00:00:06") != int(t), f"the label at {t} s before the click")
        d.click_at(x + round(t / 6 * w), bar_y)
        d.wait_until(lambda: seconds_shown(d, window, "00:00:06") == int(t), 10, f"the label at {t} s")
        d.move_to(5, d.height - 5)
        # The picture area above the controls, once it has settled (two shots alike).
        region = (x, y + 40, w, h - 40 - 44 - 40)
        shots = []

        def settled():
            shots.append(d.pixels(*region, d.screenshot(f"{step}-{len(shots)}")))
            return len(shots) > 1 and changed_share(shots[-2], shots[-1]) < 0.001

        d.wait_until(settled, 20, f"the picture at {t} s to settle")
        check(seconds_shown(d, window, "00:00:06") == int(t), f"the label left {t} s: the seek did not land")
        return shots[-1]

    # Three clicks: to one time, to another and back to the first, each away from where the label stands
    # (a loaded machine may have played on to 4 s before it stopped).
    stopped = seconds_shown(d, window, "00:00:06")
    there, other = (4.6, 1.2) if stopped != 4 else (1.2, 4.6)
    first = picture_at(there, "flash-first")
    second = picture_at(other, "flash-second")
    again = picture_at(there, "flash-again")
    log("flash pictures differ by", changed_share(first, second), "and again by", changed_share(first, again))
    check(changed_share(first, second) > 0.005,
          f"the picture at {other} s is the one at {there} s: the seek did not land")
    check(changed_share(first, again) < 0.002, f"back at {there} s the picture is not the one at {there} s")
    d.key("alt+F4")
    d.wait_until(lambda: not d.windows(path.name), 20, "the engine window to close")


def cut_file_ends_at_its_last_picture(d, path):
    wid, window = opened(d, path)
    x, y, w, h = d.window_geometry(wid)
    d.xdotool("windowactivate", "--sync", wid)
    # It plays on opening: stopped before its end, so that its last picture is first reached by the seek.
    d.wait_until(lambda: (seconds_shown(d, window, "00:00:06") or 0) >= 1, 30, "the system window playing")
    d.key("space")
    d.move_to(x + w // 2, y + h // 2)
    d.wait_until(lambda: d.find_all(name=path.name, role="label", root=window), 10, "the window's title")
    d.click_at(x + round(5 / 6 * w), y + h - SYSTEM_BAR_FROM_BOTTOM)
    d.move_to(5, d.height - 5)
    d.wait_until(lambda: seconds_shown(d, window, "00:00:06") == 2, 10,
                 "the label back at the last picture after a click past it")
    # Play from there: it has nowhere to go, and the label stays at the last picture for as long as it would
    # have taken to run on to the stated length.
    d.key("space")
    most = 0
    end = time.monotonic() + 4.5
    while time.monotonic() < end:
        shown = seconds_shown(d, window, "00:00:06")
        most = max(most, shown or 0)
        check(most <= 2, f"the label ran on to {most} s past the last picture")
    d.key("alt+F4")
    d.wait_until(lambda: not d.windows(path.name), 20, "the system window to close")


def test():
    with Desktop("player_seeks") as d:
        flash = copy_fixture(d, "numbered6.swf", "Videos")
        cut = copy_fixture(d, "zero_tail.mp4", "Videos")
        d.start_app()
        d.wait_until(lambda: d.windows("Quellix Converter"), 60, "the main window")
        flash_video_seeks(d, flash)
        cut_file_ends_at_its_last_picture(d, cut)


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
