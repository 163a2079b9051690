"""One scroll position for the ruler and the tracks: with the needle in the middle of a project of blue and green
clips, after three zoom-ins (each centres the needle) and after a fit, a click on the ruler a little right of a
clip's left edge puts the needle in that clip (the preview shows its colour) and a little left of it in the clip
before (a click in the middle of the view, in the clip drawn there, while no edge is in view)."""

import os

from desktop import SOURCE_DIR, Desktop, check, fixture, log, run
from editor_steps import cells, ruler, timeline_tools

BLUE, GREEN = "solid_blue.mp4", "export_green.mp4"
NAMES = [BLUE, GREEN]


def colour_name(pixel):
    r, g, b = pixel
    if b > 150 and r < 90 and g < 90:
        return BLUE
    if g > 150 and r < 90 and b < 90:
        return GREEN
    return None


def preview_colour(d):
    """The file whose colour the preview's centre shows (none for anything else)."""
    wx, wy, ww, _ = d.window_geometry(d.windows()[0])
    top = ruler(d, NAMES).rect[1]
    return colour_name(d.pixel(wx + ww // 2, (wy + 30 + top - 90) // 2))


def check_edges(d, when, view_left):
    """Clicks on the ruler a sixth of a clip right and left of the left edge of each clip cell inside the view (the
    first clip's left edge excepted; the needle snaps to edges nearer than that): the preview shows that clip, then
    the one before. Without an edge in view (a clip
    wider than the view), a click in the middle of the view shows the clip under it."""
    wx, _, ww, _ = d.window_geometry(d.windows()[0])
    right = wx + ww - 30
    shown = cells(d, NAMES)
    y = ruler(d, NAMES).rect[1] + 30
    points = []
    for i, c in enumerate(shown):
        step = max(6, c.rect[2] // 6)
        if view_left + step < c.rect[0] < right - step:
            points.append((c.rect[0] + step, c.name))
            if i:
                points.append((c.rect[0] - step, shown[i - 1].name))
    if not points:
        middle = (view_left + right) // 2
        points = [(middle, c.name) for c in shown if c.rect[0] < middle < c.rect[0] + c.rect[2]]
    check(points, f"{when}: no clip in view: {shown}")
    for x, name in points[:4]:
        d.click_at(x, y)
        d.wait_until(lambda: preview_colour(d) == name, 20, f"{when}: the preview of {name} (ruler at {x})")
    log(when, "ruler clicks", points[:4])


def test():
    with Desktop("editor_ruler") as d:
        files = [fixture(BLUE), fixture(GREEN)] * 3
        d.start_app("--edit", d.home / "Projects" / "Ruler", *files)
        d.wait_until(lambda: d.windows(), 60, "the editor window")
        d.wait_until(lambda: len(cells(d, NAMES)) == 6, 60, "the six clip cells")
        fit, _, _, zoom_in = [b.center for b in timeline_tools(d, NAMES)]
        shown = cells(d, NAMES)
        # Where the tracks' view starts: the ruler's left edge while nothing is scrolled.
        view_left = ruler(d, NAMES).rect[0]
        # The needle into the middle of the project (the fourth clip), by a click on the ruler above it.
        middle = shown[3].rect
        d.click_at(middle[0] + middle[2] // 2, ruler(d, NAMES).rect[1] + 30)
        d.wait_until(lambda: preview_colour(d) == shown[3].name, 20, "the needle in the fourth clip")
        for step in range(3):
            widths = [c.rect[2] for c in cells(d, NAMES)]
            d.click_at(*zoom_in)
            d.wait_until(lambda: [c.rect[2] for c in cells(d, NAMES)] != widths, 20, f"zoom step {step + 1}")
        # The centring scroll comes a moment after the last step: the fourth clip moves to the middle.
        d.wait_until(lambda: any(c.rect[0] < d.width // 2 < c.rect[0] + c.rect[2] for c in cells(d, NAMES)), 20,
                     "the view centred on the needle")
        d.screenshot("zoomed")
        check_edges(d, "after three zoom-ins", view_left)
        d.click_at(*fit)
        d.wait_until(lambda: len(cells(d, NAMES)) == 6, 20, "the whole project in view after the fit")
        d.screenshot("fitted")
        check_edges(d, "after the fit", view_left)


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
