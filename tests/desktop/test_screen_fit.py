"""Windows that fit a small screen with a panel, at 1x and at 2x: the main window, a confirm and two player
windows lie inside the screen's free area (below the panel), the confirm shows its title whole, and the second
player window does not open over the first."""

import os
import subprocess

from desktop import SOURCE_DIR, Desktop, TestFailure, check, fixture, log, run


def inside(rect, area):
    x, y, w, h = rect
    ax, ay, aw, ah = area
    return x >= ax and y >= ay and x + w <= ax + aw and y + h <= ay + ah


def one_screen(width, height, panel, scale):
    with Desktop(f"screen_fit_{scale}x", width=width, height=height, panel=panel) as d:
        area = (0, panel, width, height - panel)
        # The window manager sets the work area once it has seen the panel: a moment after it starts.
        work = ""

        def work_area_set():
            nonlocal work
            work = subprocess.run(["xprop", "-root", "_NET_WORKAREA"], env=d.env, capture_output=True,
                                  text=True).stdout
            return f"0, {panel}, {width}, {height - panel}" in work

        try:
            d.wait_until(work_area_set, 20, "the work area")
        except TestFailure:
            check(False, f"the window manager keeps no panel: {work}")
        log("work area:", work.strip())

        damaged = d.home / "Music" / "damaged.mp4"
        damaged.write_bytes(b"\x00\x00\x00\x18ftypmp42" + bytes(2000))
        env = {"QT_SCALE_FACTOR": scale}
        d.start_app("--action=convert", damaged, env=env)
        d.wait_until(lambda: d.windows("Quellix Converter"), 60, "the main window")
        d.wait_until(lambda: len(d.windows("Quellix Converter")) >= 2, 60, "the damaged file's notice")
        d.screenshot("main-and-notice")
        for wid in d.windows("Quellix Converter"):
            g = d.window_geometry(wid)
            log("window", wid, g)
            check(inside(g, area), f"a window at {g} leaves the free area {area} ({scale}x)")
        notice_id = min(d.windows("Quellix Converter"), key=lambda w: d.window_geometry(w)[2] * d.window_geometry(w)[3])
        notice = d.window_geometry(notice_id)
        check(notice[2] >= 340 * scale, f"the notice is only {notice[2]} px wide ({scale}x): its title is cut")
        d.xdotool("windowactivate", "--sync", notice_id)
        d.key("Return")
        d.wait_until(lambda: len(d.windows("Quellix Converter")) == 1, 20, "the notice to close")

        # Two files handed to the running program: two player windows, the second beside the first.
        clips = []
        for name in ("pattern.mp4", "numbered.mp4"):
            target = d.home / "Videos" / name
            target.write_bytes(open(fixture(name), "rb").read())
            clips.append(target)
        d.start_app(*clips, env=env, watch=False)
        d.wait_until(lambda: d.windows("pattern.mp4") and d.windows("numbered.mp4"), 60, "both player windows")
        d.screenshot("players")
        first = d.window_geometry(d.windows("pattern.mp4")[0])
        second = d.window_geometry(d.windows("numbered.mp4")[0])
        log("players", first, second)
        for g in (first, second):
            check(inside(g, area), f"a player window at {g} leaves the free area {area} ({scale}x)")
        check(first[:2] != second[:2], f"the second player window opened exactly over the first at {first[:2]}")


def test():
    one_screen(1280, 720, 32, 1)
    one_screen(2560, 1440, 64, 2)


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
