""""Others" in a player window's Save As pop-over, pressed with the pointer while the main window is closed (hidden):
the main window comes back to the front with the file in its conversion list."""

import os

from desktop import SOURCE_DIR, Desktop, log, run
from player_steps import copy_fixture, player_window, save_as

MAIN_TITLE = "Quellix Converter"


def test():
    with Desktop("player_others") as d:
        video = copy_fixture(d, "pattern.mkv", folder="Videos", as_name="handed.mkv")
        d.start_app(video)
        player_window(d, "handed.mkv")
        d.wait_until(lambda: d.windows(MAIN_TITLE), 60, "the main window")
        main = d.windows(MAIN_TITLE)[0]
        # The user closes the main window (the application lives on with its player window).
        d.xdotool("windowactivate", "--sync", main)
        d.key("alt+F4")
        d.wait_until(lambda: not d.windows(MAIN_TITLE), 20, "the main window to close")

        save_as(d, "Others", "handed.mkv")
        d.wait_until(lambda: d.windows(MAIN_TITLE), 20, "the main window to come back")
        # The application's windows are frameless: their top-level node is a filler named by the title.
        frame = d.find(name=MAIN_TITLE, role="filler", timeout=20)
        row = d.find(contains="handed", root=frame, timeout=30)
        log("the new row:", row)
        d.screenshot("handed-over")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
