"""What the editor costs while its thumbnails come: `--edit FOLDER FILE...` with 100 clips of one file, then with
500, and the resident memory and the threads of the process sampled from /proc from the start until the cells on
screen show their pictures. At 100 clips the process stays under 700 MB and 120 threads; 500 clips of the same
file add no more than the model's own share (the clips beyond the screen decode nothing and hold no reader)."""

import os
import time

from desktop import SOURCE_DIR, Desktop, check, fixture, log, run
from editor_steps import cells, colours, timeline_tools

FILE = "pattern.mp4"
MAX_RSS_MB, MAX_THREADS = 700, 120
# What 400 more clips of one file may add: their model, cells and snapshots, not their decoding.
MODEL_MB_PER_CLIP, MODEL_THREADS = 0.4, 8


def sample(pid):
    """(resident MB, threads) of the process, from /proc."""
    with open(f"/proc/{pid}/status") as f:
        fields = dict(line.split(":", 1) for line in f if ":" in line)
    return int(fields["VmRSS"].split()[0]) / 1024, int(fields["Threads"])


def widest_cell(d):
    """The widest clip cell's width (0 while the tree changes under the reader)."""
    try:
        return max((n.rect[2] for n in cells(d, [FILE])), default=0)
    except Exception:
        return 0


def open_and_measure(d, clips):
    """Opens the editor on `clips` clips of the file, zooms in until cells are wide, waits for the pictures of
    the first cells on screen and closes it again; the peak (MB, threads) sampled all along."""
    folder = d.home / "Projects" / f"Many{clips}"
    started = time.monotonic()
    app = d.start_app("--edit", folder, *([fixture(FILE)] * clips))
    peak = [0.0, 0]

    def measure():
        rss, threads = sample(app.pid)
        peak[0], peak[1] = max(peak[0], rss), max(peak[1], threads)

    def first_cells_show_pictures():
        """The first three cells' parts inside the window show many colours."""
        measure()
        wx, _, ww, _ = d.window_geometry(d.windows()[0])
        right = wx + ww - 20
        wide = sorted((n.rect for n in cells(d, [FILE])), key=lambda r: r[0])
        wide = [(x, y, min(w, right - x), h) for (x, y, w, h) in wide if x < right - 60 and h > 30]
        if not wide:
            return False
        shot = d.screenshot(f"thumbnails-{clips}")
        for x, y, w, h in wide[:3]:
            if len(colours(d.pixels(x + 8, y + 6, max(1, w - 16), max(1, h - 30), shot))) < 8:
                return False
        return True

    d.wait_until(lambda: d.windows(), 60, "the editor window")
    # The whole project fits the track at first (a few points per clip): zoomed in until cells are wide, a few
    # steps at a time (a look at the cells is slow with hundreds of them).
    d.wait_until(lambda: measure() or cells(d, [FILE]), 60, "the clip cells")
    log(f"cells after {time.monotonic() - started:.1f} s")
    zoom_in = timeline_tools(d, [FILE])[-1].center
    for _ in range(8):
        measure()
        if widest_cell(d) >= 80:
            break
        for _ in range(3):
            d.click_at(*zoom_in)
            measure()
    check(widest_cell(d) >= 80, "the zoom-in button does not widen the cells")
    log(f"zoomed in after {time.monotonic() - started:.1f} s")
    try:
        d.wait_until(first_cells_show_pictures, 120, "thumbnails in the first cells")
        # The strips go on asking while they settle: a few seconds more of samples.
        settle = time.monotonic() + 3
        while time.monotonic() < settle:
            measure()
            time.sleep(0.1)
    finally:
        log(f"{clips} clips: peak {peak[0]:.0f} MB, {peak[1]} threads, pictures after "
            f"{time.monotonic() - started:.1f} s")
    # Closed as a user closes it: the window in front, then Alt+F4.
    d.xdotool("windowactivate", "--sync", str(d.windows()[0]))
    closed = time.monotonic()
    d.key("alt+F4")
    d.wait_until(lambda: app.poll() is not None, 60, "the application to end")
    log(f"ended {time.monotonic() - closed:.1f} s after the window's close")
    return peak


def test():
    with Desktop("editor_cost") as d:
        rss100, threads100 = open_and_measure(d, 100)
        check(rss100 < MAX_RSS_MB, f"100 clips take {rss100:.0f} MB (at most {MAX_RSS_MB})")
        check(threads100 < MAX_THREADS, f"100 clips take {threads100} threads (at most {MAX_THREADS})")
        rss500, threads500 = open_and_measure(d, 500)
        check(rss500 - rss100 <= 400 * MODEL_MB_PER_CLIP + 40,
              f"500 clips take {rss500:.0f} MB where 100 take {rss100:.0f}: more than their model's share")
        check(threads500 - threads100 <= MODEL_THREADS,
              f"500 clips take {threads500} threads where 100 take {threads100}")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
