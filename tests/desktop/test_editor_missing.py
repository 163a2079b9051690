"""What the editor cannot do, said in a window, and a clip whose media went missing:
- `--edit` with a file that is not media opens the editor with the others and says which file was not added;
- a second editor on a folder already open says so in a window and ends when it is closed;
- a project reopened after one of its files was deleted shows that clip's cell as missing its media, with a menu
  that says so and lets the clip be deleted; the saved project then no longer names the file."""

import os
import plistlib
import shutil

from desktop import SOURCE_DIR, Desktop, check, fixture, log, run
from editor_steps import cells, timeline_tools
from test_editor_edit import menu_rect

GONE, KEPT = "gone.mp4", "numbered.mp4"
NAMES = [GONE, KEPT]
MISSING_MENU = [["Media Missing"], ["Locate File..."], ["Delete Clip"]]


def row_brightness(d, menu, groups):
    """Title -> ((x, y) of the row's middle, whether its text is bright)."""
    shot = d.screenshot("menu")
    left, top, _, _ = menu
    rows, y = {}, top + 5
    for i, group in enumerate(groups):
        if i:
            y += 9
        for title in group:
            pixels = d.pixels(left + 6, y + 3, 80, 16, shot)
            bright = max((max(p) for row in pixels for p in row if p), default=0) >= 180
            rows[title] = ((left + 30, y + 11), bright)
            y += 22
    return rows


def saved_files(folder):
    with open(folder / "data.plist", "rb") as f:
        clips = plistlib.load(f).get("assets", [])
    return [os.path.basename(c.get("path", "")) for c in clips]


def close_editor(d, app):
    d.key("alt+F4")
    d.wait_until(lambda: app.poll() is not None, 60, "the editor to end")


def test():
    with Desktop("editor_missing") as d:
        folder = d.home / "Projects" / "Missing"
        media = d.home / "Media"
        media.mkdir()
        gone = media / GONE
        shutil.copy(fixture("pattern.mp4"), gone)
        notes = media / "notes.txt"
        notes.write_text("not a picture\n")

        app = d.start_app("--edit", folder, gone, fixture(KEPT), notes)
        d.wait_until(lambda: d.windows(), 60, "the editor window")
        d.wait_until(lambda: len(cells(d, NAMES)) == 2, 60, "the two clip cells")
        refusal = d.find(contains="notes.txt was not added", timeout=20)
        log("refusal", refusal)
        d.key("Return")
        d.wait_until(lambda: not d.find_all(contains="notes.txt was not added"), 20, "the notice closed")

        # A second editor on the open folder says why it does not open, in a window.
        second = d.start_app("--edit", folder, watch=False)
        d.find(contains="is already open in another", timeout=30)
        d.key("Return")
        d.wait_until(lambda: second.poll() is not None, 30, "the refused editor to end")
        check(second.returncode != 0, "the refused editor ended as if it had worked")
        close_editor(d, app)

        # Reopened without the file: its cell says its media is missing.
        gone.unlink()
        app = d.start_app("--edit", folder)
        d.wait_until(lambda: d.windows(), 60, "the editor window")
        d.wait_until(lambda: len(cells(d, NAMES)) == 2, 60, "the two clip cells")
        # The whole project in view (the reopened timeline keeps the default zoom).
        narrow = cells(d, NAMES)[0].rect[2]
        d.click(timeline_tools(d, NAMES)[0])
        d.wait_until(lambda: cells(d, NAMES)[0].rect[2] > max(100, narrow), 20, "the fitted timeline")
        cell = [c for c in cells(d, NAMES) if c.name == GONE][0]
        description = cell.acc.description or ""
        check("media missing" in description and GONE in description,
              f"the cell of the missing file does not say so: {description!r}")
        x, y, w, h = cell.rect
        body = d.pixels(x + 8, y + 6, max(1, min(w, 200) - 16), max(1, h - 30))
        check(any(r > 200 and 160 < g < 240 and b < 150 for row in body for (r, g, b) in row),
              "the cell shows no message")

        # Its menu says so and deletes it.
        px, py = x + min(w // 2, 60), y + h // 2
        d.click_at(px, py, button=3)
        menu = []
        d.wait_until(lambda: menu.extend(menu_rect(d, px, py)) or menu, 20, "the missing clip's menu")
        rows = row_brightness(d, menu, MISSING_MENU)
        check(not rows["Media Missing"][1] and rows["Locate File..."][1] and rows["Delete Clip"][1],
              f"the missing clip's menu is not Media Missing (disabled), Locate File..., Delete Clip: {rows}")
        d.click_at(*rows["Delete Clip"][0])
        d.wait_until(lambda: [c.name for c in cells(d, NAMES)] == [KEPT], 20, "the missing clip deleted")
        close_editor(d, app)
        check(saved_files(folder) == [KEPT], f"the saved project still names the missing file: {saved_files(folder)}")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
