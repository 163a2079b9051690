"""The README's first command: scripts/run builds (here: finds the build done) and starts the application, whose
main window shows with its tabs."""

import os

from desktop import BUILD_DIR, SOURCE_DIR, Desktop, check, run


def test():
    with Desktop("scripts_run") as d:
        d.start_app(command=[str(SOURCE_DIR / "scripts" / "run")], env={"BUILD_DIR": BUILD_DIR})
        d.wait_until(lambda: d.windows(), 120, "a window of the application")
        for tab in ("Convert", "Download", "Toolbox"):
            node = d.find(name=tab, timeout=30)
            check(node.rect[2] > 0 and node.rect[3] > 0, f"the {tab} tab has no size: {node}")
        x, y, w, h = d.window_geometry(d.windows()[0])
        check(w >= 400 and h >= 300, f"the main window is {w}x{h}")
        d.screenshot("main-window")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
