"""The clip menu and the lock as a user meets them, on two clips that meet at a joint:
- at the joint, each clip's edge has its own half of the shared band: both can be trimmed there;
- a locked track refuses the centre strip's Split and the menu's Delete Clip (shown disabled), which act once it is
  unlocked;
- every item of the clip menu either changes the project as its title says (Copy and Paste, Cut, Hide Clip, Clip
  Info, Delete Clip) or is shown disabled (Edit Clip, Mark In & Out, Paste before a copy)."""

import os
import plistlib

from desktop import SOURCE_DIR, Desktop, check, fixture, log, run
from editor_steps import cells, nodes, ruler
from test_editor_edit import menu_rect

FIRST, SECOND = "pattern.mp4", "numbered.mp4"
NAMES = [FIRST, SECOND]
# The one-clip menu of a video clip with sound, as its groups: 5 points of padding above and below, rows 22 high,
# separators 9 high.
VIDEO_MENU = [["Split"], ["Edit Clip"], ["Copy", "Cut", "Paste"],
              ["Mark In & Out", "Separate Video and Audio", "Add Link", "Hide Clip"], ["Delete Clip", "Clip Info"]]


def row_places(menu):
    """Title -> (x, y) of the row's middle in a menu at (left, top, right, bottom)."""
    left, top, _, _ = menu
    places, y = {}, top + 5
    for i, group in enumerate(VIDEO_MENU):
        if i:
            y += 9
        for title in group:
            places[title] = (left + 30, y + 11)
            y += 22
    return places


def open_menu(d, cell):
    x, y, w, h = cell.rect
    px, py = x + min(w // 2, 60), y + h // 2
    # The clip alone selected: its one-clip menu.
    d.click_at(px, py)
    d.click_at(px, py, button=3)
    menu = []
    d.wait_until(lambda: menu.extend(menu_rect(d, px, py)) or menu, 20, "the clip menu")
    shot = d.screenshot("menu")
    places = row_places(menu)
    bright = {}
    for title, (rx, ry) in places.items():
        rows = d.pixels(menu[0] + 6, ry - 8, 60, 16, shot)
        bright[title] = max((max(p) for row in rows for p in row if p), default=0) >= 180
    return places, bright


def choose(d, cell, title, enabled=True):
    places, bright = open_menu(d, cell)
    check(bright[title] == enabled, f"{title} is {'enabled' if bright[title] else 'disabled'}: {bright}")
    d.click_at(*places[title])
    if not enabled:
        d.key("Escape")
    return bright


def track_buttons(d, cell):
    """The header buttons of the clip's track, left to right (kind, mute, lock, visibility)."""
    x, y, w, h = cell.rect
    left = ruler(d, NAMES).rect[0]
    found = [b for b in nodes(d, lambda acc: acc.getRoleName() == "push button", NAMES)
             if b.rect[0] < left and y <= b.center[1] <= y + h]
    return sorted(found, key=lambda b: b.rect[0])


def strip_split(d):
    """The centre strip's Split button: the leftmost button of the row above the ruler."""
    top = ruler(d, NAMES).rect[1]
    row = [b for b in nodes(d, lambda acc: acc.getRoleName() == "push button", NAMES)
           if top - 45 < b.rect[1] < top and b.rect[2] > 0]
    return min(row, key=lambda b: b.rect[0])  # enabled or not


def count(d, name=None):
    return len([c for c in cells(d, NAMES) if name is None or c.name == name])


def saved_clips(folder):
    with open(folder / "data.plist", "rb") as f:
        return plistlib.load(f).get("assets", [])


def test():
    with Desktop("editor_menus") as d:
        folder = d.home / "Projects" / "Menus"
        d.start_app("--edit", folder, fixture(FIRST), fixture(SECOND))
        d.wait_until(lambda: d.windows(), 60, "the editor window")
        d.wait_until(lambda: count(d) == 2, 60, "the two clip cells")
        a, b = [c.rect for c in cells(d, NAMES)]  # the places before the trims (a node's rect is read anew)
        joint = (a[0] + a[2] + b[0]) // 2
        y = a[1] + a[3] // 2
        log("cells", a, b, "joint at", joint)

        # The first clip's right edge, just left of the joint: its cell shortens, the second stays.
        d.drag(joint - 2, y, joint - 42, y, steps=20)
        d.wait_until(lambda: cells(d, NAMES)[0].rect[2] < a[2] - 30, 20, "the first clip trimmed at the joint")
        check(abs(cells(d, NAMES)[1].rect[0] - b[0]) <= 2, "trimming the first clip moved the second")
        # Back to the joint, then the second clip's left edge just right of it.
        edge = cells(d, NAMES)[0]
        d.drag(edge.rect[0] + edge.rect[2] - 3, y, joint + 60, y, steps=20)
        d.wait_until(lambda: abs(cells(d, NAMES)[0].rect[2] - a[2]) <= 2, 20, "the first clip back at the joint")
        d.drag(joint + 2, y, joint + 42, y, steps=20)
        d.wait_until(lambda: cells(d, NAMES)[1].rect[0] > b[0] + 30, 20, "the second clip trimmed at the joint")
        check(abs(cells(d, NAMES)[0].rect[2] - a[2]) <= 2, "trimming the second clip changed the first")

        # The needle into the first clip, the clip selected, its track locked.
        a = cells(d, NAMES)[0]
        d.click_at(a.rect[0] + a.rect[2] // 3, ruler(d, NAMES).rect[1] + 30)
        d.click_at(a.rect[0] + a.rect[2] // 2, y)
        lock = track_buttons(d, a)[2]
        d.click(lock)
        # The clip selected again (a press on the header selects the track): the strip's Split is enabled.
        d.click_at(a.rect[0] + a.rect[2] // 2, y)
        d.wait_until(lambda: strip_split(d).enabled, 20, "the strip's Split enabled for the selected clip")
        split = strip_split(d).center
        d.click_at(*split)
        choose(d, cells(d, NAMES)[0], "Delete Clip", enabled=False)
        d.wait_until(lambda: len(saved_clips(folder)) == 2, 20, "the saved project")
        check(count(d) == 2 and len(saved_clips(folder)) == 2,
              f"a locked track let Split or Delete Clip act: {cells(d, NAMES)}")
        # Unlocked, the strip's Split acts.
        d.click(lock)
        d.click_at(a.rect[0] + a.rect[2] // 2, y)
        d.click_at(*split)
        d.wait_until(lambda: count(d, FIRST) == 2, 20, "the first clip split by the strip once unlocked")

        # The second clip's menu, item by item.
        second = lambda: [c for c in cells(d, NAMES) if c.name == SECOND][0]
        _, bright = open_menu(d, second())
        d.key("Escape")
        for title in ("Edit Clip", "Mark In & Out", "Paste", "Add Link", "Split"):
            check(not bright[title], f"{title} is shown enabled and does nothing here: {bright}")
        for title in ("Copy", "Cut", "Separate Video and Audio", "Hide Clip", "Delete Clip", "Clip Info"):
            check(bright[title], f"{title} is disabled: {bright}")
        choose(d, second(), "Copy")
        choose(d, second(), "Paste")
        d.wait_until(lambda: count(d, SECOND) == 2, 20, "the pasted copy after the clip")
        pasted = lambda: [c for c in cells(d, NAMES) if c.name == SECOND][1]
        choose(d, pasted(), "Cut")
        d.wait_until(lambda: count(d, SECOND) == 1, 20, "the cut clip gone")
        choose(d, second(), "Paste")
        d.wait_until(lambda: count(d, SECOND) == 2, 20, "the cut clip pasted back")
        choose(d, second(), "Hide Clip")
        d.wait_until(lambda: any(c.get("hidden") for c in saved_clips(folder)), 20, "the hidden clip saved")
        choose(d, second(), "Hide Clip")  # now titled Show Clip, in the same row
        d.wait_until(lambda: not any(c.get("hidden") for c in saved_clips(folder)), 20, "the clip shown again")
        choose(d, second(), "Clip Info")
        info = d.find(name="Clip Info", timeout=20)
        facts = " ".join(n.name for n in d.find_all(root=info) if n.name)
        check(SECOND in facts and "Duration: 4.00 s" in facts, f"the clip's facts are not shown: {facts!r}")
        d.key("Return")
        d.wait_until(lambda: not d.find_all(name="Clip Info"), 20, "the facts window closed")
        before = count(d)
        choose(d, pasted(), "Delete Clip")
        d.wait_until(lambda: count(d) == before - 1, 20, "the deleted clip gone")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
