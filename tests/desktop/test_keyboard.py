"""The application with key events alone: Tab reaches the three main tabs (page tabs) and Space, Ctrl+1..3 and
Ctrl+Tab switch them; Ctrl+O opens the file dialog, where a typed path and Return add the file; Delete removes the
row with the focus; a preset is chosen in the settings pop-over and a preset editor's quality and drop-down are
changed with keys; a player window pauses and plays on with Space (its time label stops, then runs on), seeks with
Right and closes with Ctrl+W."""

import os
import re
import subprocess
import time

from a11y_steps import checked, focused, only_selected, page_tabs
from desktop import SOURCE_DIR, Desktop, TestFailure, check, fixture, log, run
from player_steps import player_window

TABS = ["Convert", "Download", "Toolbox"]


def focus_key(node):
    try:
        return (node.role, node.name, node.rect) if node is not None else None
    except Exception:
        return None


def press(d, key, timeout=3):
    """Sends the key and returns the focused node once the focus has moved (or after `timeout`, when it stays)."""
    before = focus_key(focused(d))
    d.key(key)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        now = focused(d)
        if focus_key(now) not in (None, before):
            return now
        time.sleep(0.05)
    return focused(d)


def tab_to(d, matches, what, limit=40, key="Tab"):
    """Tab (or `key`) until the focused node matches; returns it."""
    for _ in range(limit):
        node = press(d, key)
        if node is not None and matches(node):
            return node
    raise TestFailure(f"{key} never reached {what}")


def main_tabs(d):
    seen = set()
    for _ in range(40):
        node = press(d, "Tab")
        if node is not None and node.role == "page tab" and node.name in TABS:
            seen.add(node.name)
            if node.name == "Download":
                d.key("space")
                d.wait_until(lambda: only_selected(page_tabs(d, TABS), "Download"), 10, "Space to show Download")
        if seen == set(TABS):
            break
    check(seen == set(TABS), f"Tab reached only these main tabs: {seen}")
    for keys, shown in (("ctrl+1", "Convert"), ("ctrl+3", "Toolbox"), ("ctrl+Tab", "Convert"), ("ctrl+2", "Download"),
                        ("ctrl+1", "Convert")):
        d.key(keys)
        d.wait_until(lambda: only_selected(page_tabs(d, TABS), shown), 10, f"{keys} to show {shown}")


def rows(d):
    lists = d.find_all(name="Conversions", role="list")
    return d.find_all(role="list item", root=lists[0]) if lists else []


def add_with_ctrl_o(d, path, count):
    d.key("ctrl+o")
    d.wait_until(lambda: any("focused" in n.states() for n in d.find_all(role="text")), 20,
                 "the file dialog's name field to have the focus")
    d.type_text(os.path.abspath(path))
    d.key("Return")
    d.wait_until(lambda: len(rows(d)) == count, 60, f"{count} rows after Ctrl+O")


def remove_with_delete(d):
    before = sorted(r.name for r in rows(d))
    row = tab_to(d, lambda n: n.role == "list item" and n.name in before, "a row")
    name = row.name
    log("removing", name)
    d.key("Delete")
    left = sorted(set(before) - {name})
    d.wait_until(lambda: sorted(r.name for r in rows(d)) == left, 20,
                 f"Delete to remove the focused row, leaving {left} (now {[r.name for r in rows(d)]})")


def preset_in_pop_over(d):
    tab_to(d, lambda n: n.role == "push button" and n.name == "Format", "the row's Format button")
    d.key("space")
    d.wait_until(lambda: (focused(d) or d).name == "Video" and focused(d).role == "page tab", 20,
                 "the pop-over to open with the focus on its Video page")
    node = tab_to(d, lambda n: n.role == "list item", "the formats list", limit=8)
    check(node.name == "MP4", f"the formats list's Tab stop is not its selected MP4: {node}")
    node = press(d, "Down")
    check(node is not None and node.name == "MOV", f"Down in the formats: {node}")
    d.key("space")
    d.wait_until(lambda: focused(d) is not None and focused(d).name == "MOV", 10, "MOV to keep the focus when chosen")
    node = press(d, "Tab")
    check(node is not None and node.role == "list item", f"Tab to the presets: {node}")
    d.key("Return")
    d.wait_until(lambda: not d.find_all(name="Recent", role="page tab"), 20, "the pop-over to close on the choice")
    d.wait_until(lambda: [r.name for r in rows(d)] == ["pattern-custom-1.mov"], 20, "the row to take the chosen MOV preset")


def preset_editor(d):
    tab_to(d, lambda n: n.role == "push button" and n.name == "Format", "the row's Format button")
    d.key("Return")
    d.wait_until(lambda: d.find_all(name="Recent", role="page tab"), 20, "the pop-over again")
    tab_to(d, lambda n: n.role == "push button" and n.name == "Edit", "a preset's Edit button")
    d.key("space")
    d.wait_until(lambda: d.find_all(role="dialog"), 20, "the preset editor")
    dialog = d.find_all(role="dialog")[0]
    radio = tab_to(d, lambda n: n.role == "radio button", "the quality choice")
    before = [r.name for r in d.find_all(role="radio button", root=dialog) if checked(r)]
    d.key("Right" if radio.name != "Low" else "Left")
    d.wait_until(lambda: [r.name for r in d.find_all(role="radio button", root=dialog) if checked(r)] not in ([], before),
                 10, "an arrow to check another quality")
    combo = tab_to(d, lambda n: n.role == "combo box" and n.name.endswith("kbps"), "the bit rate drop-down")
    was = combo.name
    d.key("space")
    expanded = lambda: any("expanded" in c.states() for c in d.find_all(role="combo box", root=dialog))
    d.wait_until(expanded, 10, "the bit rate's menu to open")
    d.key("Down")
    d.key("Return")
    d.wait_until(lambda: not expanded(), 10, "the menu to close on the pick")
    d.wait_until(lambda: [c.name for c in d.find_all(role="combo box", root=dialog) if c.name.endswith("kbps")] !=
                 [was] , 10, "the bit rate to change")
    log("bit rate", was, "->", [c.name for c in d.find_all(role="combo box", root=dialog) if c.name.endswith("kbps")])
    d.key("Escape")
    d.wait_until(lambda: not d.find_all(role="dialog"), 10, "Escape to close the preset editor")
    d.key("Escape")
    d.wait_until(lambda: not d.find_all(name="Recent", role="page tab"), 10, "Escape to close the pop-over")


def seconds(text):
    m = re.match(r"(\d+):(\d+):(\d+)", text)
    return int(m.group(1)) * 3600 + int(m.group(2)) * 60 + int(m.group(3)) if m else -1


def player(d):
    clip = d.home / "Videos" / "long.mp4"
    subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc=s=320x240:r=25:d=60", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                    str(clip)], check=True, timeout=120)
    d.start_app(clip, watch=False)
    wid = player_window(d, "long.mp4")
    d.xdotool("windowactivate", "--sync", wid)
    window = d.find(name="long.mp4", role="filler", timeout=30)

    def now():
        labels = [n.name for n in d.find_all(role="label", root=window) if "/" in n.name]
        return seconds(labels[0]) if labels else -1

    def stands_still():
        # The label shows whole seconds: still over more than a second means stopped.
        first = now()
        time.sleep(1.3)
        return first >= 0 and now() == first

    d.wait_until(lambda: now() >= 1, 30, "the player to play")
    d.key("space")
    d.wait_until(stands_still, 10, "Space to pause (the time label to stop)")
    paused = now()
    d.key("space")
    d.wait_until(lambda: now() > paused, 10, "Space to play on (the time label to run on)")
    d.key("space")
    d.wait_until(stands_still, 10, "Space to pause again")
    at = now()
    d.key("Right")
    d.wait_until(lambda: now() >= at + 4, 10, f"Right to seek ahead of {at}")
    d.key("ctrl+w")
    d.wait_until(lambda: not d.windows("long.mp4"), 20, "Ctrl+W to close the player window")


def test():
    with Desktop("keyboard") as d:
        d.start_app()
        d.find(name="Convert", role="page tab", timeout=60)
        main_tabs(d)
        add_with_ctrl_o(d, fixture("pattern.mp4"), 1)
        add_with_ctrl_o(d, fixture("short.mp4"), 2)
        remove_with_delete(d)
        preset_in_pop_over(d)
        preset_editor(d)
        d.screenshot("after-presets")
        player(d)


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
