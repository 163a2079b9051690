"""The preview's play button shows the preview's state: it turns to "pause" while a 4 s clip plays and back to
"play" by itself when the preview stops at the end; a second press plays again."""

import os

from desktop import SOURCE_DIR, Desktop, check, fixture, run
from editor_steps import cells, nodes, ruler

FILE = "pattern.mp4"


def play_button(d):
    """The preview strip's play button: the first push button right of the tool mode field, left of the ruler's
    row of tools."""
    top = ruler(d, [FILE]).rect[1]
    row = sorted((b for b in nodes(d, lambda acc: acc.getRoleName() == "push button", [FILE])
                  if b.rect[1] < top - 45 and b.rect[2] == 20), key=lambda b: (b.rect[1], b.rect[0]))
    check(row, "the preview's buttons are not found")
    return row[0]


def look(d, button):
    x, y, w, h = button.rect
    return d.pixels(x, y, w, h)


def test():
    with Desktop("editor_play") as d:
        d.start_app("--edit", d.home / "Projects" / "Play", fixture(FILE))
        d.wait_until(lambda: d.windows(), 60, "the editor window")
        d.wait_until(lambda: cells(d, [FILE]), 60, "the clip cell")
        button = play_button(d)
        stopped = look(d, button)
        for press in ("first", "second"):
            d.click(button)
            d.wait_until(lambda: look(d, button) != stopped, 10, f"the pause look while playing ({press} press)")
            d.wait_until(lambda: look(d, button) == stopped, 30, f"the play look after the end ({press} press)")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
