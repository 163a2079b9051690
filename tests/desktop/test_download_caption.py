"""On the Download tab, at the window's default size, the add button's caption "Download Video" shows whole: the
caption's light pixels end clear of the button's right edge, and its last glyph is a letter, not an ellipsis."""

import os

from desktop import SOURCE_DIR, Desktop, check, log, run

# The caption is drawn in white on the button's teal (red 13): a pixel whose red passes this is mostly caption.
LIGHT_RED = 128
# Columns of caption this close to the right edge mean the text runs into it (cut off by the button).
MIN_RIGHT_MARGIN = 4


def glyph_runs(rows):
    """Runs of adjacent columns holding light pixels, each as (first column, last column, top row, bottom row)."""
    width = len(rows[0])
    lit = [[j for j, row in enumerate(rows) if row[i][0] >= LIGHT_RED] for i in range(width)]
    runs = []
    start = None
    for i in range(width + 1):
        on = i < width and bool(lit[i])
        if on and start is None:
            start = i
        elif not on and start is not None:
            column_rows = [j for c in range(start, i) for j in lit[c]]
            runs.append((start, i - 1, min(column_rows), max(column_rows)))
            start = None
    return runs


def test():
    with Desktop("download_caption") as d:
        d.start_app()
        d.click(d.find(name="Download", role="page tab", timeout=60))
        add = d.find(name="Download Video", role="push button", timeout=20)
        # The tab switch re-lays the button out; wait until its size holds still.
        last = [None]

        def settled():
            rect, last[0] = last[0], add.rect
            return rect == last[0] and last[0][2] > 0

        d.wait_until(settled, 20, "the add button's size to settle")
        x, y, w, h = add.rect
        shot = d.screenshot("download-tab")
        rows = d.pixels(x, y, w, h, shot)
        runs = glyph_runs(rows)
        log("add button", add.rect, "caption runs", [(r[0], r[1]) for r in runs])
        check(len(runs) >= 8, f"the caption of {add} hardly shows: {len(runs)} glyph runs in {shot}")
        right = runs[-1][1]
        check(right <= w - 1 - MIN_RIGHT_MARGIN,
              f"the caption runs into the button's right edge (its last light column {right} of {w}) in {shot}")
        # An ellipsis ends in a dot, a few pixels tall; the last letter of "Video" stands at least half as tall as
        # the caption's tallest glyph.
        tallest = max(r[3] - r[2] + 1 for r in runs)
        last_height = runs[-1][3] - runs[-1][2] + 1
        check(last_height * 2 >= tallest,
              f"the caption ends in a dot ({last_height} of {tallest} pixels tall): it is elided, in {shot}")
        # The caption's own extent lies inside the button with room on the right.
        check(runs[0][0] > 0, f"the caption starts at the button's left edge in {shot}")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
