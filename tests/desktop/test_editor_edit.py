"""The editor as a user meets it: `--edit FOLDER FILE1 FILE2` opens the editor with both files as clips whose cells
show thumbnails; a trim dragged past the media's end is drawn at the media's end as soon as the pointer lets go; a
right click opens the clip's menu at the pointer with "Split" enabled while the needle stands inside the clip; and
closing the window saves a project whose document names both files."""

import os
import plistlib

from desktop import SOURCE_DIR, Desktop, check, fixture, log, run

FIRST, SECOND = "pattern.mp4", "numbered.mp4"


def clip_cell(d, name):
    """The clip's cell: the largest showing node of that name (its bottom bar may name it too)."""
    d.find(name=name, timeout=60)
    return max(d.find_all(name=name), key=lambda n: n.rect[2] * n.rect[3])


def colours(rows):
    return {(r // 32, g // 32, b // 32) for row in rows for (r, g, b) in row}


def shows_pictures(d, cell, shot):
    """Many colours in the cell's body above its bottom bar: a plain cell has its ground and border only."""
    x, y, w, h = cell.rect
    rows = d.pixels(x + 8, y + 6, max(1, w - 16), max(1, h - 30), shot)
    return len(colours(rows)) >= 8


MENU_GROUND = (46, 46, 46)


def is_menu(pixel):
    return all(abs(c - m) <= 3 for c, m in zip(pixel, MENU_GROUND))


def menu_rect(d, px, py):
    """(left, top, right, bottom) of the menu ground around the pointer, or nothing."""
    x0, y0 = max(0, px - 60), max(0, py - 500)
    w, h = min(d.width - x0, 420), min(d.height - y0, 1000)
    rows = d.pixels(x0, y0, w, h)
    col = px + 5 - x0
    for start in (py - y0 - 3, py - y0 + 3):
        if not (0 <= start < h) or not is_menu(rows[start][col]):
            continue
        # Along the column, through the thin separator lines between the menu's groups.
        def extend(at, step):
            while True:
                ahead = [at + step * k for k in range(1, 5)]
                if not all(0 <= a < h for a in ahead):
                    return at
                hit = next((a for a in ahead if is_menu(rows[a][col])), None)
                if hit is None:
                    return at
                at = hit
        top, bottom = extend(start, -1), extend(start, 1)
        mid = top + 2  # the menu's padding above its first row: no text across it
        left = right = col
        while left > 0 and is_menu(rows[mid][left - 1]):
            left -= 1
        while right + 1 < w and is_menu(rows[mid][right + 1]):
            right += 1
        if bottom - top > 60 and right - left > 60:
            return [x0 + left, y0 + top, x0 + right, y0 + bottom]
    return []


def strings_in(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for v in value.values():
            yield from strings_in(v)
    elif isinstance(value, (list, tuple)):
        for v in value:
            yield from strings_in(v)


def test():
    with Desktop("editor_edit") as d:
        folder = d.home / "Projects" / "Trip"
        first, second = fixture(FIRST), fixture(SECOND)
        d.start_app("--edit", folder, first, second)
        d.wait_until(lambda: d.windows(), 60, "the editor window")
        a, b = clip_cell(d, FIRST), clip_cell(d, SECOND)
        log("cells", a, b)
        check(abs(a.rect[1] - b.rect[1]) <= 2 and a.rect[0] + a.rect[2] <= b.rect[0] + 12,
              f"the clips are not one after the other on one track: {a} {b}")
        check(a.rect[2] > 100 and b.rect[2] > 100, f"the timeline does not show the clips at a readable size: {a} {b}")

        # Thumbnails: pictures in both cells.
        def both_show_pictures():
            shot = d.screenshot("thumbnails")
            return shows_pictures(d, a, shot) and shows_pictures(d, b, shot)
        d.wait_until(both_show_pictures, 60, "thumbnails in both clip cells")

        # A trim of the last clip's right edge (its trim handle is the cell's last 5 points) dragged 250 points
        # past its media's end.
        before = b.rect
        x, y, w, h = before
        d.drag(x + w - 3, y + h // 2, x + w + 250, y + h // 2, steps=25)
        after = clip_cell(d, SECOND).rect
        d.screenshot("after-trim")
        check(abs(after[2] - before[2]) <= 2 and abs(after[0] - before[0]) <= 2,
              f"the trimmed clip is drawn {after}, not at its media's end {before}")

        # The needle into the first clip by a click on the ruler above it, then a right click on the clip.
        ruler = d.find(name="Time ruler", timeout=20)
        ax, ay, aw, ah = a.rect
        d.click_at(ax + aw // 3, ruler.rect[1] + 30)
        px, py = ax + aw // 2 + 10, ay + ah // 2
        d.click_at(px, py, button=3)
        # Pop-up menus are not in the application's accessibility tree: the menu is found on the screen.
        menu = []
        d.wait_until(lambda: menu.extend(menu_rect(d, px, py)) or menu, 20, "the clip menu")
        left, top, right, bottom = menu
        log("menu at", menu, "pointer at", (px, py))
        check(abs(left - px) <= 2 and (abs(top - py) <= 2 or abs(bottom + 1 - py) <= 2),
              f"the menu opened at {menu}, not at the pointer {(px, py)}")
        # Its first row, Split, is written bright when enabled (dim when not).
        title = d.pixels(left + 6, top + 4, 60, 22, d.screenshot("clip-menu"))
        brightest = max(max(r, g, b) for row in title for (r, g, b) in row)
        check(brightest >= 180, f"Split is not enabled with the needle inside the clip (brightest {brightest})")
        d.key("Escape")

        # Closing the window saves the project.
        d.key("alt+F4")
        d.wait_until(lambda: d.app.poll() is not None, 60, "the application to end")
        document = folder / "data.plist"
        check(document.exists(), f"no project document in {folder}")
        with open(document, "rb") as f:
            saved = set(strings_in(plistlib.load(f)))
        check(first in saved and second in saved, f"the saved project does not name both files: {sorted(saved)[:20]}")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
