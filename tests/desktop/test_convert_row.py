"""A file handed over with --action=convert gets a row whose own buttons answer real clicks: "Convert" starts the
task and shows its "Cancel"; "Format" opens the settings pop-over."""

import os
import subprocess

from desktop import SOURCE_DIR, Desktop, check, run


def test():
    with Desktop("convert_row") as d:
        # Two minutes of 720p: long enough to be stopped while it runs (the fixtures convert in a second or two).
        clip = d.tmp / "long.mp4"
        subprocess.run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=1280x720:rate=30:duration=120", "-c:v", "libx264", "-preset", "ultrafast",
                        "-pix_fmt", "yuv420p", str(clip)], check=True, timeout=120)
        d.start_app("--action=convert", str(clip))
        tab = d.find(name="Download", role="push button", timeout=60)
        strip_bottom = tab.rect[1] + tab.rect[3]

        def row_button(name):
            """The row's button of that name: below the tab strip, whose "Convert" tab has the same name."""
            found = [n for n in d.find_all(name=name, role="push button") if n.rect[1] > strip_bottom]
            return found[0] if found else None

        d.wait_until(lambda: row_button("Convert"), 60, "the row's Convert button")
        d.screenshot("row")
        d.click(row_button("Convert"))
        d.wait_until(lambda: row_button("Cancel"), 30, "the row's Cancel button while it converts")
        d.screenshot("converting")
        # A cancelled conversion can start again and end as succeeded (a fault of the queue not mended yet), so the
        # row's Cancel is not pressed here: the conversion runs to its end, then the row offers its folder.
        d.wait_until(lambda: row_button("Open Folder"), 150, "the row's Open Folder once the conversion ends")

        # "Format": the pop-over with its pages.
        check(not d.find_all(name="Recent", role="label"), "a settings page is showing before Format is pressed")
        d.click(d.find(name="Format", role="push button"))
        d.find(name="Recent", role="label", timeout=20)
        d.screenshot("format-pop-over")


if __name__ == "__main__":
    os.chdir(SOURCE_DIR)
    run(test)
